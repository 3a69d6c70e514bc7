#!/usr/bin/env python3
"""Governance votes from one hostile raw peer against a wallet node of a network of two enabled masternodes
across zorvane-testnet-node processes, holding a proposal the network voted on nothing yet. Every vote is
announced first, so that the node asks for it and takes it (one that comes before the node's request is
dropped unread). 200 votes of unknown objects with a 1 MB
signature leave the node's memory nearly as it was; 100,000 votes of the proposal naming unknown
masternodes, 100,000 votes of unknown objects and 100,000 copies of a vote the node remembers as invalid each
leave its memory and its debug.log nearly as they were, and cost the peer nothing (past the first copy of the
invalid vote); the node's "governance.dat" written at a clean stop stays small."""

import os
import struct
import sys
import unittest
from collections import Counter

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.frames import NETWORK_MAGIC, encode_frame
from test_framework.governance_messages import MSG_GOVERNANCE_OBJECT_VOTE, inv, vote
from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer
from test_framework.masternode_peers import tx_in
from test_framework.messages import compact_size
from test_framework.p2p_peer import handled, read_until
from test_framework.util import resident_bytes

MAGIC = NETWORK_MAGIC["regtest"]
FUNDING, YES, OUTCOME_OUT_OF_RANGE = 1, 1, 4
INVALID_VOTE_SCORE = 20
# The floods, and what each may add to the node's resident memory and its debug.log.
LARGE_VOTES = 200
LARGE_SIGNATURE = 1024 * 1024
LARGE_VOTES_RSS_LIMIT = 50 * 1024 * 1024
FLOOD_VOTES = 100000
UNKNOWN_MASTERNODES_RSS_LIMIT = 30 * 1024 * 1024
FLOOD_LOG_LIMIT = 1024 * 1024
GOVERNANCE_FILE_LIMIT = 5 * 1024 * 1024
# Votes announced and sent between two waits for the node: what it sends back meanwhile is read, so that
# neither side's buffers fill and pause it.
BATCH = 1000
LARGE_BATCH = 10


def announced(votes):
    """An "inv" of the votes' hashes, then the votes: (wire, hash) pairs."""
    items = b"".join(struct.pack("<I", MSG_GOVERNANCE_OBJECT_VOTE) + digest for _, digest in votes)
    return encode_frame(MAGIC, "inv", compact_size(len(votes)) + items) + \
        b"".join(encode_frame(MAGIC, "govobjvote", wire) for wire, _ in votes)


class GovernanceVoteFloodTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 1}

    def flood(self, peer, make, count, batch=BATCH):
        """Sends `count` votes that make() builds (each a (wire, hash) pair), each announced, in batches, waiting
        for the node after each; the growth of the target's resident memory and of its debug.log, and how often
        the node sent each command meanwhile."""
        handled(peer)
        rss_before = resident_bytes(self.target.process.pid)
        log_before = os.path.getsize(self.target.log_path)
        sent = Counter()
        for start in range(0, count, batch):
            peer.send_raw(b"".join(announced([make()]) for _ in range(min(batch, count - start))))
            sent.update(frame.command for frame in handled(peer))
        return (resident_bytes(self.target.process.pid) - rss_before,
                os.path.getsize(self.target.log_path) - log_before, sent)

    def report(self, what, rss_growth, log_growth, sent):
        sys.stderr.write("%s: RSS +%d kB, debug.log +%d bytes, node sent %s\n" %
                         (what, rss_growth // 1024, log_growth, dict(sent)))

    def peer_score(self):
        return self.target.peer(lambda p: p["subver"].startswith("/raw-peer"))["banscore"]

    def test_floods_of_votes_leave_memory_log_and_cache_file_small(self):
        network = self.network
        self.target = network.wallets[0]
        proposal = bytes.fromhex(network.submit_proposal(self.target, "vote-floods")[0])[::-1]
        masternode = network.masternodes[0]
        listed = tx_in(bytes.fromhex(masternode.txid)[::-1], masternode.index)
        peer = raw_peer(self, self.target)
        now = network.clock

        with self.subTest("votes of unknown objects with 1 MB signatures"):
            growth = self.flood(peer, lambda: vote(listed, os.urandom(32), FUNDING, YES, now,
                                                   os.urandom(LARGE_SIGNATURE)), LARGE_VOTES, LARGE_BATCH)
            self.report("%d votes with %d-byte signatures" % (LARGE_VOTES, LARGE_SIGNATURE), *growth)
            self.assertLess(growth[0], LARGE_VOTES_RSS_LIMIT)

        with self.subTest("votes of the proposal naming unknown masternodes"):
            growth = self.flood(peer, lambda: vote(tx_in(os.urandom(32)), proposal, FUNDING, YES, now), FLOOD_VOTES)
            self.report("%d votes of unknown masternodes" % FLOOD_VOTES, *growth)
            self.assertGreater(growth[2]["nxeg"], 0, "the node asked for the masternodes of votes it kept")
            self.assertLess(growth[0], UNKNOWN_MASTERNODES_RSS_LIMIT)
            self.assertLess(growth[1], FLOOD_LOG_LIMIT)
            self.assertEqual(self.peer_score(), 0)

        with self.subTest("votes of unknown objects"):
            growth = self.flood(peer, lambda: vote(listed, os.urandom(32), FUNDING, YES, now), FLOOD_VOTES)
            self.report("%d votes of unknown objects" % FLOOD_VOTES, *growth)
            self.assertGreater(growth[2]["govsync"], 0, "the node asked for the objects of votes it kept")
            self.assertLess(growth[1], FLOOD_LOG_LIMIT)
            self.assertEqual(self.peer_score(), 0)

        with self.subTest("copies of a vote remembered as invalid"):
            # Its outcome is out of range, which the vote's hash covers: the first copy is refused and scored,
            # the node remembers the hash, and every later copy is refused at once.
            invalid = vote(listed, proposal, FUNDING, OUTCOME_OUT_OF_RANGE, now)
            handled(peer)
            peer.send_frame("inv", inv(MSG_GOVERNANCE_OBJECT_VOTE, invalid[1]))
            read_until(peer, "getdata", timeout=30)
            peer.send_frame("govobjvote", invalid[0])
            handled(peer)
            self.assertEqual(self.peer_score(), INVALID_VOTE_SCORE)
            # A copy the node has not asked for again is dropped unread; one it asked for is refused at once.
            growth = self.flood(peer, lambda: invalid, FLOOD_VOTES)
            self.report("%d copies of a remembered invalid vote" % FLOOD_VOTES, *growth)
            self.assertLess(growth[1], FLOOD_LOG_LIMIT)
            self.assertEqual(self.peer_score(), INVALID_VOTE_SCORE)

        network.stop_node(self.target)
        size = os.path.getsize(os.path.join(self.target.chaindir, "governance.dat"))
        sys.stderr.write("governance.dat after a clean stop: %d bytes\n" % size)
        self.assertLess(size, GOVERNANCE_FILE_LIMIT)


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
