#!/usr/bin/env python3
"""Data requests, transactions and the other base messages on a zorvaned node holding the regtest chain
fixture, from raw peers: blocks served one per request in order, "notfound" for what the node lacks,
headers for a locator or a stop hash alone, pings answered, transactions refused with their reject or
kept as orphans, and the penalties for oversized messages, read from the node's view of the peer."""

import hashlib
import os
import re
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import compact_size, inventory, read_compact_size, read_inventory, read_reject, var_bytes
from test_framework.p2p_peer import handshake, read_until, silent, without_routine
from test_framework.raw_peer import RawPeer
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import loopback, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
NODE_ARGS = ["-debug=net", "-debug=mempool", "-listenonion=0"] + FIXTURE_ARGS
LISTING = os.path.join(os.path.dirname(FIXTURE_BLOCKS), "blocks.txt")

MSG_TX = 1
MSG_BLOCK = 2
# A standard output script: pay to a key hash.
P2PKH = b"\x76\xa9\x14" + bytes(range(20)) + b"\x88\xac"


def fixture_hashes():
    """The fixture's block hashes by height, in wire order (byte 0 first)."""
    hashes = []
    with open(LISTING, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            hashes.append(bytes.fromhex(line.split()[1])[::-1])
    return hashes


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def locator(hashes):
    return struct.pack("<i", 70208) + compact_size(len(hashes)) + b"".join(hashes)


def header_hashes(payload):
    """The hashes of the headers of a "headers" payload of headers without a merged-mining proof, each
    followed by a transaction count of 0."""
    count, pos = read_compact_size(payload, 0)
    hashes = []
    for _ in range(count):
        hashes.append(sha256d(payload[pos:pos + 80]))
        assert payload[pos + 80] == 0, "a header with transactions"
        pos += 81
    assert pos == len(payload)
    return hashes


def transaction(inputs, outputs):
    """A version-1 transaction: inputs as (hash, index), outputs as (value, script)."""
    tx = struct.pack("<i", 1) + compact_size(len(inputs))
    for prev_hash, index in inputs:
        tx += prev_hash + struct.pack("<I", index) + var_bytes(b"") + struct.pack("<I", 0xFFFFFFFF)
    tx += compact_size(len(outputs))
    for value, script in outputs:
        tx += struct.pack("<q", value) + var_bytes(script)
    return tx + struct.pack("<I", 0)


class DataRequestTest(DaemonTestCase):
    node_args = NODE_ARGS

    def setUp(self):
        super().setUp()
        self.node = self.start_node(height=FIXTURE_HEIGHT)
        self.hashes = fixture_hashes()

    def connect(self):
        peer = RawPeer(self.node.port, MAGIC)
        self.addCleanup(peer.close)
        handshake(peer)
        return peer

    def stats(self, peer):
        addr = loopback(peer.sock.getsockname()[1])
        self.assertTrue(wait_until(lambda: any(p["addr"] == addr for p in self.node.peers())))
        return self.node.peer(lambda p: p["addr"] == addr)

    def wait_for_score(self, peer, score):
        """Waits until the node logs the peer's score reaching `score`: a local peer at the ban threshold is
        dropped at once, and with it the node's view of its score."""
        reached = re.compile(r"Misbehaving: %s \(\d+ -> %d\)" % (re.escape(loopback(peer.sock.getsockname()[1])), score))
        self.assertTrue(wait_until(lambda: reached.search(self.node.log()), 30), self.node.log()[-3000:])

    def test_blocks_are_served_one_per_request_in_order(self):
        peer = self.connect()
        wanted = [self.hashes[h] for h in (10, 11, 12)]
        peer.send_frame("getdata", inventory([(MSG_BLOCK, h) for h in wanted]))
        served = []
        while len(served) < 3:
            frame = read_until(peer, "block")[-1]
            served.append(sha256d(frame.payload[:80]))
        self.assertEqual(served, wanted)

    def test_what_the_node_lacks_goes_into_one_notfound(self):
        peer = self.connect()
        missing = [(MSG_TX, bytes([n]) * 32) for n in (1, 2)]
        peer.send_frame("getdata", inventory(missing[:1] + [(25, bytes([3]) * 32)] + missing[1:]))
        frames = without_routine(read_until(peer, "notfound"))
        self.assertEqual([f.command for f in frames], ["notfound"])
        self.assertEqual(read_inventory(frames[0].payload), missing)
        self.assertTrue(silent(peer))

    def test_headers_for_a_locator_and_for_a_stop_hash_alone(self):
        peer = self.connect()
        peer.send_frame("getheaders", locator([self.hashes[147]]) + bytes(32))
        self.assertEqual(header_hashes(read_until(peer, "headers")[-1].payload), self.hashes[148:151])
        # Block 50 is merged-mined: its header goes with its merged-mining proof, then a count of 0.
        peer.send_frame("getheaders", locator([]) + self.hashes[50])
        payload = read_until(peer, "headers")[-1].payload
        self.assertEqual(payload[0], 1)
        self.assertEqual(sha256d(payload[1:81]), self.hashes[50])
        self.assertGreater(len(payload), 82)
        self.assertEqual(payload[-1], 0)
        peer.send_frame("getheaders", locator([]) + bytes([7]) * 32)
        self.assertTrue(silent(peer))

    def test_ping_is_answered_with_its_nonce(self):
        peer = self.connect()
        peer.send_frame("ping", struct.pack("<Q", 0x0102030405060708))
        self.assertEqual(read_until(peer, "pong")[-1].payload, struct.pack("<Q", 0x0102030405060708))

    def test_refused_transaction_gets_its_reject_and_an_orphan_waits(self):
        peer = self.connect()
        no_outputs = transaction([(bytes([9]) * 32, 0)], [])
        peer.send_frame("tx", no_outputs)
        frame = read_until(peer, "reject")[-1]
        self.assertEqual(read_reject(frame.payload), ("tx", 0x10, "bad-txns-vout-empty"))
        self.assertEqual(frame.payload[-32:], sha256d(no_outputs))
        self.wait_for_score(peer, 10)

        orphan = transaction([(bytes([9]) * 32, 0)], [(100000, P2PKH)])
        peer.send_frame("tx", orphan)
        self.assertTrue(wait_until(lambda: "stored orphan tx " + sha256d(orphan)[::-1].hex() in self.node.log()),
                        self.node.log())
        self.assertTrue(silent(peer))
        self.assertEqual(self.stats(peer)["banscore"], 10)

    def test_oversized_messages_cost_their_points(self):
        cases = [
            ("addr", compact_size(1001) + bytes(30) * 1001, 20, True),
            ("inv", inventory([(MSG_TX, bytes(32))] * 50001), 20, True),
            ("getdata", inventory([(MSG_TX, bytes(32))] * 50001), 20, True),
            # Oversized filter items are penalised but the message is taken.
            ("filteradd", var_bytes(bytes(521)), 100, False),
            ("filterload", var_bytes(bytes(36001)) + struct.pack("<IIB", 1, 0, 0), 100, False),
        ]
        for command, payload, score, refused in cases:
            with self.subTest(command):
                peer = self.connect()
                peer.send_frame(command, payload)
                self.wait_for_score(peer, score)
                failed = "ProcessMessages(%s, %d bytes) FAILED" % (command, len(payload))
                self.assertEqual(failed in self.node.log(), refused)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
