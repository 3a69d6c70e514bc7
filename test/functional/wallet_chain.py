#!/usr/bin/env python3
"""The wallet of a zorvaned node and the chain it mines: what getinfo and validateaddress show of it, its
balance after generate and after restarts (also after kill -9 in the middle of generate), blocks mined
while it ran without its wallet found by the start-up rescan, a block the rescan cannot read scanned again
at the next start, and -zapwallettxes. Arguments: zorvaned, then zorvane-chainfixture (the nonce finder
of the template miner)."""

import os
import re
import signal
import sys
import threading
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import address_script
from test_framework.daemon import Daemon
from test_framework.mining import TemplateMiner
from test_framework.util import loopback, wait_until

ZORVANED = None  # set from the command line
CHAIN_TOOL = None

NODE_ARGS = ["-keypool=5", "-listenonion=0", "-algo=sha256d"]
# Regtest coinbases count in the balance from this depth on.
MATURE_DEPTH = 6
COIN = 100000000


class Chain:
    """Reads a node's active chain through its RPC commands."""

    def __init__(self, node):
        self.node = node

    def height(self):
        return self.node.rpc("getinfo")["blocks"]

    def coinbase_outputs(self, height):
        """(address, value in coin units) of each output of the coinbase at that height."""
        block = self.node.rpc("getblock", self.node.rpc("getblockhash", height))
        tx = self.node.rpc("getrawtransaction", block["tx"][0], 1)
        return [(out["scriptPubKey"].get("addresses", [None])[0], out["valueSat"] if "valueSat" in out
                 else round(out["value"] * COIN)) for out in tx["vout"]]

    def payout_address(self, height):
        return self.coinbase_outputs(height)[0][0]

    def tip_time(self):
        return self.node.rpc("getblock", self.node.rpc("getblockhash", self.height()))["time"]

    def mature_balance(self, mine):
        """What the coinbases at a depth of at least MATURE_DEPTH pay to the addresses `mine` accepts, in
        coin units (the chain's coinbases are its only transactions)."""
        tip = self.height()
        total = 0
        for height in range(1, tip - MATURE_DEPTH + 2):
            total += sum(value for address, value in self.coinbase_outputs(height) if address and mine(address))
        return total


def balance_units(node):
    return round(node.rpc("getinfo")["balance"] * COIN)


