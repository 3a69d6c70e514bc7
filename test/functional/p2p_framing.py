#!/usr/bin/env python3
"""The connection manager on the wire: raw peers exchange frames with the test harness, and every
byte it sends is read back with the frame codec."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.frames import (FrameDecoder, FrameError, HEADER_SIZE, MAX_PAYLOAD, NETWORK_MAGIC, checksum,
                                   encode_frame, encode_header)
from test_framework.raw_peer import PeerClosed, RawPeer
from test_framework.test_node import TestNode
from test_framework.util import wait_until

HARNESS = None  # set from the command line
MAGIC = NETWORK_MAGIC["regtest"]
NONCE = struct.pack("<Q", 0x0102030405060708)


class FrameCodecTest(unittest.TestCase):
    def test_known_frame(self):
        frame = encode_frame(MAGIC, "verack")
        self.assertEqual(frame.hex(), "fab3b2db" + "76657261636b000000000000" + "00000000" + "5df6e0e2")

    def test_decoder_cuts_frames_and_checks_every_rule(self):
        decoder = FrameDecoder(MAGIC)
        stream = encode_frame(MAGIC, "ping", NONCE) + encode_frame(MAGIC, "tx", b"\x01" * 300)
        for i in range(0, len(stream), 7):  # in small pieces
            decoder.feed(stream[i:i + 7])
        frames = list(decoder.frames())
        self.assertEqual([(f.command, f.payload) for f in frames], [("ping", NONCE), ("tx", b"\x01" * 300)])
        self.assertEqual(decoder.pending(), 0)

        bad = {
            "start bytes": encode_frame(NETWORK_MAGIC["main"], "ping", NONCE),
            "checksum": encode_header(MAGIC, "ping", 8, b"\0\0\0\0") + NONCE,
            "command": encode_header(MAGIC, "pi\x01g", 0, checksum(b"")),
            "padding": b"".join([MAGIC, b"ping\0x" + b"\0" * 6, struct.pack("<I", 0), checksum(b"")]),
            "length": encode_header(MAGIC, "block", MAX_PAYLOAD + 1, b"\0\0\0\0"),
        }
        for rule, data in bad.items():
            with self.subTest(rule=rule):
                decoder = FrameDecoder(MAGIC)
                decoder.feed(data)
                with self.assertRaises(FrameError):
                    decoder.next_frame()


class ConnectionManagerTest(unittest.TestCase):
    def setUp(self):
        self.node = TestNode(HARNESS, extra_args=["-debug=net", "-stubpeerlogic"])
        self.node.start()

    def tearDown(self):
        try:
            self.node.stop()
        finally:
            self.node.cleanup()

    def peer(self):
        return RawPeer(self.node.port, MAGIC)

    def test_every_message_is_framed(self):
        with self.peer() as peer:
            sent = [("ping", NONCE), ("hello", b"\xde\xad"), ("block", os.urandom(200000))]
            for command, payload in sent:
                peer.send_frame(command, payload)
            # Three messages in one write, served one per turn in order.
            peer.send_raw(b"".join(encode_frame(MAGIC, "ping", bytes([i]) * 8) for i in range(3)))
            replies = [peer.read_frame() for _ in range(6)]
            self.assertEqual(replies[0], ("pong", NONCE))
            self.assertEqual(replies[1], ("hello", b"\xde\xad"))
            self.assertEqual(replies[2], sent[2])
            self.assertEqual(replies[3:], [("pong", bytes([i]) * 8) for i in range(3)])

            # A bad checksum is skipped; the connection stays.
            peer.send_raw(encode_header(MAGIC, "ping", 8, b"\0\0\0\0") + NONCE)
            peer.send_frame("ping", NONCE)
            self.assertEqual(peer.read_frame(), ("pong", NONCE))

            # Wrong start bytes end the connection; nothing else arrives before it closes.
            peer.send_raw(encode_frame(NETWORK_MAGIC["main"], "ping", NONCE))
            self.assertEqual(peer.read_until_closed(), [])

    def test_a_header_announcing_too_much_ends_the_connection(self):
        with self.peer() as peer:
            peer.send_raw(encode_header(MAGIC, "block", MAX_PAYLOAD + 1, b"\0\0\0\0"))
            self.assertEqual(peer.read_until_closed(), [])
        with self.peer() as peer:  # the node goes on serving
            peer.send_frame("ping", NONCE)
            self.assertEqual(peer.read_frame(), ("pong", NONCE))

    def test_peers_are_served_side_by_side_and_a_stop_closes_them(self):
        peers = [self.peer() for _ in range(4)]
        try:
            for i, peer in enumerate(peers):
                peer.send_frame("ping", struct.pack("<Q", i))
            for i, peer in enumerate(peers):
                self.assertEqual(peer.read_frame(), ("pong", struct.pack("<Q", i)))
            peers[0].close()
            self.assertTrue(wait_until(lambda: "ThreadSocketHandler -- removing node" in self.node.debug_log()))
            self.node.stop()
            for peer in peers[1:]:
                self.assertEqual(peer.read_until_closed(), [])
            with self.assertRaises(PeerClosed):
                peers[1].read_frame(timeout=1)
        finally:
            for peer in peers:
                peer.close()
        log = self.node.debug_log()
        for thread in ("net", "msghand", "opencon", "addcon", "dnsseed", "mnbcon"):
            self.assertIn("%s thread exit" % thread, log)
        self.assertIn("Flushed 0 addresses to peers.dat", log)
        for name in ("peers.dat", "banlist.dat"):
            self.assertTrue(os.path.exists(os.path.join(self.node.datadir, "regtest", name)), name)


if __name__ == "__main__":
    HARNESS = os.path.abspath(sys.argv.pop(1))
    unittest.main()
