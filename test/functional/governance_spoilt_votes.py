#!/usr/bin/env python3
"""A spoilt copy of a governance vote against a network of two enabled masternodes across zorvane-testnet-node
processes. A raw peer hands a wallet node (the target) a copy of a masternode's vote with one signature bit
flipped before the vote exists anywhere else; then the vote is given to the controller, which relays it. The
target still takes and counts the genuine vote, soon after the honest announcement (the refused copy answered
its request), and scores none of the honest nodes that relay it to it. A spoilt copy sent by a peer that was not
asked for the vote, while the request to another peer is out, takes nothing: that peer's genuine answer is
counted. The same holds across a restart of the target: for a spoilt copy it refused before it stopped, and for
one that its "governance.dat" names as an invalid vote, as a file written by an older version could."""

import base64
import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.governance_cache import add_invalid_vote
from test_framework.governance_messages import MSG_GOVERNANCE_OBJECT_VOTE, inv, signed_vote, spoilt
from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer, wait_for
from test_framework.p2p_peer import handled, read_until
from test_framework.util import loopback

SIGNALS = {"funding": 1, "valid": 2}
YES = 1
# The genuine vote is counted this soon after its honest announcement: a spoilt copy still holding the request
# for its hash would have the next announcer asked only when that request timed out, two minutes on.
COUNTED_AFTER_ANNOUNCEMENT = 30


class SpoiltVoteTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 1}

    def genuine(self, mn, signal):
        """The masternode's yes vote on the proposal for the signal (a name), signed at the network's clock."""
        network = self.network
        wire, digest, signature = signed_vote(mn.key, (bytes.fromhex(mn.txid)[::-1], mn.index), self.proposal,
                                              SIGNALS[signal], YES, network.clock)
        return {"mn": mn, "signal": signal, "time": network.clock, "wire": wire, "digest": digest,
                "hash": digest[::-1].hex(), "signature": signature}

    def spoil(self, vote):
        """A raw peer announces the vote to the target and, asked for it, sends it with a flipped signature bit;
        returns once the target refused it."""
        peer = raw_peer(self, self.target)
        peer.send_frame("inv", inv(MSG_GOVERNANCE_OBJECT_VOTE, vote["digest"]))
        self.assertEqual(read_until(peer, "getdata", timeout=30)[-1].payload,
                         inv(MSG_GOVERNANCE_OBJECT_VOTE, vote["digest"]))
        peer.send_frame("govobjvote", spoilt(vote["wire"]))
        wait_for(lambda: "Invalid vote" in self.target.log() and "vote hash = " + vote["hash"] in self.target.log(),
                 "the target refusing the spoilt copy of %s" % vote["hash"])
        peer.close()

    def relay(self, vote):
        """The genuine vote given to the controller, which takes it and relays it."""
        mn = vote["mn"]
        reply = self.network.controller.rpc("voteraw", mn.txid, mn.index, self.proposal[::-1].hex(), vote["signal"],
                                            "yes", vote["time"], base64.b64encode(vote["signature"]).decode())
        self.assertEqual(reply, "Voted successfully")

    def wait_counted(self, votes):
        """Waits, from just after the genuine votes were given to the controller, until the target counts them."""
        counted = lambda: set(self.target.rpc("gobject", "getvotes", self.proposal[::-1].hex()))
        wait_for(lambda: {vote["hash"] for vote in votes} <= counted(),
                 lambda: "the genuine votes %s counted on the target within %d s of their announcement (counted: %s)"
                 % ([vote["hash"] for vote in votes], COUNTED_AFTER_ANNOUNCEMENT, sorted(counted())),
                 timeout=COUNTED_AFTER_ANNOUNCEMENT, interval=0.5)

    def assert_honest_relayers_unscored(self):
        honest = {loopback(node.port) for node in self.network.running() if node is not self.target}
        scores = {p["addr"]: p["banscore"] for p in self.target.peers() if not p["subver"].startswith("/raw-peer")}
        self.assertTrue(scores, "the target has honest peers")
        self.assertEqual({addr: score for addr, score in scores.items() if score != 0}, {},
                         "scores of honest peers (%s) on the target" % sorted(honest))

    def restart_target(self):
        network = self.network
        network.start_node(self.target)
        for node in network.running():
            if node is not self.target:
                network.connect(self.target, node)
        others = len(network.running()) - 1
        wait_for(lambda: self.target.handshaken_peers() >= others, "the target meshed again")
        network.wait_for_sync([self.target])

    def test_a_spoilt_copy_sent_first_leaves_the_genuine_vote_counted(self):
        network = self.network
        self.target = network.wallets[0]
        self.proposal = bytes.fromhex(network.submit_proposal(self.target, "spoilt-copies")[0])[::-1]
        first, second = network.masternodes

        with self.subTest("a spoilt copy first"):
            vote = self.genuine(first, "funding")
            self.spoil(vote)
            self.relay(vote)
            self.wait_counted([vote])
            self.assert_honest_relayers_unscored()

        with self.subTest("an unasked spoilt copy while the request to another peer is out"):
            vote = self.genuine(second, "valid")
            asked = raw_peer(self, self.target)
            asked.send_frame("inv", inv(MSG_GOVERNANCE_OBJECT_VOTE, vote["digest"]))
            self.assertEqual(read_until(asked, "getdata", timeout=30)[-1].payload,
                             inv(MSG_GOVERNANCE_OBJECT_VOTE, vote["digest"]))
            # Another peer, never asked, sends a copy with a flipped signature bit first; then the asked peer
            # answers. No honest node has the vote: only the asked peer's answer can get it counted.
            spoiler = raw_peer(self, self.target)
            spoiler.send_frame("govobjvote", spoilt(vote["wire"]))
            handled(spoiler)
            asked.send_frame("govobjvote", vote["wire"])
            self.wait_counted([vote])
            spoiler.close()
            asked.close()

        with self.subTest("across a restart"):
            # One spoilt copy refused before the stop; one its file names as an invalid vote.
            refused, remembered = self.genuine(second, "funding"), self.genuine(first, "valid")
            self.spoil(refused)
            network.stop_node(self.target)
            cache = os.path.join(self.target.chaindir, "governance.dat")
            add_invalid_vote(cache, remembered["digest"], spoilt(remembered["wire"]))
            self.restart_target()
            self.assertIn("Loaded info from governance.dat", self.target.log())
            self.relay(refused)
            self.relay(remembered)
            self.wait_counted([refused, remembered])
            self.assert_honest_relayers_unscored()


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
