#!/usr/bin/env python3
"""Proof of service across zorvane-testnet-node processes: twelve masternodes on loopback, one of them an
impostor announcing another masternode's address (its node claims that address with "-externalip", so it starts
and pings like the others). Once the impostor ranks 11 or lower, the verifier ten ranks above it asks the
impostor's announced address to prove itself: the real masternode there answers, the verifier finds whose key
signed, lowers that entry's score, raises the impostor's and relays the co-signed result, and every node scores
the two entries alike.

The verification step runs on every 300th pass of the masternodes' maintenance thread, which sleeps a second of
the real clock between passes: no mock clock moves it, so this file waits for it in real time (about five
minutes from the start of the network)."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.masternode_network import EnabledMasternodesTestCase, wait_for
from test_framework.util import loopback

VERIFIER_RANKS = 10
# Blocks mined at most until the ranks place the impostor where a verifier reaches it.
MAX_ARRANGING_BLOCKS = 60
# Each masternode verifies every 300 passes of one second and more: one whole period and a margin.
VERIFICATION_PERIOD_BOUND = 360
# A broadcast reaches every node within a few relay rounds.
RELAY_BOUND = 60
BLOCK_SPACING_WHILE_ARRANGING = 1


class VerificationTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 12}

    def configure(self, network):
        self.real, self.impostor = network.masternodes[0], network.masternodes[-1]
        self.impostor.announced = self.real

    def arrange_ranks(self):
        """Mines until the ranks the next verification step reads (those of the block below the tip) put the
        impostor at 11 or 12 and the real masternode among the verifiers, yet not as the impostor's verifier
        (it would be asked to connect to its own address). The ranks by alias."""
        network = self.network
        aliases = {mn.listed_as: mn.alias for mn in network.masternodes}
        for _ in range(MAX_ARRANGING_BLOCKS):
            ranks = {aliases[outpoint]: rank
                     for outpoint, rank in network.controller.rpc("masternodelist", "rank").items()}
            network.mine(spacing=BLOCK_SPACING_WHILE_ARRANGING)
            impostor_rank, real_rank = ranks[self.impostor.alias], ranks[self.real.alias]
            if impostor_rank > VERIFIER_RANKS and real_rank <= VERIFIER_RANKS and \
                    real_rank != impostor_rank - VERIFIER_RANKS:
                return ranks
        self.fail("no block in %d put %s at rank 11 or lower" % (MAX_ARRANGING_BLOCKS, self.impostor.alias))

    def test_an_impostor_ranked_low_is_found_and_scored_on_every_node(self):
        network = self.network
        address = loopback(self.real.port)
        for node in network.nodes:
            self.assertEqual(network.statuses(node)[self.impostor.listed_as], "ENABLED")
            self.assertEqual(node.rpc("masternodelist", "addr")[self.impostor.listed_as], address)

        raised = re.escape("increased PoSe ban score for %s addr %s, new score " % (self.impostor.listed_as,
                                                                                     address)) + r"(\d+)"
        ranks = self.arrange_ranks()
        log_starts = {node: len(node.log()) for node in network.nodes}
        scores_before = {node: len(re.findall(raised, node.log()[:log_starts[node]])) for node in network.nodes}
        since_arranged = lambda node: node.log()[log_starts[node]:]
        by_rank = {rank: next(mn for mn in network.masternodes if mn.alias == alias) for alias, rank in ranks.items()}
        impostor_rank = ranks[self.impostor.alias]
        verifier = by_rank[impostor_rank - VERIFIER_RANKS]
        total = len(network.masternodes)

        step_done = "DoFullVerificationStep -- Sent verification requests to"
        wait_for(lambda: step_done in since_arranged(verifier.node),
                 "the verification step of %s (rank %d)" % (verifier.alias, impostor_rank - VERIFIER_RANKS),
                 timeout=VERIFICATION_PERIOD_BOUND, interval=1)
        found = since_arranged(verifier.node)
        for line in ("Found self at rank %d/%d, verifying up to %d masternodes" % (impostor_rank - VERIFIER_RANKS,
                                                                                   total, VERIFIER_RANKS),
                     "Verifying masternode %s rank %d/%d address %s" % (self.impostor.listed_as, impostor_rank, total,
                                                                       address),
                     "ProcessVerifyReply -- verified real masternode %s for addr %s" % (self.real.listed_as, address),
                     "ProcessVerifyReply -- PoSe score increased for 1 fake masternodes, addr %s" % address):
            wait_for(lambda line=line: line in since_arranged(verifier.node),
                     "%r in the log of the verifier %s" % (line, verifier.alias), timeout=RELAY_BOUND)

        # The co-signed result reaches every node, which scores the two entries as the verifier did.
        for node in network.nodes:
            if node is not verifier.node:
                verified = "ProcessVerifyBroadcast -- verified masternode %s for addr %s" % (self.real.listed_as,
                                                                                           address)
                wait_for(lambda node=node: verified in since_arranged(node) and re.search(raised, since_arranged(node)),
                         "the verification of %s's address scored on port %s" % (self.real.alias, node.port),
                         timeout=RELAY_BOUND)
            self.assertEqual(int(re.findall(raised, since_arranged(node))[-1]), scores_before[node] + 1,
                             "the impostor's new score on port %s" % node.port)

        # Masternodes below the verifiers ask nobody; one raised score is far from a ban.
        for rank in range(VERIFIER_RANKS + 1, total + 1):
            steps = re.findall(r"DoFullVerificationStep -- (.*)", since_arranged(by_rank[rank].node))
            self.assertEqual(set(steps) - {"Must be in top %d to send verify request" % VERIFIER_RANKS}, set(),
                             "the steps of %s at rank %d" % (by_rank[rank].alias, rank))
        for node in network.nodes:
            statuses = network.statuses(node)
            self.assertEqual((statuses[self.real.listed_as], statuses[self.impostor.listed_as]),
                             ("ENABLED", "ENABLED"), "on port %s" % node.port)
        self.assertNotIn("can't connect to node to verify it, addr=%s" % address, found)


if __name__ == "__main__":
    EnabledMasternodesTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
