#!/usr/bin/env python3
"""What announcements cost a zorvaned node holding the regtest chain fixture, from raw peers: a peer that
announces a transaction and never delivers it, answering "notfound" or nothing, holds it for seconds, not
minutes; "mempool" asked again announces only what the peer does not know yet; and the "inv" of peers whose
request maps are full, or hold their share of what all peers' maps may hold, is dropped without work per
entry, so that a new peer's handshake stays quick while they flood. Arguments: zorvaned and zorvane-tx (which
signs the transactions)."""

import hashlib
import os
import re
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.fixture_blocks import fixture_blocks, spend_coinbase
from test_framework.flooding_peer import FloodingPeer
from test_framework.frames import NETWORK_MAGIC, encode_frame
from test_framework.messages import inventory, read_inventory
from test_framework.p2p_peer import handled, handshake
from test_framework.raw_peer import RawPeer
from test_framework.util import wait_until

ZORVANE_TX = None  # set from the command line

MAGIC = NETWORK_MAGIC["regtest"]
MSG_TX = 1
# Generous bounds: a request that is not answered moves on to the next announcer after a few seconds, one
# answered with "notfound" at once.
ASKED_WITHIN = 30  # seconds
IN_POOL_WITHIN = 30  # seconds
# The most entries of one "inv", and what fills a peer's request map: more than this many pending requests.
INV_ITEMS = 50000
PENDING_CAP = 100000
FLOOD_PEERS = 24
# Past-cap messages each flooding peer sends before the entries of the log are counted.
COUNTED_MESSAGES = 2
# Seconds, for the flood below: handling each of its entries would hold the handshake about 15 seconds;
# dropped, the flood holds it well under one.
HANDSHAKE_WITHIN = 5


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def random_items(count):
    """Transaction items no node has: random hashes."""
    data = os.urandom(32 * count)
    return [(MSG_TX, data[32 * i:32 * i + 32]) for i in range(count)]


def asked_for(frames, item):
    return any(f.command == "getdata" and item in read_inventory(f.payload) for f in frames)


def wait_for_getdata(peer, item, timeout):
    """Reads until the node asks the peer for the item; TimeoutError when it does not within timeout."""
    deadline = time.monotonic() + timeout
    while not asked_for([peer.read_frame(timeout=max(0.01, deadline - time.monotonic()))], item):
        pass


