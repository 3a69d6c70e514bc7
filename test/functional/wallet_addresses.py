#!/usr/bin/env python3
"""The wallet's address, account and unspent-output commands on a regtest node: account addresses kept
until paid, labels moved between accounts, multisignature addresses, address groups with change, signed
messages that verify, moves that leave an account negative, listunspent's filters, and the locked-coin
set that hides outputs until unlocked and is gone after a restart."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import key_hash_address
from test_framework.daemon import Daemon
from test_framework.ecdsa import Key
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import amount, mine_spaced

ZORVANED = None  # set from the command line

NODE_ARGS = ["-keypool=5", "-algo=sha256d"]



def compressed_pubkey_hex(key):
    point = key.pubkey()
    return (bytes([2 + (point[-1] & 1)]) + point[1:33]).hex()


def foreign_address():
    return key_hash_address(Key().pubkey())


class WalletAddressesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        cls.node.start()
        cls.clock = int(time.time())
        cls.generate(101)

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.node])

    @classmethod
    def generate(cls, count):
        """Mines count blocks, the mock clock a block spacing further before each, so the difficulty stays low."""
        cls.clock = mine_spaced(cls.node, cls.clock, count)

    def rpc(self, *args):
        return self.node.rpc(*args)

    def output_to(self, txid, address):
        """The index of the output of txid that pays address."""
        for out in self.rpc("getrawtransaction", txid, 1)["vout"]:
            if address in out["scriptPubKey"].get("addresses", []):
                return out["n"]
        raise AssertionError("%s pays nothing to %s" % (txid, address))

    def outpoints(self, entries):
        return [(entry["txid"], entry["vout"]) for entry in entries]

    def test_account_addresses(self):
        first = self.rpc("getaccountaddress", "savings")
        self.assertEqual(self.rpc("getaccountaddress", "savings"), first)
        self.rpc("sendtoaddress", first, 1)
        second = self.rpc("getaccountaddress", "savings")
        self.assertNotEqual(second, first)
        self.assertEqual(self.rpc("getaccount", second), "savings")

        # setaccount moves the old account's current address: the old account gets a fresh one.
        self.assertIsNone(self.rpc("setaccount", second, "spending"))
        self.assertEqual(self.rpc("getaccount", second), "spending")
        third = self.rpc("getaccountaddress", "savings")
        self.assertNotIn(third, (first, second))
        self.assertEqual(sorted(self.rpc("getaddressesbyaccount", "savings")), sorted([first, third]))
        self.assertEqual(rpc_error(self.node, "setaccount", foreign_address(), "x"),
                         (-1, "setaccount can only be used with own address"))
        self.assertEqual(rpc_error(self.node, "getnewaddress", "*"), (-11, "Invalid account name"))

        change = self.rpc("getrawchangeaddress")
        self.assertEqual(self.rpc("getaccount", change), "")
        self.assertNotIn(change, [e["address"] for e in self.rpc("listreceivedbyaddress", 0, False, True)])

    def test_multisig_addresses(self):
        mine = self.rpc("getnewaddress")
        keys = [compressed_pubkey_hex(Key()) for _ in range(17)]
        script_address = self.rpc("addmultisigaddress", 1, [mine])
        refused = [
            ((0, [mine]), "a multisignature address must require at least one key to redeem"),
            ((3, [mine, keys[0]]), "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"),
            ((1, keys), "Number of addresses involved in the multisignature address creation > 16\nReduce the number"),
            ((1, [script_address]), script_address + " does not refer to a key"),
            ((1, keys[:16]), "redeemScript exceeds size limit: 547 > 520"),
        ]
        for params, message in refused:
            self.assertEqual(rpc_error(self.node, "addmultisigaddress", *params), (-1, message), params[0])
        self.assertTrue(self.rpc("addmultisigaddress", 15, keys[:15]))

        joint = self.rpc("addmultisigaddress", 2, [mine, keys[0]], "joint")
        self.assertEqual(self.rpc("getaccount", joint), "joint")
        self.assertEqual(self.rpc("addmultisigaddress", 2, [mine, keys[0]], "shared"), joint)
        self.assertEqual(self.rpc("getaccount", joint), "shared")
        self.assertIn(joint, self.rpc("getaddressesbyaccount", "shared"))

    def test_groupings_and_signatures(self):
        labelled = self.rpc("getnewaddress", "rent")
        self.rpc("sendtoaddress", labelled, 2)
        self.rpc("sendtoaddress", foreign_address(), 3)
        entries = [entry for group in self.rpc("listaddressgroupings") for entry in group]
        self.assertIn([labelled, 2, "rent"], [[e[0], amount(e[1]), e[2]] for e in entries if len(e) == 3])
        # Change has no address-book entry: two elements.
        change = [e for e in entries if len(e) == 2 and amount(e[1]) > 0]
        self.assertTrue(change, entries)
        self.assertEqual(self.rpc("getaccount", change[0][0]), "")

        signature = self.rpc("signmessage", labelled, "pay the bearer")
        self.assertTrue(self.rpc("verifymessage", labelled, signature, "pay the bearer"))
        self.assertFalse(self.rpc("verifymessage", labelled, signature, "pay the bearer twice"))
        script_address = self.rpc("addmultisigaddress", 1, [labelled])
        self.assertEqual(rpc_error(self.node, "signmessage", "nope", "m"), (-3, "Invalid address"))
        self.assertEqual(rpc_error(self.node, "signmessage", script_address, "m"),
                         (-3, "Address does not refer to key"))
        self.assertEqual(rpc_error(self.node, "signmessage", foreign_address(), "m"),
                         (-4, "Private key not available"))

    def test_moves(self):
        self.assertTrue(self.rpc("move", "", "holiday", 5))
        self.assertTrue(self.rpc("move", "holiday", "travel", 8, 6, "tickets"))
        accounts = self.rpc("listaccounts")
        self.assertEqual(amount(accounts["holiday"]), -3)
        self.assertEqual(amount(accounts["travel"]), 8)
        self.assertEqual(rpc_error(self.node, "move", "a", "b", 0), (-3, "Invalid amount for send"))
        self.assertEqual(rpc_error(self.node, "move", "a", "b", 1, "6"),
                         (-1, "JSON value is not an integer as expected"))

    def test_unspent_and_locks(self):
        a = self.rpc("getnewaddress")
        b = self.rpc("getnewaddress")
        tx_a = self.rpc("sendtoaddress", a, 1)
        out_a = (tx_a, self.output_to(tx_a, a))
        self.assertIn(out_a, self.outpoints(self.rpc("listunspent", 0)))
        self.assertNotIn(out_a, self.outpoints(self.rpc("listunspent", 1)))
        self.assertNotIn(out_a, self.outpoints(self.rpc("listunspent")))
        self.generate(1)
        tx_b = self.rpc("sendtoaddress", b, 2)
        self.generate(1)
        out_b = (tx_b, self.output_to(tx_b, b))
        self.assertNotIn(out_a, self.outpoints(self.rpc("listunspent", 1, 1)))
        self.assertIn(out_b, self.outpoints(self.rpc("listunspent", 1, 1)))
        self.assertEqual(sorted(self.outpoints(self.rpc("listunspent", 1, 9999999, [a, b]))), sorted([out_a, out_b]))
        self.assertEqual(self.outpoints(self.rpc("listunspent", 1, 9999999, [b])), [out_b])
        self.assertEqual(rpc_error(self.node, "listunspent", 1, 9999999, ["nope"]),
                         (-5, "Invalid Zorvane address: nope"))
        self.assertEqual(rpc_error(self.node, "listunspent", 1, 9999999, [a, a]),
                         (-8, "Invalid parameter, duplicated address: " + a))

        lock_a = [{"txid": out_a[0], "vout": out_a[1]}]
        self.assertTrue(self.rpc("lockunspent", False, lock_a))
        self.assertNotIn(out_a, self.outpoints(self.rpc("listunspent")))
        self.assertEqual(self.outpoints(self.rpc("listlockunspent")), [out_a])
        self.assertTrue(self.rpc("lockunspent", True, lock_a))
        self.assertIn(out_a, self.outpoints(self.rpc("listunspent")))

        foreign = ("ab" * 32, 3)
        self.assertTrue(self.rpc("lockunspent", False, [{"txid": t, "vout": n} for t, n in (out_a, out_b, foreign)]))
        self.assertEqual(sorted(self.outpoints(self.rpc("listlockunspent"))), sorted([out_a, out_b, foreign]))
        self.assertTrue(self.rpc("lockunspent", True))
        self.assertEqual(self.rpc("listlockunspent"), [])
        self.assertIn(out_b, self.outpoints(self.rpc("listunspent")))

        self.assertEqual(rpc_error(self.node, "lockunspent", False, [{"txid": "xyz", "vout": 0}]),
                         (-8, "Invalid parameter, expected hex txid"))
        self.assertEqual(rpc_error(self.node, "lockunspent", False, [{"txid": out_a[0], "vout": -1}]),
                         (-8, "Invalid parameter, vout must be positive"))

        # The locked set lives in memory only.
        self.assertTrue(self.rpc("lockunspent", False, lock_a))
        self.assertEqual(self.node.stop(), 0)
        self.node.start(["-mocktime=%d" % self.clock])  # its blocks are ahead of the real clock
        self.assertEqual(self.rpc("listlockunspent"), [])
        self.assertIn(out_a, self.outpoints(self.rpc("listunspent")))


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
