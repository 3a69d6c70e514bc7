#!/usr/bin/env python3
"""The wallet's history commands on a regtest wallet node: coinbases immature, then generated, orphaned
when their block leaves the chain; sends with their fee and without their change; a payment to the
wallet's own address; paging; listsinceblock's window and "lastblock"; gettransaction's amounts, raw
form and replaceability; the refused requests; labelled accounts, moves and a long own-payment history."""

import os
import sys
import time
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import address_script, hash160, key_hash_address, key_hash_script
from test_framework.daemon import Daemon
from test_framework.ecdsa import Key
from test_framework.message_signing import compressed_pubkey
from test_framework.mining import double_sha256, hash_text
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import amount, mine_spaced
from test_framework.signing import spend_key_hash_outputs

ZORVANED = None  # set from the command line

FEE = Decimal("0.01")
PILTS = 100000000



def txid_of(hex_text):
    return hash_text(double_sha256(bytes.fromhex(hex_text)))


def with_sequence_zero(hex_text):
    """A one-input unsigned transaction's hex with its input's sequence set to 0: the sequence follows the
    version, the input count, the outpoint and the empty script."""
    start = 2 * (4 + 1 + 32 + 4 + 1)
    assert hex_text[2 * 4:2 * 5] == "01" and hex_text[start - 2:start] == "00"
    return hex_text[:start] + "00000000" + hex_text[start + 8:]


class ListingsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-keypool=5", "-algo=sha256d"], wallet=True)
        cls.node.start()
        cls.clock = int(time.time())

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.node])

    def generate(self, count):
        """Mines count blocks, the mock clock a block spacing further before each, so the difficulty stays low."""
        self.clock = mine_spaced(self.node, self.clock, count)

    def entries(self, txid, *params):
        return [e for e in self.node.rpc("listtransactions", *params) if e.get("txid") == txid]

    def test_history(self):
        node = self.node
        self.generate(10)
        own = node.rpc("listreceivedbyaddress", 0, False, True)[0]["address"]  # the default key, in the book

        # Coinbases: immature up to depth 5, generated from 6, oldest first, in the default account.
        listed = node.rpc("listtransactions", "*", 10)
        self.assertEqual([e["confirmations"] for e in listed], list(range(10, 0, -1)))
        for entry in listed:
            self.assertEqual(entry["category"], "immature" if entry["confirmations"] <= 5 else "generate")
            self.assertTrue(entry["generated"])
            self.assertEqual(entry["account"], "")
            self.assertFalse(entry["instantlock"])
        self.assertEqual(listed[-1]["blockhash"], node.rpc("getbestblockhash"))

        tip = node.rpc("getbestblockhash")
        node.rpc("invalidateblock", tip)
        newest = self.entries(listed[-1]["txid"])
        self.assertEqual([(e["category"], e["confirmations"]) for e in newest], [("orphan", 0)])
        node.rpc("reconsiderblock", tip)
        self.assertEqual(node.rpc("getbestblockhash"), tip)
        self.assertEqual(self.entries(listed[-1]["txid"])[0]["category"], "immature")

        # A pool transaction with sequence 0 signals replaceability; mined, it no longer can be replaced.
        key = Key()
        outside = key_hash_address(compressed_pubkey(key))
        coinbase = listed[0]
        value = amount(coinbase["amount"])
        raw = node.rpc("createrawtransaction", [{"txid": coinbase["txid"], "vout": coinbase["vout"]}],
                       {outside: str(value - FEE)})
        signed = node.rpc("signrawtransaction", with_sequence_zero(raw))
        self.assertTrue(signed["complete"])
        replaceable = node.rpc("sendrawtransaction", signed["hex"])
        shown = node.rpc("gettransaction", replaceable)
        self.assertEqual(shown["bip125-replaceable"], "yes")
        self.assertEqual(shown["confirmations"], 0)
        self.assertEqual(txid_of(shown["hex"]), replaceable)
        self.assertEqual(amount(shown["amount"]), -(value - FEE))
        self.assertEqual(amount(shown["fee"]), -FEE)
        self.generate(1)
        shown = node.rpc("gettransaction", replaceable)
        self.assertEqual(shown["bip125-replaceable"], "no")
        self.assertEqual(shown["confirmations"], 1)
        self.assertEqual(shown["blockhash"], node.rpc("getbestblockhash"))

        # A pure receipt from outside the wallet: "amount" the credit, no "fee", one "receive" entry.
        spent = (replaceable, 0, key_hash_script(hash160(compressed_pubkey(key))))
        paid = int((value - 2 * FEE) * PILTS)
        receipt = node.rpc("sendrawtransaction",
                           spend_key_hash_outputs(key, [spent], [(paid, address_script(own))]).hex())
        shown = node.rpc("gettransaction", receipt)
        self.assertNotIn("fee", shown)
        self.assertEqual(amount(shown["amount"]), value - 2 * FEE)
        self.assertEqual([(d["category"], d["address"], d["account"]) for d in shown["details"]],
                         [("receive", own, "")])
        self.assertEqual(txid_of(shown["hex"]), receipt)

        # A send to a foreign address: one "send" entry with its negative fee, none for the change.
        foreign = key_hash_address(compressed_pubkey(Key()))
        send = node.rpc("sendtoaddress", foreign, 1)
        sent = self.entries(send)
        self.assertEqual(len(sent), 1)
        self.assertEqual((sent[0]["category"], sent[0]["address"], amount(sent[0]["amount"])), ("send", foreign, -1))
        self.assertLess(sent[0]["fee"], 0)
        self.assertIs(sent[0]["abandoned"], False)
        shown = node.rpc("gettransaction", send)
        self.assertEqual(amount(shown["amount"]), -1)
        self.assertEqual(shown["fee"], sent[0]["fee"])
        self.assertEqual(len(shown["details"]), 1)
        self.assertEqual(txid_of(shown["hex"]), send)

        # A send to the wallet's own address in its book: the receipt is listed before the send.
        to_self = node.rpc("sendtoaddress", own, 2)
        self.assertEqual([(e["category"], e["address"], amount(e["amount"])) for e in self.entries(to_self)],
                         [("receive", own, 2), ("send", own, -2)])

        # Three entries in the newest transaction: count 2 gives the two sent ones, higher output first.
        many = node.rpc("sendmany", "", {own: 1, foreign: 1})
        three = self.entries(many)
        self.assertEqual([e["category"] for e in three], ["receive", "send", "send"])
        two = node.rpc("listtransactions", "*", 2)
        self.assertEqual(two, three[1:])
        self.assertGreater(two[0]["vout"], two[1]["vout"])
        self.assertEqual(node.rpc("listtransactions", "*", 2, 1), three[:2])
        self.assertEqual(node.rpc("listtransactions", "*", 0), [])

        # Nothing here is labelled: the default account holds every entry; another account none.
        everything = node.rpc("listtransactions", "*", 1000)
        self.assertEqual(node.rpc("listtransactions", "", 1000), everything)
        self.assertEqual(node.rpc("listtransactions", "nobody", 1000), [])
        self.assertEqual(node.rpc("listtransactions", "*", 1000, len(everything)), [])

        refused = [
            (("listtransactions", "*", -1), (-8, "Negative count")),
            (("listtransactions", "*", -1, -1), (-8, "Negative count")),
            (("listtransactions", "*", 1, -1), (-8, "Negative from")),
            (("listsinceblock", ""), (-8, "Invalid blockhash")),
            (("listsinceblock", "00" * 32, 0), (-8, "Invalid blockhash")),
            (("listsinceblock", node.rpc("getbestblockhash"), 0), (-8, "Invalid parameter")),
            (("gettransaction", "00" * 31 + "ab"), (-5, "Invalid or non-wallet transaction id")),
        ]
        for call, answer in refused:
            self.assertEqual(rpc_error(node, *call), answer, call)

        # listsinceblock: without a block every wallet transaction, "lastblock" the tip; since the tip the
        # unconfirmed ones only; a target above the height + 1 gives 64 zeros.
        best = node.rpc("getbestblockhash")
        height = node.rpc("getblockcount")
        since_all = node.rpc("listsinceblock")
        self.assertEqual(list(since_all), ["transactions", "lastblock"])
        self.assertEqual(since_all["lastblock"], best)
        self.assertEqual({e["txid"] for e in since_all["transactions"]}, {e["txid"] for e in everything})
        since_tip = node.rpc("listsinceblock", best)
        self.assertEqual({e["txid"] for e in since_tip["transactions"]}, {receipt, send, to_self, many})
        self.assertTrue(all(e["confirmations"] == 0 for e in since_tip["transactions"]))
        self.assertEqual(since_tip["lastblock"], best)
        self.assertEqual(node.rpc("listsinceblock", best, height + 1)["lastblock"], node.rpc("getblockhash", 0))
        self.assertEqual(node.rpc("listsinceblock", best, height + 2)["lastblock"], "0" * 64)

        # Mined in the next block they stay in the window since the old tip, with that block's coinbase;
        # since the new tip nothing is left.
        self.generate(1)
        self.assertEqual({e["txid"] for e in node.rpc("listsinceblock", best)["transactions"]},
                         {receipt, send, to_self, many, node.rpc("listtransactions", "*", 1)[0]["txid"]})
        self.assertEqual(node.rpc("listsinceblock", node.rpc("getbestblockhash"))["transactions"], [])



