#!/usr/bin/env python3
"""The masternode list against a hostile raw peer, across zorvane-testnet-node processes. On a network of two
enabled masternodes: unsigned pings of a listed masternode that carry the watchdog flag, dated 1, the lowest
int64 time and 2^62, change nothing while the clocks move (the masternode stays ENABLED everywhere); an
announcement with a bad signature is refused with its score each time its bytes come, also from a new
connection, and its address never reaches the address manager. On a lone node logging no category, its
synchronisation finished: a flood of pings, payment votes and SwiftLock votes naming unknown masternodes from one
peer leaves its memory and its debug.log nearly as they were, while each of them makes the node ask for the entry."""

import os
import re
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.ecdsa import Key
from test_framework.frames import NETWORK_MAGIC, encode_frame
from test_framework.masternode_messages import announcement, lock_vote, payee_script, payment_vote, ping
from test_framework.masternode_network import LIST_CHECK_STEP, EnabledMasternodesTestCase, raw_peer, wait_for
from test_framework.p2p_peer import handled, handshake
from test_framework.raw_peer import RawPeer
from test_framework.util import resident_bytes, wait_masternode_sync_finished

INT64_MIN = -2 ** 63
# Messages of each kind in the flood (pings, payment votes and SwiftLock votes in turn), and what the whole flood
# may add to the node's resident memory and its debug.log.
FLOOD_EACH = 100000
FLOOD_RSS_LIMIT = 10 * 1024 * 1024
FLOOD_LOG_LIMIT = 1024 * 1024
FLOOD_BATCH = 2000


def raw_peer_score(node):
    return next(p["banscore"] for p in node.rpc("getpeerinfo") if p["subver"].startswith("/raw-peer"))


class HostileListTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 0, "node_args": ["-debug=addrman"]}

    def test_unchecked_messages_change_nothing(self):
        network = self.network
        target, victim = network.masternodes[0], network.masternodes[1]
        prev = bytes.fromhex(victim.txid)[::-1]
        height = network.controller.rpc("getblockcount")
        block = bytes.fromhex(network.controller.rpc("getblockhash", height - 12))[::-1]
        everyone = network.running()

        with self.subTest("unsigned watchdog pings"):
            peer = raw_peer(self, target.node)
            # (time, score): too early against the last ping for the first two, too far ahead for the last.
            for sig_time, score in ((1, 0), (INT64_MIN, 0), (2 ** 62, 1)):
                peer.send_frame("mnp", ping(prev, victim.index, block, sig_time, watchdog=True))
            handled(peer)
            self.assertEqual(raw_peer_score(target.node), 1)
            for _ in range(4):
                network.advance(LIST_CHECK_STEP)
                for node in everyone:
                    wait_for(lambda node=node: node.rpc("masternodelist", "status", victim.listed_as)
                             .get(victim.listed_as) == "ENABLED" and
                             node.rpc("masternode", "count", "enabled") == 2,
                             "both masternodes ENABLED on port %s" % node.port, timeout=10)
            self.assertNotIn("WATCHDOG_EXPIRED", target.node.log())

        with self.subTest("a refused announcement, twice"):
            # A newer announcement of the listed collateral at a fresh address, its signature spoilt. A local
            # peer is disconnected rather than banned, so the same bytes can come again from a new connection.
            payload = announcement(victim.collateral_key, victim.key, prev, index=victim.index,
                                   sig_time=network.clock + 10, ip="1.2.3.4", port=17899, spoil_signature=True)
            for attempt in range(2):
                peer = raw_peer(self, target.node)
                addr = "127.0.0.1:%d" % peer.sock.getsockname()[1]
                peer.send_frame("mnb", payload)
                try:
                    peer.read_until_closed(timeout=30)
                except TimeoutError:
                    self.fail("the node kept the connection of copy %d" % attempt)
                self.assertIsNotNone(re.search(r"Misbehaving: %s \(0 -> 100\)" % re.escape(addr), target.node.log()),
                                     "copy %d scored 100" % attempt)
            self.assertEqual(target.node.log().count("Got bad Masternode announce signature"), 2)
            self.assertNotIn("Added 1.2.3.4:17899", target.node.log())
            self.assertNotIn("1.2.3.4", str(target.node.rpc("masternodelist", "addr")))


def unknown_masternode_messages(block, vote_height, now):
    """Makers of one message of each kind that names a masternode nobody announced, each a new one: a ping
    ("mnp"), a payment vote ("mnw") for `vote_height` and a SwiftLock vote ("txlvote"). Signed by nobody: the
    masternode is unknown, so no signature is ever looked at."""
    payee = payee_script(b"\x02" * 33)
    return (("mnp", lambda: ping(os.urandom(32), 0, block, now)),
            ("mnw", lambda: payment_vote((os.urandom(32), 0), vote_height, payee)[0]),
            ("txlvote", lambda: lock_vote(os.urandom(32), (os.urandom(32), 0), (os.urandom(32), 0))))


def flood(peer, frames):
    """Sends the frames in batches, each followed by a "ping": the node asks back for every unknown entry
    ("nxeg"), and what it sends is read before the next batch, so that neither side's buffers fill and pause it.
    The number of entries asked for."""
    asked = 0
    for start in range(0, len(frames), FLOOD_BATCH):
        peer.send_raw(b"".join(frames[start:start + FLOOD_BATCH]))
        asked += sum(1 for f in handled(peer) if f.command == "nxeg")
    return asked


class UnknownMasternodeFloodTest(DaemonTestCase):
    node_args = ["-debug=0", "-listenonion=0"] + FIXTURE_ARGS

    def test_messages_of_unknown_masternodes_leave_little_behind(self):
        node = self.start_node(height=FIXTURE_HEIGHT)
        # Votes are judged only on a synced list. Out of its initial download and knowing no masternode, the
        # node finishes its synchronisation at its first tick.
        wait_masternode_sync_finished([node], timeout=30)
        block = bytes.fromhex(node.rpc("getblockhash", FIXTURE_HEIGHT - 12))[::-1]
        magic = NETWORK_MAGIC["regtest"]
        peer = RawPeer(node.port, magic)
        self.addCleanup(peer.close)
        handshake(peer)
        makers = unknown_masternode_messages(block, FIXTURE_HEIGHT + 1, int(time.time()))
        frames = [encode_frame(magic, command, make()) for _ in range(FLOOD_EACH) for command, make in makers]
        handled(peer)
        rss_before = resident_bytes(node.process.pid)
        log_before = os.path.getsize(node.log_path)

        asked = flood(peer, frames)
        rss_growth = resident_bytes(node.process.pid) - rss_before
        log_growth = os.path.getsize(node.log_path) - log_before
        sys.stderr.write("%d messages (%d each of %s in turn): RSS +%d kB, debug.log +%d bytes, %d entries asked "
                         "for\n" % (len(frames), FLOOD_EACH, ", ".join(c for c, _ in makers), rss_growth // 1024,
                                     log_growth, asked))
        self.assertEqual(node.peer(lambda p: p["subver"].startswith("/raw-peer"))["banscore"], 0)
        # Each message named a new masternode and was judged up to that: none stopped at an earlier check.
        self.assertEqual(asked, len(frames))
        self.assertLess(rss_growth, FLOOD_RSS_LIMIT)
        self.assertLess(log_growth, FLOOD_LOG_LIMIT)
        self.assertIn("more requests for missing masternode entries not logged", node.log())


if __name__ == "__main__":
    EnabledMasternodesTestCase.binary = DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
