#!/usr/bin/env python3
"""The "gobject" command on two regression-test zorvaned nodes holding the chain fixture: A with a wallet that
owns the fixture coins and a "masternode.conf" of masternodes the list does not hold, B without a wallet,
connected to A. A proposal is checked, its collateral prepared from A's wallet and submitted at 0, 1 and 6
confirmations until both nodes hold it; the refusals of triggers, of a missing fee transaction and of a node
that is no masternode; the views, lists, diffs and help texts; "governance.dat" holding the proposal
after SIGTERM; and, on a third node, a collateral the pool refuses. Arguments: zorvaned, then zorvane-chainfixture, which finds the nonces."""

import json
import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import key_hash_address
from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon
from test_framework.fixture_blocks import fixture_key
from test_framework.messages import var_bytes, var_string
from test_framework.mining import TemplateMiner, double_sha256
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import loopback, wait_masternode_sync_finished, wait_until

ZORVANED = None  # set from the command line
CHAIN_TOOL = None
NODE_ARGS = ["-listenonion=0", "-algo=sha256d", "-debug=gobject"] + FIXTURE_ARGS
NULL_INPUT = b"\x00" * 32 + struct.pack("<I", 0xFFFFFFFF) + var_bytes(b"") + struct.pack("<I", 0xFFFFFFFF)
UNLISTED_TXID = "ab" * 32
# Regtest's coinbase maturity: a coinbase is spendable from this many further blocks on.
MATURITY = 5
COMMIT_REFUSED = ("Error: The transaction was rejected! This might happen if some of the coins in your wallet were "
                  "already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not "
                  "marked as spent here.")


def data_hex(data):
    return json.dumps(data, separators=(",", ":")).encode().hex()


def object_hash(hex_data, time_created, revision=1):
    """The hash an unsigned object of the zero parent shows (most significant byte first)."""
    identity = (b"\x00" * 32 + struct.pack("<iq", revision, time_created) + var_string(hex_data) + NULL_INPUT
                + var_bytes(b""))
    return double_sha256(identity)[::-1].hex()


def proposal_hex(name, start):
    return data_hex([["proposal", {"name": name, "start_epoch": start, "end_epoch": start + 30 * 86400,
                                   "payment_amount": 5, "payment_address": fixture_key()["address"],
                                   "url": "https://example.org/gov-rpc", "type": 1}]])


class GovernanceRpcTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.a = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        cls.b = Daemon(ZORVANED, extra_args=NODE_ARGS)
        cls.miner = TemplateMiner(CHAIN_TOOL)
        os.makedirs(cls.a.chaindir, exist_ok=True)
        wif = fixture_key()["wif"]
        with open(os.path.join(cls.a.chaindir, "masternode.conf"), "w", encoding="utf-8") as f:
            f.write("unlisted 127.0.0.2:19999 %s %s 0\n" % (wif, UNLISTED_TXID))
            f.write("badkey 127.0.0.3:19999 notakey %s 1\n" % UNLISTED_TXID)
            f.write("badindex 127.0.0.4:19999 %s %s x\n" % (wif, UNLISTED_TXID))
        try:
            cls.a.start()
            cls.b.start(["-connect=" + loopback(cls.a.port), "-listen=1"])
            for node in (cls.a, cls.b):
                node.wait_for_blocks(FIXTURE_HEIGHT)
            if not wait_until(lambda: cls.a.handshaken_peers() == 1, timeout=60):
                raise AssertionError("B did not connect to A")
            cls.a.rpc("importprivkey", wif, timeout=120)
            wait_masternode_sync_finished((cls.a, cls.b))
        except BaseException:
            stop_nodes((cls.a, cls.b))
            raise

    @classmethod
    def tearDownClass(cls):
        stop_nodes((cls.a, cls.b))

    def proposal(self, name="gov-rpc-test"):
        return proposal_hex(name, self.miner.tip_time)

    def mine(self, count):
        for _ in range(count):
            self.miner.mine(self.a, clocks=[self.b])
        height = self.a.rpc("getblockcount")
        self.b.wait_for_blocks(height)

    def test_c_a_proposal_from_check_to_both_nodes_and_governance_dat(self):
        a, b = self.a, self.b
        proposal = self.proposal()
        self.assertEqual(a.rpc("gobject", "check", proposal), {"Object status": "OK"})
        self.assertEqual(rpc_error(a, "gobject", "check", self.proposal("n" * 41)),
                         (-8, "Invalid proposal data, error messages:name exceeds 40 characters;Invalid name;"))
        trigger = data_hex([["trigger", {"event_block_height": 1500, "payment_addresses": fixture_key()["address"],
                                         "payment_amounts": "1", "type": 2}]])
        self.assertEqual(rpc_error(a, "gobject", "check", trigger),
                         (-8, "Invalid object type, only proposals can be validated"))

        time_text = str(self.miner.tip_time)
        fields = ["0", "1", time_text, proposal]
        digest = object_hash(proposal, self.miner.tip_time)
        self.assertEqual(rpc_error(b, "gobject", "prepare", *fields), (-32601, "Method not found (disabled)"))
        self.assertEqual(rpc_error(a, "gobject", "prepare", "0", "1", time_text, trigger),
                         (-8, "Trigger and watchdog objects need not be prepared (however only masternodes can "
                              "create them)"))
        fee_txid = a.rpc("gobject", "prepare", *fields)
        self.assertRegex(fee_txid, r"^[0-9a-f]{64}$")
        outputs = a.rpc("getrawtransaction", fee_txid, 1)["vout"]
        burnt = [out for out in outputs if out["scriptPubKey"]["hex"].startswith("6a20")]
        self.assertEqual(len(burnt), 1, outputs)
        self.assertEqual(burnt[0]["value"], 5.0)
        self.assertEqual(burnt[0]["scriptPubKey"]["hex"], "6a20" + bytes.fromhex(digest)[::-1].hex())
        # The collateral kept its change key: the next change address is another one.
        change = [out["scriptPubKey"]["addresses"][0] for out in outputs if out not in burnt]
        self.assertEqual(len(change), 1, outputs)
        self.assertNotEqual(a.rpc("getrawchangeaddress"), change[0])

        code, message = rpc_error(a, "gobject", "submit", *fields, fee_txid)
        self.assertEqual(code, -32603)
        self.assertTrue(message.startswith("Governance object is not valid - %s - " % digest), message)
        self.assertTrue(message.endswith("(it has only 0), rejected -- try again later"), message)
        self.assertEqual(rpc_error(a, "gobject", "submit", *fields),
                         (-8, "The fee-txid parameter must be included to submit this type of object"))
        self.assertEqual(rpc_error(a, "gobject", "submit", "0", "1", time_text, trigger, fee_txid),
                         (-8, "Only valid masternodes can submit this type of object"))

        self.assertTrue(wait_until(lambda: fee_txid in b.rpc("getrawmempool"), timeout=60))
        self.mine(1)
        self.assertEqual(a.rpc("gobject", "submit", *fields, fee_txid), digest)
        self.assertEqual(rpc_error(a, "gobject", "get", digest), (-8, "Unknown governance object"))
        self.mine(5)
        self.assertEqual(a.rpc("gobject", "submit", *fields, fee_txid), digest)
        for node in (a, b):
            self.assertTrue(wait_until(lambda: self.known(node, digest), timeout=60), node.log()[-3000:])
            entry = node.rpc("gobject", "get", digest)
            self.assertEqual((entry["Hash"], entry["CollateralHash"], entry["ObjectType"], entry["DataHex"]),
                             (digest, fee_txid, 1, proposal))
            self.assertEqual(entry["FundingResult"], {"AbsoluteYesCount": 0, "YesCount": 0, "NoCount": 0,
                                                      "AbstainCount": 0})
            self.assertNotIn("SigningMasternode", entry)

        self.assertEqual(a.rpc("gobject", "count"), "Governance Objects: 1 (Proposals: 1, Triggers: 0, "
                                                    "Watchdogs: 0/0, Other: 0; Erased: 0), Votes: 0")
        self.assertEqual(a.rpc("gobject", "getvotes", digest), {})
        self.assertEqual(a.rpc("gobject", "getcurrentvotes", digest), {})
        self.assertEqual(list(a.rpc("gobject", "diff")), [digest])
        self.assertEqual(a.rpc("gobject", "diff"), {})
        self.assertEqual(list(a.rpc("gobject", "list", "all", "proposals")), [digest])
        self.assertEqual(a.rpc("gobject", "list", "funding"), {})
        self.assertEqual(a.rpc("gobject", "list", "all", "proposal"),
                         "Invalid type, should be 'proposals', 'triggers', 'watchdogs' or 'all'")

        self.assertEqual(a.stop(), 0, a.stderr)
        with open(os.path.join(a.chaindir, "governance.dat"), "rb") as f:
            stored = f.read()
        self.assertEqual(stored[:21], b"\x14magicGovernanceCache")
        self.assertIn(var_string(proposal), stored[25:])
        self.assertIn(bytes.fromhex(fee_txid)[::-1], stored[25:])

    @staticmethod
    def known(node, digest):
        try:
            return node.rpc("gobject", "get", digest)["Hash"] == digest
        except Exception:
            return False

    def test_a_votes_of_a_node_that_is_no_masternode(self):
        a = self.a
        digest = "cd" * 32
        self.assertEqual(a.rpc("gobject", "vote-conf", digest, "funding", "yes"), {
            "overall": "Voted successfully 0 time(s) and failed 1 time(s).",
            "detail": {"zorvane.conf": {"result": "failed",
                                        "errorMessage": "Can't find masternode by collateral output"}}})
        self.assertEqual(a.rpc("gobject", "vote-many", digest, "funding", "no"), {
            "overall": "Voted successfully 0 time(s) and failed 2 time(s).",
            "detail": {"unlisted": {"result": "failed", "errorMessage": "Can't find masternode by collateral output"},
                       "badkey": {"result": "failed",
                                  "errorMessage": "Masternode signing error, could not set key correctly"}}})
        self.assertEqual(a.rpc("gobject", "vote-alias", digest, "valid", "abstain", "nobody"),
                         {"overall": "Voted successfully 0 time(s) and failed 0 time(s).", "detail": {}})
        self.assertEqual(a.rpc("gobject", "vote-alias", digest, "valid", "abstain", "unlisted")["detail"]["unlisted"],
                         {"result": "failed", "errorMessage": "Masternode must be publically available on network "
                                                              "to vote. Masternode not found."})
        self.assertEqual(rpc_error(a, "voteraw", UNLISTED_TXID, 0, digest, "funding", "yes", 0, "AAAA"),
                         (-32603, "Failure to find masternode in list : %s-0" % UNLISTED_TXID))
        self.assertEqual(rpc_error(a, "gobject", "vote-many", digest, "funding", "YES")[0], -8)

    def test_b_data_longer_than_peers_read_costs_and_stores_nothing(self):
        """A proposal whose data hex is one byte longer than the 16384 characters a peer reads: check, prepare
        and submit refuse it, the wallet pays nothing and the store takes nothing."""
        a = self.a
        base = self.proposal("too-long")
        data = json.loads(bytes.fromhex(base))
        data[0][1]["url"] += "a" * ((16386 - len(base)) // 2)
        too_long = data_hex(data)
        self.assertEqual(len(too_long), 16386)
        refusal = (-8, "Governance object data is too long: 16386 characters of hex, at most 16384")
        fields = ["0", "1", str(self.miner.tip_time), too_long]
        balance, count = a.rpc("getbalance"), len(a.rpc("listtransactions", "*", 100000))
        store = a.rpc("gobject", "count")
        self.assertEqual(rpc_error(a, "gobject", "check", too_long), refusal)
        self.assertEqual(rpc_error(a, "gobject", "prepare", *fields), refusal)
        self.assertEqual(rpc_error(a, "gobject", "submit", *fields, "ab" * 32), refusal)
        self.assertEqual((a.rpc("getbalance"), len(a.rpc("listtransactions", "*", 100000))), (balance, count))
        self.assertEqual(a.rpc("getrawmempool"), [])
        self.assertEqual(a.rpc("gobject", "count"), store)
        info = a.rpc("help", "getgovernanceinfo")
        self.assertIn("maximum governance object data size in characters of hex", info)

    def test_b_hash_parameters_of_another_type(self):
        b = self.b
        for args in (["get", 5], ["getvotes", 5], ["vote-conf", 5, "funding", "yes"]):
            code, message = rpc_error(b, "gobject", *args)
            self.assertEqual(code, -1, (args, message))
        self.assertEqual(rpc_error(b, "voteraw", 5, 0, "cd" * 32, "funding", "yes", 0, "AAAA")[0], -1)

    def test_b_usage_help_and_deserialize(self):
        b = self.b
        self.assertEqual(b.rpc("gobject", "deserialize", "7b7d"), "{}")
        self.assertEqual(b.rpc("gobject", "deserialize", b"not json".hex()), "null")
        self.assertEqual(rpc_error(b, "gobject", "getcurrentvotes", "cd" * 32, "ab" * 32),
                         (-1, "Correct usage is 'gobject getcurrentvotes <governance-hash> [txid vout_index]'"))
        code, text = rpc_error(b, "gobject")
        self.assertEqual(code, -1)
        self.assertTrue(text.startswith("gobject \"command\"...\nManage governance objects\n\nAvailable commands:\n"
                                        "  check              - Validate governance object data (proposal only)\n"),
                        text)
        self.assertEqual(len(text.splitlines()), 17)
        self.assertEqual(b.rpc("help", "gobject"), text)
        self.assertEqual(rpc_error(b, "gobject", "Check", "7b7d"), (-1, text))
        self.assertEqual(rpc_error(b, "gobject", "get", "xyz"),
                         (-8, "GovObj hash must be hexadecimal string (not 'xyz')"))


class RefusedCollateralTest(unittest.TestCase):
    """A collateral the pool refuses: the wallet's mature coins were already spent in the pool by a
    transaction it never saw (sent before the key was imported; the import rescans blocks only)."""

    def test_prepare_fails_when_the_pool_refuses_the_collateral(self):
        key = fixture_key()
        with Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True) as node:  # started on entry
            node.wait_for_blocks(FIXTURE_HEIGHT)
            inputs, total = [], 0
            for height in range(1, FIXTURE_HEIGHT - MATURITY + 1):
                txid = node.rpc("getblock", node.rpc("getblockhash", height))["tx"][0]
                out = node.rpc("gettxout", txid, 0)
                if out is not None and key["address"] in out["scriptPubKey"].get("addresses", []):
                    inputs.append({"txid": txid, "vout": 0})
                    total += out["value"]
            foreign = key_hash_address(b"\x02" + os.urandom(32))  # a key nobody holds
            raw = node.rpc("createrawtransaction", inputs, {foreign: round(total - 1, 8)})
            signed = node.rpc("signrawtransaction", raw, None, [key["wif"]])
            self.assertTrue(signed["complete"], signed)
            node.rpc("sendrawtransaction", signed["hex"])
            node.rpc("importprivkey", key["wif"], timeout=120)
            count = len(node.rpc("listtransactions", "*", 100000))
            self.assertEqual(rpc_error(node, "gobject", "prepare", "0", "1", "1500000000",
                                       proposal_hex("refused", 1500000000)), (-4, COMMIT_REFUSED))
            self.assertEqual(len(node.rpc("listtransactions", "*", 100000)), count + 1, "the wallet keeps it")


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    CHAIN_TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
