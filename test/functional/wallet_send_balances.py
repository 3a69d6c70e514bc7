#!/usr/bin/env python3
"""The wallet's sending, balance and received-amount commands on regtest nodes: disabled without a wallet;
with one, coinbase maturity in getbalance, a payment to an address of the wallet's own book seen by every
balance and received-amount command before and after its block, and the refused requests."""

import base64
import http.client
import json
import os
import sys
import time
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import mine_spaced

ZORVANED = None  # set from the command line

COMMANDS = ["sendtoaddress", "swiftlocktoaddress", "sendfrom", "sendmany", "fundrawtransaction", "settxfee",
            "getbalance", "getunconfirmedbalance", "getreceivedbyaddress", "getreceivedbyaccount",
            "listreceivedbyaddress", "listreceivedbyaccount", "listaccounts"]


def raw_call(node, body):
    """The reply object of a request body sent as it is."""
    with open(os.path.join(node.chaindir, ".cookie"), encoding="ascii") as f:
        login = f.read().split("\n")[0]
    connection = http.client.HTTPConnection("127.0.0.1", node.rpcport, timeout=60)
    try:
        connection.request("POST", "/", body, {"Authorization": "Basic " + base64.b64encode(login.encode()).decode()})
        return json.loads(connection.getresponse().read(), parse_float=Decimal)
    finally:
        connection.close()


class WithoutWalletTest(unittest.TestCase):
    def test_every_row_is_disabled_and_out_of_the_help(self):
        node = Daemon(ZORVANED)
        try:
            node.start()
            for command in COMMANDS:
                self.assertEqual(rpc_error(node, command), (-32601, "Method not found (disabled)"), command)
            listing = node.rpc("help")
            # keepass needs no wallet: it alone stays in the wallet's section.
            self.assertEqual(listing.split("== Wallet ==\n")[1].split("\n\n")[0].split("\n"),
                             ["keepass <genkey|init|setpassphrase>"])
            self.assertNotIn("sendtoaddress", listing)
        finally:
            stop_nodes([node])


class WalletTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-keypool=5", "-algo=sha256d"], wallet=True)
        cls.node.start()
        cls.clock = int(time.time())

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.node])

    def generate(self, count):
        """Mines count blocks, the mock clock a block spacing further before each."""
        self.clock = mine_spaced(self.node, self.clock, count)

    def own_address(self):
        """The wallet's default key: the one entry of its fresh address book."""
        entries = self.node.rpc("listreceivedbyaddress", 0, False, True)
        return entries[0]["address"]

    def test_sends_balances_and_receipts(self):
        node = self.node
        self.generate(101)
        self.assertGreater(node.rpc("getbalance"), 0)
        self.assertEqual(node.rpc("getbalance"), node.rpc("getbalance", "*", 1))
        self.assertIn("== Wallet ==", node.rpc("help"))

        own = self.own_address()
        rich = Decimal(str(node.rpc("getbalance")))
        refused = [
            (("sendtoaddress", "nope", 0), (-5, "Invalid Zorvane address")),
            (("sendtoaddress", own, 0), (-3, "Invalid amount for send")),
            (("sendtoaddress", own, "0.000000001"), (-3, "Invalid amount")),
            (("sendtoaddress", own, str(rich + 1)), (-6, "Insufficient funds")),
            (("sendtoaddress", own, 1, 7), (-1, "JSON value is not a string as expected")),
            (("sendfrom", "empty", own, 1), (-6, "Account has insufficient funds")),
            (("sendfrom", "*", own, 1), (-11, "Invalid account name")),
            (("fundrawtransaction", "00"), (-22, "TX decode failed")),
            (("fundrawtransaction", "01000000000000000000"), (-8, "TX must have at least one output")),
        ]
        for call, answer in refused:
            self.assertEqual(rpc_error(node, *call), answer, call)
        self.assertEqual(rpc_error(node, "fundrawtransaction", "01000000000000000000", "yes")[0], -3)

        pool_before = len(node.rpc("getrawmempool"))
        body = ('{"id": 1, "method": "sendmany", "params": ["", {"%s": 1, "%s": 2}]}' % (own, own))
        reply = raw_call(node, body)
        self.assertEqual((reply["error"]["code"], reply["error"]["message"]),
                         (-8, "Invalid parameter, duplicated address: " + own))
        self.assertEqual(len(node.rpc("getrawmempool")), pool_before)

        all_before = Decimal(str(node.rpc("getbalance", "*", 1)))
        txid = node.rpc("sendtoaddress", own, 3, "rent", "landlord")
        self.assertIn(txid, node.rpc("getrawmempool"))
        self.assertEqual(Decimal(str(node.rpc("getreceivedbyaddress", own, 0))), 3)
        self.assertEqual(node.rpc("getreceivedbyaddress", own), 0)
        self.assertLess(Decimal(str(node.rpc("getbalance", "*", 1))), Decimal(str(node.rpc("getbalance", "*", 0))))
        sl = node.rpc("sendtoaddress", own, 1, "", "", False, True)
        self.assertIn(sl, node.rpc("getrawmempool"))

        self.generate(1)
        self.assertEqual(Decimal(str(node.rpc("getreceivedbyaddress", own, 1))), 4)
        self.assertEqual(node.rpc("getreceivedbyaddress", own, 2), 0)
        self.assertEqual(Decimal(str(node.rpc("getreceivedbyaccount", ""))), 4)
        listed = node.rpc("listreceivedbyaddress")
        self.assertEqual([entry["address"] for entry in listed], [own])
        self.assertEqual(sorted(listed[0]["txids"]), sorted([txid, sl]))
        self.assertIn("", node.rpc("listaccounts"))
        self.assertEqual(node.rpc("listreceivedbyaccount")[0]["account"], "")
        self.assertGreater(all_before, 0)

        self.assertTrue(node.rpc("settxfee", "0.001"))
        funded = node.rpc("fundrawtransaction", node.rpc("createrawtransaction", [], {own: 1}))
        self.assertEqual(list(funded), ["hex", "changepos", "fee"])


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
