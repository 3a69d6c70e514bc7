#!/usr/bin/env python3
"""A wallet node killed with SIGKILL while it mines, three times over: after each restart every block
"generate" reported is there again (the chain state connects the stored blocks beyond its own best block),
the tip is the last of them, and the wallet's coins are exactly the chain's unspent outputs that pay it,
payments to itself included. And a payment sent just before a kill: after the restart it is back in the
mempool, the balance is what it was before the kill, and the node relays it to a second node."""

import signal
import sys
import time
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.rpc_errors import start_connected, stop_nodes
from test_framework.util import BLOCK_SPACING, amount, wait_until

ZORVANED = None  # set from the command line

ROUNDS = 3
BLOCKS_PER_ROUND = 20
COINBASE_MATURITY = 5


class KillDurabilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-keypool=5", "-algo=sha256d", "-listenonion=0"], wallet=True)
        cls.node.start()
        # Every block's time stays in the past of the real clock, whatever the restarts do to it.
        cls.clock = int(time.time()) - (ROUNDS * BLOCKS_PER_ROUND + 10) * BLOCK_SPACING

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.node])

    def mine(self, count):
        """Mines count spaced blocks; the hashes "generate" returned."""
        hashes = []
        for _ in range(count):
            self.clock += BLOCK_SPACING
            self.node.rpc("setmocktime", self.clock)
            hashes += self.node.rpc("generate", 1, timeout=120)
        return hashes

    def chain_coins_paying_wallet(self):
        """The outpoints of the wallet's transactions that the chain holds unspent, confirmed, mature
        and paying the wallet, with their values."""
        node = self.node
        txids = {entry["txid"] for entry in node.rpc("listtransactions", "*", 100000, 0, True)}
        mine = {}
        coins = {}
        for txid in txids:
            for n in range(len(node.rpc("gettransaction", txid, True)["details"]) + 4):
                out = node.rpc("gettxout", txid, n, False)
                if out is None or out["confirmations"] < 1:
                    continue
                if out["coinbase"] and out["confirmations"] < COINBASE_MATURITY + 1:
                    continue
                address = out["scriptPubKey"]["addresses"][0]
                if address not in mine:
                    mine[address] = node.rpc("validateaddress", address)["ismine"]
                if mine[address]:
                    coins[(txid, n)] = amount(out["value"])
        return coins

    def assert_wallet_matches_chain(self):
        node = self.node
        unspent = {(u["txid"], u["vout"]): amount(u["amount"]) for u in node.rpc("listunspent", 1)}
        self.assertEqual(unspent, self.chain_coins_paying_wallet())
        total = sum(unspent.values(), Decimal(0))
        self.assertEqual(amount(node.rpc("getbalance", "*", 1)), total)
        self.assertEqual(amount(node.rpc("getbalance")), total)

    def kill_and_restart(self):
        node = self.node
        node.send_signal(signal.SIGKILL)
        self.assertEqual(node.wait_exit(), -signal.SIGKILL)
        node.start(timeout=60)
        node.rpc("setmocktime", self.clock)

    def test_blocks_and_coins_survive_kills(self):
        node = self.node
        reported = []
        for round_number in range(ROUNDS):
            hashes = self.mine(BLOCKS_PER_ROUND // 2)
            # A payment to itself, mined in this round, spends coins the wallet held.
            if round_number > 0:
                node.rpc("sendtoaddress", node.rpc("getnewaddress"), 3)
            hashes += self.mine(BLOCKS_PER_ROUND - len(hashes))
            reported += hashes
            self.assertEqual(node.rpc("getbestblockhash"), hashes[-1])

            self.kill_and_restart()
            node.wait_for_blocks(len(reported))
            self.assertEqual(node.rpc("getbestblockhash"), reported[-1])
            for height, block_hash in enumerate(reported, start=1):
                self.assertEqual(node.rpc("getblock", block_hash)["height"], height, "round %d" % round_number)
            self.assertEqual(node.rpc("getblockcount"), len(reported))
            self.assertEqual(node.rpc("gettxoutsetinfo")["bestblock"], reported[-1])
            self.assert_wallet_matches_chain()


class PaymentBeforeKillTest(unittest.TestCase):
    """The payer's chain state has not written the newest blocks when it is killed; the payment spends
    coins that only those blocks made spendable, so it can go back into the mempool only once the restart
    has connected them again."""

    KILLS = 5

    @classmethod
    def setUpClass(cls):
        args = ["-keypool=5", "-algo=sha256d", "-listenonion=0"]
        cls.payee = Daemon(ZORVANED, extra_args=args, wallet=True)
        cls.payer = Daemon(ZORVANED, extra_args=args, wallet=True)
        start_connected(cls.payee, cls.payer)
        cls.clock = int(time.time()) - (cls.KILLS + COINBASE_MATURITY + 20) * BLOCK_SPACING

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.payer, cls.payee])

    def set_clocks(self):
        for node in (self.payer, self.payee):
            node.rpc("setmocktime", self.clock)

    def mine(self, count):
        for _ in range(count):
            self.clock += BLOCK_SPACING
            self.set_clocks()
            self.payer.rpc("generate", 1, timeout=120)
        height = self.payer.rpc("getblockcount")
        self.payee.wait_for_blocks(height, timeout=120)
        return height

    def test_payment_survives_kill(self):
        payer, payee = self.payer, self.payee
        self.mine(COINBASE_MATURITY + 2)
        for kill in range(self.KILLS):
            height = self.mine(1)
            address = payee.rpc("getnewaddress")
            # Offline, so that only the restarted node can have given the payee the payment.
            payer.rpc("setnetworkactive", False)
            self.assertTrue(wait_until(lambda: not payee.peers(), timeout=60))
            txid = payer.rpc("sendtoaddress", address, 2)
            balance = amount(payer.rpc("getbalance"))
            time.sleep(1)
            payer.send_signal(signal.SIGKILL)
            self.assertEqual(payer.wait_exit(), -signal.SIGKILL)

            payer.start(["-connect=127.0.0.1:%d" % payee.port], timeout=60)
            payer.wait_for_blocks(height)
            payer.rpc("setmocktime", self.clock)
            in_mempool = lambda: txid in payer.rpc("getrawmempool")
            self.assertTrue(wait_until(in_mempool, timeout=60), "kill %d: payment not back in the mempool" % kill)
            self.assertEqual(amount(payer.rpc("getbalance")), balance, "kill %d" % kill)
            self.assertTrue(payer.rpc("gettransaction", txid)["trusted"], "kill %d" % kill)

            self.assertNotIn(txid, payee.rpc("getrawmempool"))
            self.assertTrue(wait_until(lambda: payer.handshaken_peers() == 1, timeout=60))
            relayed = lambda: payer.rpc("resendwallettransactions") is not None and \
                txid in payee.rpc("getrawmempool")
            self.assertTrue(wait_until(relayed, timeout=60, interval=0.5), "kill %d: not relayed" % kill)


if __name__ == "__main__":
    ZORVANED = sys.argv.pop(1)
    unittest.main(verbosity=2)
