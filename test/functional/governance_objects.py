#!/usr/bin/env python3
"""Governance objects and votes between two regression-test zorvaned nodes holding the chain fixture, A and
B (B connected to A), and raw peers. A proposal whose 5-QVX collateral the test pays and mines 6 deep is
announced to A by a raw peer: A fetches it, stores it and relays it to B. Then B answers a full "govsync",
and A refuses what a peer must not send: a vote of an unknown masternode (kept back, its masternode asked
for), a trigger of an unknown masternode, a repeated full sync, an unrequested object, a cut vote, an
oversized vote filter. The governance parameters, a superblock budget and externally signed votes over RPC;
"governance.dat" written at shutdown and, with an empty masternode list, skipped at start-up. Arguments: zorvaned, then zorvane-chainfixture, which finds the nonces."""

import os
import re
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import address_script, push
from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon
from test_framework.fixture_blocks import coinbase, fixture_blocks, fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.governance_messages import (MSG_GOVERNANCE_OBJECT, MSG_GOVERNANCE_OBJECT_VOTE,
                                                 governance_object, inv, vote)
from test_framework.masternode_peers import tx_in
from test_framework.message_signing import key_from_secret_hex
from test_framework.messages import compact_size, read_reject, var_bytes
from test_framework.mining import TemplateMiner, txid
from test_framework.p2p_peer import handshake, read_until
from test_framework.raw_peer import PeerClosed, RawPeer
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.signing import spend_key_hash_outputs
from test_framework.util import loopback, wait_masternode_sync_finished, wait_until

ZORVANED = None  # set from the command line
CHAIN_TOOL = None
NODE_ARGS = ["-listenonion=0", "-algo=sha256d", "-debug=gobject", "-debug=net"] + FIXTURE_ARGS
COIN = 100000000
FEE = 100000
# A filter without bytes or hash functions: it matches every vote.
EMPTY_FILTER = compact_size(0) + struct.pack("<IIB", 0, 0, 0)


def read_inventory(frames):
    items = []
    for frame in frames:
        if frame.command == "inv":
            count, pos = frame.payload[0], 1
            items += [(struct.unpack_from("<I", frame.payload, pos + 36 * i)[0],
                       frame.payload[pos + 36 * i + 4:pos + 36 * i + 36]) for i in range(count)]
    return items


class GovernanceObjectsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.a = Daemon(ZORVANED, extra_args=NODE_ARGS)
        cls.b = Daemon(ZORVANED, extra_args=NODE_ARGS)
        cls.miner = TemplateMiner(CHAIN_TOOL)
        try:
            cls.a.start()
            cls.a.wait_for_blocks(FIXTURE_HEIGHT)
            cls.b.start(["-connect=" + loopback(cls.a.port), "-listen=1"])
            cls.b.wait_for_blocks(FIXTURE_HEIGHT)
            wait_masternode_sync_finished((cls.a, cls.b))
            cls.proposal_hash = cls.pay_and_announce_proposal()
        except BaseException:
            stop_nodes((cls.a, cls.b))
            raise

    @classmethod
    def tearDownClass(cls):
        stop_nodes((cls.a, cls.b))

    @classmethod
    def pay_and_announce_proposal(cls):
        key = fixture_key()
        signer = key_from_secret_hex(key["secret"])
        blocks = fixture_blocks()
        spent = []
        for height in (20, 21, 22):
            cb_txid, outputs = coinbase(blocks[height])
            spent.append((cb_txid, 0, outputs[0][1]))
        data = [["proposal", {"name": "governance-test", "type": 1}]]
        _, digest = governance_object(data, cls.miner.tip_time)  # the hash does not cover the collateral
        collateral = spend_key_hash_outputs(signer, spent, [(5 * COIN, b"\x6a" + push(digest)),
                                                            (COIN - FEE, address_script(key["address"]))])
        wire, digest = governance_object(data, cls.miner.tip_time, bytes.fromhex(txid(collateral))[::-1])
        cls.miner.mine(cls.a, clocks=[cls.b], transactions=[collateral])
        for _ in range(5):
            cls.miner.mine(cls.a, clocks=[cls.b])
        cls.b.wait_for_blocks(FIXTURE_HEIGHT + 6)

        with RawPeer(cls.a.port, NETWORK_MAGIC["regtest"]) as peer:
            handshake(peer)
            peer.send_frame("inv", inv(MSG_GOVERNANCE_OBJECT, digest))
            getdata = read_until(peer, "getdata", timeout=30)[-1].payload
            if getdata != inv(MSG_GOVERNANCE_OBJECT, digest):
                raise AssertionError("A asked for %r" % getdata)
            peer.send_frame("govobj", wire)
            text = digest[::-1].hex()
            for node in (cls.a, cls.b):
                if not wait_until(lambda: "AddGovernanceObject -- %s new" % text in node.log(), timeout=60):
                    raise AssertionError("the proposal never reached a node: %s" % node.log()[-3000:])
        return digest

    def connect(self, node):
        peer = RawPeer(node.port, NETWORK_MAGIC["regtest"])
        self.addCleanup(peer.close)
        handshake(peer)
        return peer

    def score(self, node, peer):
        addr = loopback(peer.sock.getsockname()[1])
        self.assertTrue(wait_until(lambda: any(p["addr"] == addr for p in node.peers())))
        return node.peer(lambda p: p["addr"] == addr)["banscore"]

    def wait_for_log(self, node, pattern, timeout=30):
        found = re.compile(pattern)
        self.assertTrue(wait_until(lambda: found.search(node.log()), timeout), node.log()[-3000:])

    def test_a_full_sync_of_b_and_its_repetition(self):
        peer = self.connect(self.b)
        peer.send_frame("govsync", b"\x00" * 32 + EMPTY_FILTER)
        frames, counts = [], []
        deadline = time.monotonic() + 30
        while (len(counts) < 2 or (MSG_GOVERNANCE_OBJECT, self.proposal_hash) not in read_inventory(frames)) \
                and time.monotonic() < deadline:
            frame = peer.read_frame(timeout=max(0.01, deadline - time.monotonic()))
            frames.append(frame)
            if frame.command == "ssc":
                counts.append(struct.unpack("<ii", frame.payload))
        self.assertEqual(counts, [(10, 1), (11, 0)])
        self.assertIn((MSG_GOVERNANCE_OBJECT, self.proposal_hash), read_inventory(frames))
        self.assertEqual(self.score(self.b, peer), 0)
        peer.send_frame("govsync", b"\x00" * 32 + EMPTY_FILTER)
        self.wait_for_log(self.b, r"peer already asked me for the list")
        self.assertEqual(self.score(self.b, peer), 20)

    def test_a_vote_of_an_unknown_masternode_waits_for_it(self):
        peer = self.connect(self.a)
        outpoint_hash = os.urandom(32)
        wire, digest = vote(tx_in(outpoint_hash, 0), self.proposal_hash, 1, 1, self.miner.tip_time)
        peer.send_frame("inv", inv(MSG_GOVERNANCE_OBJECT_VOTE, digest))
        self.assertEqual(read_until(peer, "getdata", timeout=30)[-1].payload, inv(MSG_GOVERNANCE_OBJECT_VOTE, digest))
        peer.send_frame("govobjvote", wire)
        self.assertEqual(read_until(peer, "nxeg", timeout=30)[-1].payload, tx_in(outpoint_hash, 0))
        self.wait_for_log(self.a, r"CGovernanceObject::ProcessVote -- Masternode index not found")
        self.assertEqual(self.score(self.a, peer), 0)
        time.sleep(1)
        self.assertNotIn(digest[::-1].hex(), self.b.log())

    def test_a_trigger_of_an_unknown_masternode_costs_20(self):
        peer = self.connect(self.a)
        data = [["trigger", {"event_block_height": 1500, "payment_addresses": fixture_key()["address"],
                             "payment_amounts": "1", "type": 2}]]
        wire, digest = governance_object(data, self.miner.tip_time, vin=tx_in(os.urandom(32), 0))
        peer.send_frame("inv", inv(MSG_GOVERNANCE_OBJECT, digest))
        read_until(peer, "getdata", timeout=30)
        peer.send_frame("govobj", wire)
        self.wait_for_log(self.a, r"Governance object is invalid - Failed to find Masternode UTXO")
        self.assertEqual(self.score(self.a, peer), 20)

    def test_an_unrequested_object_is_dropped_for_free(self):
        peer = self.connect(self.a)
        data = [["proposal", {"name": "unasked", "type": 1}]]
        wire, digest = governance_object(data, self.miner.tip_time)
        peer.send_frame("govobj", wire)
        self.wait_for_log(self.a, r"Received unrequested object: %s" % digest[::-1].hex())
        self.assertEqual(self.score(self.a, peer), 0)

    def test_a_cut_vote_leaves_the_node_running(self):
        peer = self.connect(self.a)
        peer.send_frame("govobjvote", os.urandom(30))
        command, _, reason = read_reject(read_until(peer, "reject")[-1].payload)
        self.assertEqual((command, reason), ("govobjvote", "error parsing message"))
        self.assertEqual(self.a.rpc("getinfo")["blocks"], FIXTURE_HEIGHT + 6)

    def test_governance_rpc_without_masternodes(self):
        self.assertEqual(self.a.rpc("getgovernanceinfo"), {
            "governanceminquorum": 1, "masternodewatchdogmaxseconds": 7200, "proposalfee": 5.0,
            "superblockcycle": 10, "lastsuperblock": 0, "nextsuperblock": 1500, "maxgovobjdatasize": 16384})
        self.assertEqual(rpc_error(self.a, "getgovernanceinfo", 1)[0], -1)
        self.assertEqual(self.a.rpc("getsuperblockbudget", 1500), "0.00")  # superblocks are off
        self.assertEqual(rpc_error(self.a, "getsuperblockbudget", -1), (-8, "Block height out of range"))
        outpoint = os.urandom(32)[::-1].hex()
        args = [outpoint, 0, self.proposal_hash[::-1].hex(), "funding", "yes", self.miner.tip_time, "AAAA"]
        self.assertEqual(rpc_error(self.a, "voteraw", *args),
                         (-32603, "Failure to find masternode in list : %s-0" % outpoint))
        self.assertEqual(rpc_error(self.a, "voteraw", *(args[:4] + ["YES"] + args[5:]))[0], -8)
        self.assertEqual(rpc_error(self.a, "voteraw", *(args[:6] + ["A"])), (-5, "Malformed base64 encoding"))

    def test_an_oversized_filter_bans(self):
        peer = self.connect(self.a)
        addr = loopback(peer.sock.getsockname()[1])
        peer.send_frame("govsync", self.proposal_hash + var_bytes(b"\x00" * 36001) + struct.pack("<IIB", 1, 0, 0))
        self.wait_for_log(self.a, r"Misbehaving: %s \(0 -> 100\)" % re.escape(addr))
        with self.assertRaises((PeerClosed, ConnectionError, TimeoutError)):
            while True:
                if peer.read_frame(timeout=30).command == "ssc":
                    self.fail("an oversized filter was answered")


class GovernanceFileTest(unittest.TestCase):
    def test_an_empty_store_is_written_at_sigterm_and_skipped_at_start(self):
        with Daemon(ZORVANED, extra_args=["-listenonion=0"]) as node:  # started on entry
            self.assertEqual(node.stop(), 0, node.stderr)
            with open(os.path.join(node.chaindir, "governance.dat"), "rb") as f:
                data = f.read()
            self.assertEqual(len(data), 149)  # envelope 25 + content 92 + checksum 32
            self.assertEqual(data[:21], b"\x14magicGovernanceCache")
            node.start()
            self.assertIn("Masternode cache is empty, skipping payments and governance cache...", node.log())
            self.assertNotIn("Loading governance cache...", node.log())


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    CHAIN_TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
