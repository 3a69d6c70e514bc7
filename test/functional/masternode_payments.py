#!/usr/bin/env python3
"""The payment store's messages on a zorvaned node holding the regtest chain fixture, from raw peers:
the vote request "mnget" (answered once per fulfilled-request lifetime, also across a restart) and
payment votes "mnw" whose voters the node does not know (it asks for them) or whose height lies outside
the window it keeps (in both cases nothing is kept, so the vote is asked for again when announced)."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import DaemonTestCase
from test_framework.masternode_messages import payment_vote
from test_framework.masternode_peers import NODE_ARGS, MasternodePeerTestCase, tx_in
from test_framework.messages import compact_size, read_reject
from test_framework.p2p_peer import read_until
from test_framework.util import wait_until

MSG_MASTERNODE_PAYMENT_VOTE = 7
MASTERNODE_SYNC_MNW = 3


def payee_script():
    """A pay-to-key-hash script of a random key hash."""
    return b"\x76\xa9\x14" + os.urandom(20) + b"\x88\xac"


def vote(prev_hash, height, payee):
    """A payment vote of the collateral (prev_hash, 0) in its wire form and its hash."""
    return payment_vote((prev_hash, 0), height, payee)


def inv(item_type, item_hash):
    return compact_size(1) + struct.pack("<I", item_type) + item_hash


class MasternodePaymentsTest(MasternodePeerTestCase):
    node_args = NODE_ARGS + ["-debug=mnpayments"]

    def sync_counts(self, peer):
        """The item and count of the "ssc" that closes the answer to "mnget"."""
        peer.send_frame("mnget", struct.pack("<i", 5000))
        return struct.unpack("<ii", read_until(peer, "ssc")[-1].payload)

    def test_mnget_is_answered_once_per_record_also_after_a_restart(self):
        peer = self.connect()
        self.assertEqual(self.sync_counts(peer), (MASTERNODE_SYNC_MNW, 0))
        self.assertEqual(self.score(peer), 0)
        peer.send_frame("mnget", struct.pack("<i", 5000))
        self.wait_for_log(r"MASTERNODEPAYMENTSYNC -- peer already asked me for the list")
        self.assertEqual(self.score(peer), 20)

        peer.close()
        self.assertEqual(self.node.stop(), 0, self.node.stderr)
        self.node.start()
        self.assertIn("Loaded info from netfulfilled.dat", self.node.log())
        # An unsynchronised node ignores "mnget" altogether.
        self.assertTrue(wait_until(lambda: self.node.rpc("mnsync", "status")["IsSynced"]))
        again = self.connect()
        again.send_frame("mnget", struct.pack("<i", 5000))
        self.assertTrue(wait_until(lambda: self.score(again) == 20), self.node.log()[-3000:])

    def test_vote_of_an_unknown_voter_asks_for_its_announcement_and_keeps_nothing(self):
        peer = self.connect()
        prev_hash = os.urandom(32)
        wire, vote_hash = vote(prev_hash, 10, payee_script())
        peer.send_frame("mnw", wire)
        self.assertEqual(read_until(peer, "nxeg")[-1].payload, tx_in(prev_hash, 0))
        self.wait_for_log(r"MASTERNODEPAYMENTVOTE -- invalid message, error: Unknown Masternode: prevout=%s-0"
                          % prev_hash[::-1].hex())
        self.assertEqual(self.score(peer), 0)
        # Refused, so not known: announced again, it is asked for.
        peer.send_frame("inv", inv(MSG_MASTERNODE_PAYMENT_VOTE, vote_hash))
        self.assertEqual(read_until(peer, "getdata")[-1].payload, inv(MSG_MASTERNODE_PAYMENT_VOTE, vote_hash))

    def test_vote_out_of_range_is_not_kept(self):
        peer = self.connect()
        wire, vote_hash = vote(os.urandom(32), 1000000, payee_script())
        peer.send_frame("mnw", wire)
        self.wait_for_log(r"MASTERNODEPAYMENTVOTE -- vote out of range: nFirstBlock=-\d+, nBlockHeight=1000000")
        peer.send_frame("inv", inv(MSG_MASTERNODE_PAYMENT_VOTE, vote_hash))
        self.assertEqual(read_until(peer, "getdata")[-1].payload, inv(MSG_MASTERNODE_PAYMENT_VOTE, vote_hash))
        self.assertEqual(self.score(peer), 0)

    def test_cut_messages_are_refused_and_the_node_serves_on(self):
        peer = self.connect()
        wire, _ = vote(os.urandom(32), 10, payee_script())
        for command, payload in (("mnget", b"\x01\x00"), ("mnw", wire[:30])):
            with self.subTest(command=command):
                peer.send_frame(command, payload)
                command_rejected, _, reason = read_reject(read_until(peer, "reject")[-1].payload)
                self.assertEqual((command_rejected, reason), (command, "error parsing message"))
                self.wait_for_log(r"ProcessMessages\(%s, %d bytes\): Exception '[^']*end of data[^']*' caught"
                                  % (command, len(payload)))
        self.assertEqual(self.sync_counts(peer), (MASTERNODE_SYNC_MNW, 0))


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
