#!/usr/bin/env python3
"""The version handshake and the intake of messages on zorvaned nodes holding the regtest chain fixture: two
nodes over loopback and a node that dials itself; then a raw peer breaking each rule of the intake, with
the node's view of the peer read after each."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.frames import NETWORK_MAGIC, encode_frame, encode_header
from test_framework.messages import NODE_NETWORK, read_reject, version_payload
from test_framework.p2p_peer import handshake, read_reject_frame, silent, without_routine
from test_framework.raw_peer import RawPeer
from test_framework.util import loopback, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
NODE_ARGS = ["-debug=net", "-listenonion=0"] + FIXTURE_ARGS


class HandshakeTest(DaemonTestCase):
    node_args = NODE_ARGS

    def test_two_nodes_complete_the_handshake_after_a_self_connection(self):
        a = self.start_node(height=FIXTURE_HEIGHT)
        b = self.start_node(height=FIXTURE_HEIGHT)

        # A node that dials itself recognises its own nonce and drops the connection.
        a.rpc("addnode", loopback(a.port), "onetry")
        self.assertTrue(wait_until(lambda: "connected to self at 127.0.0.1:" in a.log()), a.log())
        self.assertTrue(wait_until(lambda: a.peers() == []), a.peers())

        b.rpc("addnode", loopback(a.port), "onetry")
        self.assertTrue(wait_until(lambda: [p["version"] for p in a.peers() + b.peers()] == [70208, 70208]))
        self.assertTrue(wait_until(lambda: "received: sendheaders" in a.log() + b.log()))
        outbound, inbound = b.peer(), a.peer()
        self.assertFalse(outbound["inbound"])
        self.assertTrue(inbound["inbound"])
        for peer in (outbound, inbound):
            self.assertEqual(peer["version"], 70208)
            self.assertEqual(peer["startingheight"], 150)
            self.assertEqual(peer["subver"], "/QVXO:5.2.2/")
            self.assertEqual(peer["banscore"], 0)
        for node in (a, b):
            self.assertTrue(wait_until(lambda: "received: sendheaders" in node.log()), node.log())
            for command in ("version", "verack"):
                self.assertIn("received: %s (" % command, node.log())
        # Only the side that dialled asks for addresses.
        self.assertIn("received: getaddr", a.log())
        self.assertNotIn("received: getaddr", b.log())


class RawPeerIntakeTest(DaemonTestCase):
    node_args = NODE_ARGS

    def setUp(self):
        super().setUp()
        # Without bloom service, so that bloom commands are refused.
        self.node = self.start_node("-peerbloomfilters=0", height=FIXTURE_HEIGHT)

    def connect(self):
        peer = RawPeer(self.node.port, MAGIC)
        self.addCleanup(peer.close)
        return peer

    def stats(self, peer):
        """The node's view of the raw peer, once it has accepted the connection."""
        addr = loopback(peer.sock.getsockname()[1])
        self.assertTrue(wait_until(lambda: any(p["addr"] == addr for p in self.node.peers())))
        return self.node.peer(lambda p: p["addr"] == addr)

    def wait_for_stats(self, peer, key, value):
        self.assertTrue(wait_until(lambda: self.stats(peer)[key] == value), self.stats(peer))

    def test_nothing_counts_before_version_but_version_is_still_taken(self):
        peer = self.connect()
        peer.send_frame("ping", struct.pack("<Q", 1))
        self.wait_for_stats(peer, "banscore", 1)
        self.assertEqual(self.stats(peer)["version"], 0)
        frames = handshake(peer)
        self.assertEqual([f.command for f in frames], ["version", "verack", "sendheaders"])
        self.assertEqual(self.stats(peer)["version"], 70208)
        self.assertEqual(self.stats(peer)["banscore"], 1)
        # The node offers no bloom service here.
        services = struct.unpack_from("<Q", frames[0].payload, 4)[0]
        self.assertEqual(services, NODE_NETWORK)

    def test_a_version_of_four_fields_takes_the_defaults(self):
        peer = self.connect()
        handshake(peer, version_payload(fields=4))
        stats = self.stats(peer)
        self.assertEqual((stats["version"], stats["subver"], stats["startingheight"], stats["relaytxes"]),
                         (70208, "", -1, True))

    def test_a_user_agent_of_257_bytes_is_malformed(self):
        peer = self.connect()
        peer.send_frame("version", version_payload(user_agent="a" * 257))
        self.assertEqual(read_reject_frame(peer), ("version", 0x01, "error parsing message"))
        stats = self.stats(peer)
        self.assertEqual((stats["version"], stats["banscore"]), (0, 0))
        self.assertTrue(silent(peer))

    def test_an_obsolete_version_is_refused_and_dropped(self):
        peer = self.connect()
        peer.send_frame("version", version_payload(version=70207))
        frames = peer.read_until_closed()
        self.assertEqual([f.command for f in frames], ["reject"])
        self.assertEqual(read_reject(frames[0].payload), ("version", 0x11, "Version must be 70208 or greater"))

    def test_a_second_version_is_a_duplicate(self):
        peer = self.connect()
        handshake(peer)
        peer.send_frame("version", version_payload())
        self.assertEqual(read_reject_frame(peer), ("version", 0x12, "Duplicate version message"))
        # The reject may be on the wire before the penalty is counted.
        self.wait_for_stats(peer, "banscore", 1)

    def test_wrong_start_bytes_drop_the_peer(self):
        peer = self.connect()
        handshake(peer)
        peer.send_raw(encode_frame(NETWORK_MAGIC["main"], "ping", struct.pack("<Q", 1)))
        self.assertEqual(without_routine(peer.read_until_closed()), [])
        self.assertTrue(wait_until(lambda: "PROCESSMESSAGE: INVALID MESSAGESTART ping" in self.node.log()))

    def test_a_bad_checksum_is_skipped_and_a_short_payload_rejected_without_penalty(self):
        peer = self.connect()
        handshake(peer)
        peer.send_raw(encode_header(MAGIC, "headers", 1, b"\0\0\0\0") + b"\x01")
        self.assertTrue(silent(peer))
        self.assertTrue(wait_until(lambda: "ProcessMessages(headers, 1 bytes): CHECKSUM ERROR" in self.node.log()))
        peer.send_frame("headers", b"\x01")  # one header announced, none there
        self.assertEqual(read_reject_frame(peer), ("headers", 0x01, "error parsing message"))
        self.assertTrue(wait_until(
            lambda: "normally caused by a message being shorter than its stated length" in self.node.log()))
        self.assertEqual(self.stats(peer)["banscore"], 0)
        self.assertTrue(silent(peer))

    def test_bloom_commands_without_bloom_service_cost_100_points(self):
        peer = self.connect()
        handshake(peer)
        addr = loopback(peer.sock.getsockname()[1])
        peer.send_frame("filterload", b"\x00" * 10)
        # The score goes to 100 at once; the peer, being local, is then dropped rather than banned, so its
        # score shows in the log rather than in the node's (soon gone) view of the peer.
        self.assertTrue(wait_until(
            lambda: "Misbehaving: %s (0 -> 100) BAN THRESHOLD EXCEEDED\n" % addr in self.node.log(), 30),
            self.node.log()[-3000:])
        self.assertEqual(without_routine(peer.read_until_closed(timeout=30)), [])

    def test_an_unknown_command_is_only_logged(self):
        peer = self.connect()
        handshake(peer)
        peer.send_frame("nosuchcmd", b"\x01\x02")
        peer_id = self.stats(peer)["id"]
        self.assertTrue(wait_until(
            lambda: 'Unknown command "nosuchcmd" from peer=%d' % peer_id in self.node.log()))
        self.assertTrue(silent(peer))
        self.assertEqual(self.stats(peer)["banscore"], 0)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
