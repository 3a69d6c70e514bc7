#!/usr/bin/env python3
"""Payments between two wallet nodes on regtest: the miner's exact mature balance, sendtoaddress with
comments and with the fee taken from the amount seen unconfirmed and then confirmed by the payee,
and one sendmany paying many keys of the payee in one transaction."""

import os
import sys
import time
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.rpc_errors import start_connected, stop_nodes
from test_framework.util import amount, wait_until

ZORVANED = None  # set from the command line

NODE_ARGS = ["-keypool=5", "-listenonion=0", "-algo=sha256d"]
# A coinbase output is spendable from this many confirmations on (regtest's coinbase maturity + 1).
MATURE_DEPTH = 6



class TwoWalletsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.a = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        cls.b = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        start_connected(cls.a, cls.b)
        cls.clock = int(time.time())

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.a, cls.b])

    def generate(self, miner, count):
        """Mines count blocks on miner, both clocks a block spacing further before each (so the
        difficulty stays low and neither node sees the other's blocks as from the future); waits
        until both nodes hold them."""
        for _ in range(count):
            self.clock += 160
            for node in (self.a, self.b):
                node.rpc("setmocktime", self.clock)
            miner.rpc("generate", 1, timeout=120)
        height = miner.rpc("getblockcount")
        for node in (self.a, self.b):
            node.wait_for_blocks(height, timeout=120)
        return height

    def coinbase_outputs(self, node, height):
        """(address, value) of each output of the coinbase at height that node's wallet owns."""
        coinbase = node.rpc("getblock", node.rpc("getblockhash", height))["tx"][0]
        owned = []
        n = 0
        while True:
            out = node.rpc("gettxout", coinbase, n)
            if out is None:
                break
            for address in out["scriptPubKey"].get("addresses", []):
                if node.rpc("validateaddress", address)["ismine"]:
                    owned.append((address, amount(out["value"])))
            n += 1
        return owned

    def wait_in_pool(self, node, txid):
        self.assertTrue(wait_until(lambda: txid in node.rpc("getrawmempool"), timeout=60), txid)

    def paid_to(self, node, txid, address):
        """What the pool's transaction txid pays to address."""
        tx = node.rpc("getrawtransaction", txid, 1)
        return sum((amount(out["value"]) for out in tx["vout"]
                    if address in out["scriptPubKey"].get("addresses", [])), Decimal(0))

    def test_payments_between_the_wallets(self):
        a, b = self.a, self.b
        tip = self.generate(a, 101)

        # Only the coinbases with enough confirmations count, to the pilt.
        mature = sum((value for h in range(1, tip - MATURE_DEPTH + 2) for _, value in self.coinbase_outputs(a, h)),
                     Decimal(0))
        immature = [self.coinbase_outputs(a, h) for h in range(tip - MATURE_DEPTH + 2, tip + 1)]
        self.assertEqual(tip - MATURE_DEPTH + 1, 96)
        self.assertTrue(all(immature), "every immature coinbase pays A")
        self.assertGreater(mature, 0)
        self.assertEqual(amount(a.rpc("getbalance")), mature)
        self.assertEqual(amount(b.rpc("getbalance")), 0)

        payee = b.rpc("listreceivedbyaddress", 0, False, True)[0]["address"]
        first = a.rpc("sendtoaddress", payee, "10", "rent", "landlord")
        self.wait_in_pool(b, first)
        self.assertEqual(amount(b.rpc("getunconfirmedbalance")), 10)

        second = a.rpc("sendtoaddress", payee, 5, "", "", True)
        self.wait_in_pool(b, second)
        net = self.paid_to(b, second, payee)
        self.assertTrue(Decimal("4.99") < net < 5, net)  # the fee came out of the 5
        unconfirmed = 10 + net
        self.assertEqual(amount(b.rpc("getunconfirmedbalance")), unconfirmed)
        self.assertEqual(amount(b.rpc("getbalance", "*", 0)), unconfirmed)
        self.assertEqual(amount(b.rpc("getbalance", "*", 1)), 0)
        self.assertEqual(amount(b.rpc("getbalance")), 0)

        self.generate(a, 1)
        self.assertEqual(amount(b.rpc("getunconfirmedbalance")), 0)
        self.assertEqual(amount(b.rpc("getbalance")), unconfirmed)
        self.assertEqual(amount(b.rpc("getreceivedbyaddress", payee, 1)), unconfirmed)
        self.assertEqual(amount(b.rpc("getreceivedbyaddress", payee, 2)), 0)
        self.generate(a, 1)
        self.assertEqual(amount(b.rpc("getreceivedbyaddress", payee, 2)), unconfirmed)

        # B's own keys: those its coinbases paid, beside its default one.
        start = b.rpc("getblockcount")
        self.generate(b, 10)
        keys = {address for h in range(start + 1, start + 11) for address, _ in self.coinbase_outputs(b, h)}
        keys.add(payee)
        self.assertGreaterEqual(len(keys), 10)
        amounts = {address: str(Decimal("0.5") + Decimal(i) / 100) for i, address in enumerate(sorted(keys))}
        before = {address: amount(b.rpc("getreceivedbyaddress", address, 1)) for address in keys}
        txid = a.rpc("sendmany", "", amounts, 1, False, "many")
        self.wait_in_pool(b, txid)
        self.assertEqual(b.rpc("getrawmempool"), [txid])
        self.assertEqual(amount(b.rpc("getunconfirmedbalance")), sum(Decimal(v) for v in amounts.values()))
        for address, value in amounts.items():
            self.assertEqual(self.paid_to(b, txid, address), Decimal(value), address)
        self.generate(a, 1)
        for address, value in amounts.items():
            self.assertEqual(amount(b.rpc("getreceivedbyaddress", address, 1)) - before[address], Decimal(value),
                             address)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