class AccountListingsTest(unittest.TestCase):
    """Listings over labelled addresses and accounts: a payment to a labelled own address, a move between
    accounts, and a long history of payments to the wallet's own addresses."""

    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-algo=sha256d"], wallet=True)
        cls.node.start()
        cls.clock = int(time.time())

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.node])

    generate = ListingsTest.generate
    entries = ListingsTest.entries

    def test_labels_moves_and_long_history(self):
        node = self.node
        self.generate(110)

        # A payment to a labelled own address: the receipt, in the label's account, before the send.
        savings = node.rpc("getnewaddress", "savings")
        paid = node.rpc("sendtoaddress", savings, 3)
        self.assertEqual([(e["category"], e["account"], amount(e["amount"])) for e in self.entries(paid)],
                         [("receive", "savings", 3), ("send", "", -3)])

        # A move shows as two "move" entries, debit and credit, each naming the other account.
        self.assertIs(node.rpc("move", "", "savings", 1, 0, "to the jar"), True)
        moves = [e for e in node.rpc("listtransactions", "*", 2) if e["category"] == "move"]
        self.assertEqual([(e["account"], amount(e["amount"]), e["otheraccount"], e["comment"]) for e in moves],
                         [("", -1, "savings", "to the jar"), ("savings", 1, "", "to the jar")])
        self.assertEqual(node.rpc("listtransactions", "savings", 10)[-1]["category"], "move")

        # Five payments to the same 1000 own addresses: the newest 10,000 entries are exactly their
        # receipts and sends, oldest transaction first.
        self.generate(1)  # the older entries are confirmed before the long run starts
        own = [node.rpc("getnewaddress") for _ in range(1000)]
        sends = [node.rpc("sendmany", "", {address: "0.001" for address in own}, 0, timeout=120)
                 for _ in range(5)]
        listed = node.rpc("listtransactions", "*", 10000, timeout=120)
        self.assertEqual(len(listed), 10000)
        self.assertEqual([e["txid"] for e in listed], [txid for txid in sends for _ in range(2000)])
        for txid in sends:
            mine = [e for e in listed if e["txid"] == txid]
            self.assertEqual(sorted(e["address"] for e in mine if e["category"] == "receive"), sorted(own))
            self.assertEqual(sorted(e["address"] for e in mine if e["category"] == "send"), sorted(own))


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
