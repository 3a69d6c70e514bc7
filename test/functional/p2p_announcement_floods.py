#!/usr/bin/env python3
"""What twenty peers flooding a zorvaned node (on the regtest chain fixture) with announcements cost the others:
while each sends four "inv" of 50,000 entries, an honest peer's pings are answered within a second, the median
well under 100 ms; and twenty such peers announcing new transactions, governance objects and votes make the node
hold under 100 MB in all while they stay, and less than 40 MB above what it held before once they have left,
while an honest peer's announcement is still asked for. Argument: zorvaned."""

import os
import statistics
import struct
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.flooding_peer import INV_ITEMS, FloodingPeer, inv_frames
from test_framework.frames import NETWORK_MAGIC
from test_framework.governance_messages import MSG_GOVERNANCE_OBJECT, MSG_GOVERNANCE_OBJECT_VOTE
from test_framework.messages import inventory, read_inventory
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.util import resident_bytes, wait_masternode_sync_finished, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
MSG_TX = 1
MSG_BLOCK = 2
FLOODERS = 20
MESSAGES = 4
# Taken whole, each of these messages held every other peer up for 0.1-0.2 s: the pings of a peer waiting behind
# twenty flooders took seconds. Taken a slice at a time between the others' messages, they wait milliseconds.
PING_MAX = 1.0  # seconds
PING_MEDIAN = 0.1  # seconds
# What the flooders' announcements may make the node hold, over what it held before they came: per peer they held
# 12-18 MB, and nothing bounded them in all.
HELD_WHILE_THERE = 100 * 1000 * 1000
HELD_AFTER = 40 * 1000 * 1000
# What handled messages and peers that left took goes back to the system within a second or so.
SETTLE_FOR = 3  # seconds
LEFT_FOR = 10  # seconds
# Generous: the flooders' requests wait in the node's queues before the honest peer's.
ASKED_WITHIN = 60  # seconds


class HonestPinger:
    """A peer that pings the node over and over, one ping at a time, and keeps each round trip."""

    def __init__(self, port):
        self.peer = RawPeer(port, MAGIC, timeout=60)
        handshake(self.peer)
        self.round_trips = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        nonce = 0
        while not self.stop.is_set():
            nonce += 1
            started = time.monotonic()
            self.peer.send_frame("ping", struct.pack("<Q", nonce))
            while True:
                frame = self.peer.read_frame(timeout=120)
                if frame.command == "pong" and struct.unpack("<Q", frame.payload[:8])[0] == nonce:
                    break
            self.round_trips.append(time.monotonic() - started)
            time.sleep(0.02)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(180)


class AnnouncementFloodTest(DaemonTestCase):
    node_args = ["-listenonion=0"] + FIXTURE_ARGS

    def setUp(self):
        super().setUp()
        self.node = self.start_node(height=FIXTURE_HEIGHT)

    def flooders(self, count):
        peers = [FloodingPeer(self.node.port, MAGIC) for _ in range(count)]
        self.addCleanup(lambda: [peer.close() for peer in peers])
        return peers

    def flood(self, peers, frames_of):
        """Each peer sends its frames, all at once; returns once the node has handled every one."""
        senders = [threading.Thread(target=lambda p=p, f=frames_of(): [p.send(frame) for frame in f])
                   for p in peers]
        for sender in senders:
            sender.start()
        for sender in senders:
            sender.join(300)
        for peer in peers:
            self.assertTrue(peer.handled(300))

    def test_an_honest_peers_pings_stay_quick_while_twenty_peers_flood(self):
        # New transactions, each asked for until the flooder holds its share, between blocks the node has, each of
        # which it handles in full whatever the flooder holds.
        known = [(MSG_BLOCK, bytes.fromhex(self.node.rpc("getblockhash", height))[::-1])
                 for height in range(FIXTURE_HEIGHT + 1)]
        peers = self.flooders(FLOODERS)
        pinger = HonestPinger(self.node.port)
        self.addCleanup(pinger.peer.close)
        with pinger:
            self.flood(peers, lambda: inv_frames(MAGIC, MESSAGES * INV_ITEMS, (MSG_TX,), known))
        trips = pinger.round_trips
        sys.stderr.write("%d pings during the flood: median %.1f ms, longest %.1f ms\n" %
                         (len(trips), 1000 * statistics.median(trips), 1000 * max(trips)))
        self.assertGreater(len(trips), 5)
        self.assertLess(max(trips), PING_MAX)
        self.assertLess(statistics.median(trips), PING_MEDIAN)

    def test_twenty_flooders_hold_little_in_all_and_give_it_back(self):
        node = self.node
        wait_masternode_sync_finished([node])
        kinds = (MSG_TX, MSG_GOVERNANCE_OBJECT, MSG_GOVERNANCE_OBJECT_VOTE)
        # What a first connection allocates for good is counted before.
        warm_up = self.flooders(1)
        self.flood(warm_up, lambda: inv_frames(MAGIC, 2 * INV_ITEMS, kinds))
        warm_up[0].close()
        self.assertTrue(wait_until(lambda: node.peers() == [], 60), node.peers())
        time.sleep(SETTLE_FOR)
        pid = node.process.pid
        before = resident_bytes(pid)

        peers = self.flooders(FLOODERS)
        self.flood(peers, lambda: inv_frames(MAGIC, MESSAGES * INV_ITEMS, kinds))
        time.sleep(SETTLE_FOR)
        held = resident_bytes(pid) - before
        for peer in peers:
            self.assertTrue(peer.wait(lambda: peer.requested > 0, ASKED_WITHIN))
        # An honest announcement is still asked for.
        honest = RawPeer(node.port, MAGIC, timeout=ASKED_WITHIN)
        self.addCleanup(honest.close)
        handshake(honest)
        item = (MSG_TX, os.urandom(32))
        honest.send_frame("inv", inventory([item]))
        deadline = time.monotonic() + ASKED_WITHIN
        while True:
            frame = honest.read_frame(timeout=max(0.01, deadline - time.monotonic()))
            if frame.command == "getdata" and item in read_inventory(frame.payload):
                break
        honest.close()

        for peer in peers:
            peer.close()
        self.assertTrue(wait_until(lambda: node.peers() == [], 60), len(node.peers()))
        time.sleep(LEFT_FOR)
        after = resident_bytes(pid) - before
        sys.stderr.write("resident memory with %d flooders: %+.1f MB, %d s after they left: %+.1f MB\n" %
                         (FLOODERS, held / 1e6, LEFT_FOR, after / 1e6))
        self.assertLess(held, HELD_WHILE_THERE)
        self.assertLess(after, HELD_AFTER)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
