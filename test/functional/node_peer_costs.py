#!/usr/bin/env python3
"""What peers cost a zorvaned node that runs without -debug: a peer that connects, sends its version and
closes, over and over, adds next to nothing to debug.log; connections that never send a byte take little
memory each. Argument: zorvaned."""

import os
import socket
import statistics
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import DaemonTestCase
from test_framework.frames import NETWORK_MAGIC, encode_frame
from test_framework.messages import version_payload
from test_framework.p2p_peer import read_until
from test_framework.raw_peer import RawPeer
from test_framework.util import resident_bytes, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
NODE_ARGS = ["-listenonion=0"]
CYCLES = 3000
LOG_GROWTH_LIMIT = 30000  # bytes
IDLE_PEERS = 100
ROUNDS = 3
RSS_GROWTH_LIMIT = 20 * 1024 * 1024  # bytes, for all the idle peers together
# Peers that send pings and never read the pongs, each against a receive bound of RECEIVE_KB kB: their
# queued messages may hold about that much memory each (twice it, with room for the allocator), and it is
# given back once they are gone.
FLOOD_PEERS = 20
RECEIVE_KB = 2000
FLOOD_CHUNK = encode_frame(MAGIC, "ping", b"\x00" * 8) * 2048


class PeerCostTest(DaemonTestCase):
    node_args = NODE_ARGS

    def test_connect_version_close_cycles_barely_grow_the_log(self):
        node = self.start_node()
        before = os.path.getsize(node.log_path)
        for _ in range(CYCLES):
            peer = RawPeer(node.port, MAGIC)
            peer.send_frame("version", version_payload())
            read_until(peer, "verack")  # the node has taken the version
            peer.close()
        self.assertTrue(wait_until(lambda: node.peers() == [], 60), node.peers())
        grown = os.path.getsize(node.log_path) - before
        self.assertLess(grown, LOG_GROWTH_LIMIT, node.log()[-3000:])
        # The lines themselves are still there, a few of them.
        for text in ("receive version message: ", "ThreadSocketHandler -- removing node: "):
            self.assertIn(text, node.log())

    def test_idle_inbound_connections_take_little_memory(self):
        growth = []
        for _ in range(ROUNDS):
            node = self.start_node()
            pid = node.process.pid
            before = resident_bytes(pid)
            sockets = [socket.create_connection(("127.0.0.1", node.port), timeout=10) for _ in range(IDLE_PEERS)]
            try:
                self.assertTrue(wait_until(lambda: len(node.peers()) == IDLE_PEERS, 30), len(node.peers()))
                growth.append(resident_bytes(pid) - before)
            finally:
                for s in sockets:
                    s.close()
            node.stop()
        self.assertLess(statistics.median(growth), RSS_GROWTH_LIMIT, growth)

    def test_peers_that_send_and_never_read_hold_their_bound_and_give_it_back(self):
        node = self.start_node("-maxreceivebuffer=%d" % RECEIVE_KB, "-maxsendbuffer=100")
        pid = node.process.pid
        before = resident_bytes(pid)
        peers = []
        try:
            for _ in range(FLOOD_PEERS):
                peer = RawPeer(node.port, MAGIC)
                peer.send_frame("version", version_payload())
                read_until(peer, "verack")
                peers.append(peer)
            for peer in peers:
                # Until the node stops reading: its queue is at the bound and the kernel's buffers are full.
                peer.sock.settimeout(1)
                try:
                    while True:
                        peer.sock.sendall(FLOOD_CHUNK)
                except (socket.timeout, OSError):
                    pass
            held = resident_bytes(pid) - before
            self.assertLess(held, FLOOD_PEERS * 2 * RECEIVE_KB * 1000,
                            "%.1f MB for %d peers" % (held / 1e6, FLOOD_PEERS))
        finally:
            for peer in peers:
                peer.sock.close()
        self.assertTrue(wait_until(lambda: node.peers() == [], 60), node.peers())
        # The release comes at most a second after the last peer was deleted.
        self.assertTrue(wait_until(lambda: resident_bytes(pid) - before < RSS_GROWTH_LIMIT, 30),
                        "%.1f MB still held" % ((resident_bytes(pid) - before) / 1e6))


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