class AnnouncementCostTest(DaemonTestCase):
    node_args = ["-listenonion=0"] + FIXTURE_ARGS

    def setUp(self):
        super().setUp()
        self.node = self.start_node(height=FIXTURE_HEIGHT)
        self.blocks = fixture_blocks()

    def connect(self):
        peer = RawPeer(self.node.port, MAGIC)
        self.addCleanup(peer.close)
        handshake(peer)
        return peer

    def in_pool(self, txid):
        return txid in self.node.rpc("getrawmempool")

    def test_announcers_that_do_not_deliver_hold_a_transaction_seconds(self):
        tx, txid = spend_coinbase(self.blocks[1], ZORVANE_TX)
        item = (MSG_TX, sha256d(tx))
        refuser, silent, honest = self.connect(), self.connect(), self.connect()

        refuser.send_frame("inv", inventory([item]))
        wait_for_getdata(refuser, item, ASKED_WITHIN)
        refuser.send_frame("notfound", inventory([item]))
        # The "notfound" ends the request at once: the next announcer is asked now, not two minutes on.
        silent.send_frame("inv", inventory([item]))
        wait_for_getdata(silent, item, ASKED_WITHIN)
        # It never answers; the honest announcer's turn comes a few seconds later.
        honest.send_frame("inv", inventory([item]))
        wait_for_getdata(honest, item, IN_POOL_WITHIN)
        honest.send_frame("tx", tx)
        self.assertTrue(wait_until(lambda: self.in_pool(txid), IN_POOL_WITHIN), self.node.log()[-3000:])
        # Asked once each, and never again.
        self.assertFalse(asked_for(handled(refuser), item))
        self.assertFalse(asked_for(handled(silent), item))

    def test_mempool_asked_again_announces_only_what_the_peer_does_not_know(self):
        spends = [spend_coinbase(self.blocks[height], ZORVANE_TX) for height in (1, 2, 3, 4)]
        for raw, _ in spends[:3]:
            self.node.rpc("sendrawtransaction", raw.hex())
        # Connected after they were relayed: only "mempool" tells this peer of them.
        peer = self.connect()
        announced = []

        def take(frames):
            for frame in frames:
                if frame.command == "inv":
                    announced.extend(h[::-1].hex() for t, h in read_inventory(frame.payload) if t == MSG_TX)

        for _ in range(3):
            peer.send_frame("mempool")
            take(handled(peer))
        self.assertEqual(sorted(announced), sorted(txid for _, txid in spends[:3]))

        # A new transaction reaches the peer by relay, and the next answer leaves it out too.
        raw, txid = spends[3]
        self.node.rpc("sendrawtransaction", raw.hex())
        deadline = time.monotonic() + 60
        while txid not in announced:
            take([peer.read_frame(timeout=max(0.01, deadline - time.monotonic()))])
        peer.send_frame("mempool")
        take(handled(peer))
        self.assertEqual(sorted(announced), sorted(txid for _, txid in spends))

    def test_peers_past_their_request_caps_leave_a_new_handshake_quick(self):
        flooders = []
        self.addCleanup(lambda: [f.close() for f in flooders])
        for _ in range(FLOOD_PEERS):
            flooder = FloodingPeer(self.node.port, MAGIC)
            flooders.append(flooder)
            # New items past the request caps (a peer's own, and its share of what all peers may hold together):
            # each is asked for up to them, and never delivered.
            items = random_items(PENDING_CAP + 1)
            for start in range(0, len(items), INV_ITEMS):
                flooder.send(encode_frame(MAGIC, "inv", inventory(items[start:start + INV_ITEMS])))
        for flooder in flooders:
            self.assertTrue(flooder.handled(300))
            self.assertTrue(flooder.wait(lambda: flooder.requested > 0, 300))

        # From now on every entry the node handles would be a line of the log.
        self.node.rpc("debug", "net")
        log_start = len(self.node.log())
        past_cap = encode_frame(MAGIC, "inv", inventory(random_items(INV_ITEMS)))
        for flooder in flooders:
            for _ in range(COUNTED_MESSAGES):
                flooder.send(past_cap)
        for flooder in flooders:
            self.assertTrue(flooder.handled(300))
        counted = self.node.log()[log_start:]
        self.assertEqual(counted.count("got inv: "), 0, counted[-3000:])
        dropped = re.findall(r"inv: (\d+) announcements dropped, the request map is full", counted)
        self.assertEqual(dropped, [str(INV_ITEMS)] * (FLOOD_PEERS * COUNTED_MESSAGES))

        # While they go on flooding, a new peer's handshake is not held up behind their entries.
        stop = threading.Event()

        def flood(flooder):
            try:
                while not stop.is_set():
                    flooder.send(past_cap)
            except OSError:
                pass

        senders = [threading.Thread(target=flood, args=(f,), daemon=True) for f in flooders]
        for sender in senders:
            sender.start()
        try:
            floods_started = [f.sent + 2 for f in flooders]
            self.assertTrue(wait_until(lambda: all(f.sent >= n for f, n in zip(flooders, floods_started)), 120))
            started = time.monotonic()
            newcomer = RawPeer(self.node.port, MAGIC, timeout=120)
            self.addCleanup(newcomer.close)
            handshake(newcomer)
            elapsed = time.monotonic() - started
        finally:
            stop.set()
            for flooder in flooders:
                flooder.close()
            for sender in senders:
                sender.join(30)
        self.assertLess(elapsed, HANDSHAKE_WITHIN)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    ZORVANE_TX = os.path.abspath(sys.argv.pop(1))
    unittest.main()
