#!/usr/bin/env python3
"""The send cycle between harness nodes: an empty node syncs from one holding the regtest chain fixture,
headers first and then blocks, and follows the blocks that node gets later; a transaction given to one
node reaches the other's pool by a trickled "inv", "getdata" and "tx"; a peer whose score crosses the
ban threshold is dropped, but not banned, being local. Arguments: the harness, then zorvane-tx, which
signs the transaction."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.fixture_blocks import fixture_blocks, spend_coinbase
from test_framework.frames import NETWORK_MAGIC
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.test_node import FIXTURE_BLOCKS, FIXTURE_TIP_TIME, NodesTestCase
from test_framework.util import loopback, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
# Just after the fixture's tip: on the real clock the fixture is old, so a node holding it would still be
# in initial download and answer no "getheaders".
NODE_ARGS = ["-debug=net", "-fixture=" + FIXTURE_BLOCKS, "-mocktime=%d" % (FIXTURE_TIP_TIME + 60)]
FIXTURE_HEIGHT = 150
# The blocks the full node holds at first; the rest reach it later.
FIRST_HEIGHT = 140
TX_TOOL = None


def peer_id(node):
    """The id of the node's one peer."""
    return node.peer()["id"]


class SyncTest(NodesTestCase):
    node_args = NODE_ARGS

    def test_an_empty_node_syncs_headers_first_and_follows_new_blocks(self):
        blocks = fixture_blocks()
        self.assertEqual(len(blocks), FIXTURE_HEIGHT + 1)
        full = self.start_node("-fixtureheight=%d" % FIRST_HEIGHT)
        empty = self.start_node("-fixtureheight=0")
        self.assertEqual(empty.command_json("chain")["height"], 0)

        self.assertEqual(empty.command("connect " + loopback(full.port)), "ok")
        self.assertTrue(wait_until(lambda: empty.command_json("chain")["height"] == FIRST_HEIGHT, timeout=60),
                        empty.command_json("chain"))
        self.assertEqual(empty.command_json("chain")["headers"], FIRST_HEIGHT)
        self.assertEqual(empty.command_json("chain")["tip"], full.command_json("chain")["tip"])
        log = empty.debug_log()
        # Headers first: one request from the genesis block, before any block is asked for.
        self.assertRegex(log, r"initial getheaders \(0\) to peer=\d+ \(startheight:%d\)" % FIRST_HEIGHT)
        self.assertLess(log.index("initial getheaders"), log.index("Requesting block"))
        # Never more than 16 blocks in one request while syncing, from the one peer.
        sizes = [int(n) for n in re.findall(r"GETDATA -- pushed size = (\d+) peer=", log)]
        self.assertTrue(sizes)
        self.assertLessEqual(max(sizes), 16)
        requested = re.findall(r"Requesting block [0-9a-f]{64} \((\d+)\) peer=", log)
        self.assertEqual(sorted(int(h) for h in requested), list(range(1, FIRST_HEIGHT + 1)))

        # The blocks the full node gets later reach the other as headers, fetched at once.
        follower_id = peer_id(full)
        feeder = RawPeer(full.port, MAGIC)
        self.addCleanup(feeder.close)
        handshake(feeder)
        for height in range(FIRST_HEIGHT + 1, FIXTURE_HEIGHT + 1):
            feeder.send_frame("block", blocks[height])
            self.assertTrue(wait_until(lambda: empty.command_json("chain")["height"] == height, timeout=30),
                            (height, empty.command_json("chain")))
        self.assertEqual(empty.command_json("chain")["tip"], full.command_json("chain")["tip"])
        # Announced to the follower by "headers" alone (the feeder, who asked for none, hears "inv").
        log = full.debug_log()
        follower = re.escape("to peer=%d\n" % follower_id)
        self.assertEqual(len(re.findall(r"SendMessages: sending header [0-9a-f]{64} " + follower, log)),
                         FIXTURE_HEIGHT - FIRST_HEIGHT)
        self.assertIsNone(re.search(r"SendMessages: sending inv peer=%d " % follower_id, log))

    def test_a_transaction_given_to_one_node_reaches_the_others_pool(self):
        raw, txid = spend_coinbase(fixture_blocks()[1], TX_TOOL)
        source = self.start_node("-debug=mempool")
        target = self.start_node("-debug=mempool")
        self.assertEqual(target.command("connect " + loopback(source.port)), "ok")
        self.assertTrue(wait_until(lambda: [p["handshake"] for p in source.peers()] == [True]))
        target_id = peer_id(source)
        source_id = peer_id(target)

        giver = RawPeer(source.port, MAGIC)
        self.addCleanup(giver.close)
        handshake(giver)
        giver.send_frame("tx", raw)
        accepted = "AcceptToMemoryPool: peer=%d: accepted %s" % (source_id, txid)
        self.assertTrue(wait_until(lambda: accepted in target.debug_log(), timeout=60),
                        target.debug_log()[-3000:])
        # Announced in the trickle, asked for and sent.
        self.assertIn("SendMessages -- queued inv: tx %s  index=0 peer=%d" % (txid, target_id), source.debug_log())
        self.assertIn("SendMessages -- GETDATA -- requesting inv = tx %s peer=%d" % (txid, source_id),
                      target.debug_log())
        self.assertIn("received: tx (%d bytes) peer=%d" % (len(raw), source_id), target.debug_log())


class MisbehaviourTest(NodesTestCase):
    node_args = NODE_ARGS

    def test_a_local_peer_over_the_threshold_is_dropped_but_not_banned(self):
        # Without bloom service a bloom command costs 100 points at once.
        node = self.start_node("-peerbloomfilters=0")
        peer = RawPeer(node.port, MAGIC)
        self.addCleanup(peer.close)
        handshake(peer)
        port = peer.sock.getsockname()[1]
        peer.send_frame("filterload", b"\x00" * 10)
        peer.read_until_closed()
        self.assertTrue(wait_until(
            lambda: "Warning: not banning local peer 127.0.0.1:%d!" % port in node.debug_log()), node.debug_log())
        self.assertTrue(wait_until(lambda: node.peers() == []), node.peers())

        # Local, so not banned: the same address connects again.
        again = RawPeer(node.port, MAGIC)
        self.addCleanup(again.close)
        frames = handshake(again)
        self.assertIn("version", [f.command for f in frames])
        self.assertTrue(wait_until(lambda: len(node.peers()) == 1))


if __name__ == "__main__":
    NodesTestCase.harness = os.path.abspath(sys.argv.pop(1))
    TX_TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
