#!/usr/bin/env python3
"""A restarted node takes genuine payment votes ("mnw") at once, across zorvane-testnet-node processes: on a
network of two enabled masternodes and a wallet node, the masternodes vote on the payee of the height ten
above a new tip, and a raw peer fetches both votes. The wallet node is stopped, its "mnpayments.dat" removed,
and started again on the chain it has, then once more with "-reindex"; no block comes in between. Each time,
as soon as its masternode list is synced, the two votes from a raw peer are counted there, and none was
refused as out of range for want of the tip height. A re-index that keeps the file keeps the votes it holds."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.masternode_network import (EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer,
                                               vote_count, wait_for)
from test_framework.messages import inventory, read_inventory
from test_framework.p2p_peer import handled, read_until

MSG_MASTERNODE_PAYMENT_VOTE = 7
# On a new tip at height t the masternodes vote on the payee of t + 10.
PAYMENT_VOTE_LEAD = 10
OUT_OF_RANGE_AT_NO_HEIGHT = "nHeight=0\n"


def winner_votes(node, height):
    return vote_count(node.rpc("masternode", "winners").get(str(height), ""))


class RestartedNodeVotesTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 1, "node_args": ["-debug=mnpayments"]}

    def genuine_votes(self):
        """Mines a block and returns the height the masternodes vote on and their votes, as the controller
        relays them to a raw peer."""
        network = self.network
        watcher = raw_peer(self, network.controller)
        network.mine(1)
        height = network.controller.rpc("getblockcount") + PAYMENT_VOTE_LEAD
        hashes = set()
        while len(hashes) < len(network.masternodes):
            frame = read_until(watcher, "inv", timeout=60)[-1]
            hashes |= {h for t, h in read_inventory(frame.payload) if t == MSG_MASTERNODE_PAYMENT_VOTE}
        watcher.send_frame("getdata", inventory([(MSG_MASTERNODE_PAYMENT_VOTE, h) for h in sorted(hashes)]))
        votes = []
        while len(votes) < len(hashes):
            votes.append(read_until(watcher, "mnw", timeout=60)[-1].payload)
        wait_for(lambda: winner_votes(network.controller, height) == len(votes),
                 "the %d votes for height %d counted on the controller" % (len(votes), height), timeout=120)
        return height, votes

    def restart(self, node, extra_args=()):
        """Stops the node, removes its payment votes and starts it again with `extra_args`, connected to every
        other node; returns once its masternode list is synced."""
        network = self.network
        tip = network.controller.rpc("getbestblockhash")
        network.stop_node(node)
        votes_file = os.path.join(node.chaindir, "mnpayments.dat")
        if os.path.exists(votes_file):
            os.remove(votes_file)
        network.start_node(node, extra_args=extra_args)
        for other in network.running():
            if other is not node:
                network.connect(node, other)
        wait_for(lambda: node.rpc("getbestblockhash") == tip, "the tip back on port %s" % node.port, timeout=180)
        wait_for(lambda: node.rpc("mnsync", "status")["IsMasternodeListSynced"],
                 "the masternode list synced on port %s" % node.port, timeout=180)

    def test_a_restarted_node_counts_genuine_votes_before_the_next_block(self):
        network = self.network
        target = network.wallets[0]
        height, votes = self.genuine_votes()
        for extra_args in ((), ("-reindex",)):
            with self.subTest(restart=" ".join(extra_args) or "plain"):
                self.restart(target, extra_args)
                peer = raw_peer(self, target)
                for vote in votes:
                    peer.send_frame("mnw", vote)
                handled(peer)
                out_of_range = [line for line in target.log().splitlines(keepends=True)
                                if "vote out of range" in line and line.endswith(OUT_OF_RANGE_AT_NO_HEIGHT)]
                self.assertEqual(out_of_range, [])
                wait_for(lambda: winner_votes(target, height) == len(votes),
                         lambda: "the %d votes for height %d counted on the restarted node (%d)"
                         % (len(votes), height, winner_votes(target, height)), timeout=120)
                self.assertEqual(network.controller.rpc("getblockcount") + PAYMENT_VOTE_LEAD, height,
                                 "no block came meanwhile")

    def test_a_reindex_keeps_the_payment_votes_of_its_file(self):
        """The votes "mnpayments.dat" holds are judged against the chain a re-index rebuilds, not the genesis block
        it starts from: with no peer to bring them again, a node that re-indexed and stopped after the import
        still counts them at its next start."""
        network = self.network
        target = network.wallets[0]
        height, votes = self.genuine_votes()
        wait_for(lambda: winner_votes(target, height) == len(votes),
                 "the %d votes for height %d counted on the target" % (len(votes), height), timeout=120)
        alone = ("-connect=0", "-listen=0")
        network.stop_node(target)
        network.start_node(target, wait=False, extra_args=("-reindex", "-stopafterblockimport") + alone)
        self.assertEqual(target.wait_exit(timeout=180), 0, target.stderr)
        self.assertIn("Reindexing finished", target.log())
        self.assertIn("Stopping after block import", target.log())

        network.start_node(target, extra_args=alone)
        self.assertEqual(target.rpc("getconnectioncount"), 0)
        self.assertEqual(network.controller.rpc("getblockcount") + PAYMENT_VOTE_LEAD, height)
        self.assertEqual(winner_votes(target, height), len(votes),
                         "the votes of the file kept through the re-index (%s)"
                         % target.rpc("masternode", "winners").get(str(height)))


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