class WalletChainTest(unittest.TestCase):
    def setUp(self):
        self.node = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        self.others = []
        self.chain = Chain(self.node)
        self.owned = {}

    def tearDown(self):
        for node in [self.node] + self.others:
            node.cleanup()

    def is_mine(self, address):
        if address not in self.owned:
            self.owned[address] = self.node.rpc("validateaddress", address)["ismine"]
        return self.owned[address]

    def chain_is_loaded(self):
        info = self.node.rpc("getblockchaininfo")
        return info["blocks"] == info["headers"]

    def assert_balance_of_chain(self):
        self.owned = {}
        self.assertEqual(balance_units(self.node), self.chain.mature_balance(self.is_mine))

    def test_getinfo_validateaddress_and_balance_across_restarts(self):
        self.node.start()
        info = self.node.rpc("getinfo")
        self.assertEqual((info["walletversion"], info["keypoolsize"], info["balance"]), (61000, 4, 0))
        for key in ("keypoololdest", "paytxfee"):
            self.assertIn(key, info)
        self.assertNotIn("unlocked_until", info)

        self.node.rpc("generate", 10)
        self.assertEqual(self.chain.height(), 10)
        payouts = {self.chain.payout_address(h) for h in range(1, 11)}
        for address in payouts:
            shown = self.node.rpc("validateaddress", address)
            self.assertTrue(shown["ismine"], shown)
            self.assertFalse(shown["iswatchonly"])
            self.assertNotIn("hdkeypath", shown)
        # The five coinbases at depth 6 to 10, every one paying the wallet.
        expected = self.chain.mature_balance(self.is_mine)
        self.assertEqual(expected, sum(self.chain.coinbase_outputs(h)[0][1] for h in range(1, 6)))
        self.assertGreater(expected, 0)
        self.assertEqual(balance_units(self.node), expected)

        self.assertEqual(self.node.stop(), 0)
        self.node.start()
        self.assertEqual(balance_units(self.node), expected)
        self.assertTrue(all(self.node.rpc("validateaddress", a)["ismine"] for a in payouts))
        self.assertNotIn("Rescanning", self.node.log())
        self.assertEqual(self.node.stop(), 0)

    def test_an_hd_wallet_shows_its_key_paths(self):
        self.node.start(["-usehd=1"])
        info = self.node.rpc("getinfo")
        self.assertEqual((info["walletversion"], info["keypoolsize"]), (120200, 9))
        self.node.rpc("generate", 2)
        for height in (1, 2):
            shown = self.node.rpc("validateaddress", self.chain.payout_address(height))
            self.assertTrue(shown["ismine"])
            self.assertRegex(shown["hdkeypath"], r"^m/44'/1'/0'/0/\d+$")
            self.assertRegex(shown["hdchainid"], r"^[0-9a-f]{64}$")
        self.assertEqual(self.node.stop(), 0)
        self.node.start(["-usehd=1"])
        self.assertEqual(self.node.rpc("getinfo")["walletversion"], 120200)
        self.assertIn("hdkeypath", self.node.rpc("validateaddress", self.chain.payout_address(1)))
        self.assertEqual(self.node.stop(), 0)

    def test_kill_during_generate_keeps_the_balance_of_the_chain_restarted_on(self):
        self.node.start()
        self.node.rpc("generate", 8)
        answers = []

        def generate():
            try:
                answers.append(self.node.rpc("generate", 400, timeout=300))
            except Exception as e:  # the connection dies with the process
                answers.append(e)

        worker = threading.Thread(target=generate)
        worker.start()
        self.assertTrue(wait_until(lambda: self.chain.height() >= 20, timeout=120))
        self.node.stop(sig=signal.SIGKILL)
        worker.join(timeout=120)

        self.node.start()
        # The blocks whose coins were not flushed are connected again after the RPC server is up.
        self.assertTrue(wait_until(self.chain_is_loaded, timeout=120))
        log = self.node.log()
        for text in ("Error loading wallet.dat", "Error reading wallet.dat", "corrupt"):
            self.assertNotIn(text, log)
        # The kill may lose any of the blocks (the chain state is flushed only now and then); the
        # coinbases the wallet saw in lost blocks do not count, nor after new blocks at their heights.
        self.assert_balance_of_chain()
        self.node.rpc("generate", MATURE_DEPTH + 2)
        self.assert_balance_of_chain()
        self.assertGreater(balance_units(self.node), 0)
        self.assertEqual(self.node.stop(), 0)

    def start_without_wallet_with_a_peer(self):
        """The node without its wallet, and a peer connected to it (templates need one)."""
        self.node.start(["-disablewallet"])
        peer = Daemon(ZORVANED, extra_args=["-listenonion=0", "-algo=sha256d", "-connect=" + loopback(self.node.port)])
        self.others.append(peer)
        peer.start()
        self.assertTrue(wait_until(lambda: self.node.handshaken_peers() == 1, timeout=60))
        return peer

    def test_blocks_mined_without_the_wallet_are_found_by_the_next_start(self):
        self.node.start()
        self.node.rpc("generate", 1)
        payout = self.chain.payout_address(1)
        tip_time = self.chain.tip_time()
        self.assertEqual(self.node.stop(), 0)

        peer = self.start_without_wallet_with_a_peer()
        self.assertNotIn("walletversion", self.node.rpc("getinfo"))
        self.assertFalse(self.node.rpc("validateaddress", payout)["ismine"])
        miner = TemplateMiner(CHAIN_TOOL, tip_time=tip_time)
        for _ in range(3):
            miner.mine(self.node, script=address_script(payout))
        self.assertEqual(self.chain.height(), 4)
        self.assertEqual(self.node.stop(), 0)
        self.assertEqual(peer.stop(), 0)

        self.node.start()
        self.assertIn("Rescanning last 3 blocks (from block 1)...\n", self.node.log())
        self.node.rpc("generate", 5)
        # Blocks 1 to 4 are mature now: the three the wallet never saw pay it too.
        self.assertEqual(self.chain.payout_address(2), payout)
        self.assert_balance_of_chain()
        self.assertEqual(balance_units(self.node),
                         sum(self.chain.coinbase_outputs(h)[0][1] for h in range(1, 5)))
        self.assertEqual(self.node.stop(), 0)

    def test_a_block_the_rescan_cannot_read_is_read_again_at_the_next_start(self):
        self.node.start()
        self.node.rpc("generate", 2)
        self.assertEqual(self.node.stop(), 0)
        # Blocks 3 to 6 come in while the wallet is away.
        peer = self.start_without_wallet_with_a_peer()
        miner = TemplateMiner(CHAIN_TOOL, tip_time=self.chain.tip_time())
        for _ in range(4):
            miner.mine(self.node)
        damaged = bytes.fromhex(self.node.rpc("getblock", self.node.rpc("getblockhash", 4), False))
        self.assertEqual(self.node.stop(), 0)
        self.assertEqual(peer.stop(), 0)

        # Block 4's transaction count becomes a size no block can have: the block cannot be read.
        path = os.path.join(self.node.chaindir, "blocks", "blk00000.dat")
        with open(path, "r+b") as f:
            data = f.read()
            self.assertEqual(data.count(damaged), 1)
            f.seek(data.index(damaged) + 80)
            f.write(b"\xff")

        only_the_tip = ["-checkblocks=1"]
        self.node.start(only_the_tip)
        log = self.node.log()
        self.assertIn("Rescanning last 4 blocks (from block 2)...\n", log)
        self.assertRegex(log, re.compile(r"cannot read block 4 \([0-9a-f]{64}\)"))
        self.assertEqual(self.node.stop(), 0)
        # The stored best block stayed just before it, through the shutdown's flushes.
        self.node.start(only_the_tip)
        self.assertIn("Rescanning last 3 blocks (from block 3)...\n", self.node.log())
        self.assertEqual(self.node.stop(), 0)

    def test_zapping_transactions_rescans_them(self):
        self.node.start()
        self.node.rpc("generate", 8)
        expected = balance_units(self.node)
        self.assertGreater(expected, 0)
        self.assertEqual(self.node.stop(), 0)
        for mode in ("1", "2"):
            with self.subTest(mode=mode):
                self.node.start(["-zapwallettxes=" + mode])
                log = self.node.log()
                self.assertIn("Zapping all transactions from wallet...", log)
                self.assertIn("Rescanning last 8 blocks (from block 0)...\n", log)
                self.assertEqual(balance_units(self.node), expected)
                self.assertEqual(self.node.stop(), 0)


if __name__ == "__main__":
    CHAIN_TOOL = os.path.abspath(sys.argv.pop(2))
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
