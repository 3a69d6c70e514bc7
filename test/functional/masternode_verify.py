#!/usr/bin/env python3
"""Proof-of-service messages ("mnv") on a zorvaned node that is no masternode, from raw peers: a request
it does not answer, a reply nobody asked for, broadcasts it refuses, and a cut message."""

import os
import re
import socket
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_HEIGHT, DaemonTestCase
from test_framework.masternode_peers import MasternodePeerTestCase, tx_in
from test_framework.messages import read_reject, var_bytes
from test_framework.p2p_peer import read_until

NULL_INPUT = b"\x00" * 32 + struct.pack("<I", 0xFFFFFFFF) + var_bytes(b"") + struct.pack("<I", 0xFFFFFFFF)



def verification(height, vin1=NULL_INPUT, vin2=NULL_INPUT, sig1=b"", sig2=b"", nonce=12345, ip="1.2.3.4", port=17899):
    address = b"\x00" * 10 + b"\xff\xff" + socket.inet_aton(ip) + struct.pack(">H", port)
    return (vin1 + vin2 + address + struct.pack("<i", nonce) + struct.pack("<i", height) + var_bytes(sig1)
            + var_bytes(sig2))


class MasternodeVerifyTest(MasternodePeerTestCase):
    def messages_until_list_answer(self, peer):
        """Every message the node sends up to its answer to a whole-list request."""
        peer.send_frame("nxeg", NULL_INPUT)
        return [m.command for m in read_until(peer, "ssc")]

    def test_request_to_a_node_that_is_no_masternode_gets_no_answer(self):
        peer = self.connect()
        peer.send_frame("mnv", verification(FIXTURE_HEIGHT - 1))
        self.assertNotIn("mnv", self.messages_until_list_answer(peer))
        self.assertEqual(self.score(peer), 0)

    def test_unrequested_reply_costs_20(self):
        peer = self.connect()
        peer.send_frame("mnv", verification(FIXTURE_HEIGHT - 1, sig1=b"\x01" * 65))
        self.wait_for_log(r"Misbehaving: %s \(0 -> 20\)" % re.escape(self.addr(peer)))
        self.assertIn("we didn't ask for verification", self.node.log())

    def test_broadcast_with_equal_inputs_costs_100(self):
        peer = self.connect()
        same = tx_in(os.urandom(32))
        peer.send_frame("mnv", verification(FIXTURE_HEIGHT - 1, same, same, b"\x01" * 65, b"\x02" * 65))
        self.wait_for_log(r"Misbehaving: %s \(0 -> 100\)" % re.escape(self.addr(peer)))

    def test_broadcast_far_below_the_tip_is_dropped_without_score(self):
        peer = self.connect()
        peer.send_frame("mnv", verification(FIXTURE_HEIGHT - 11, tx_in(os.urandom(32)), tx_in(os.urandom(32)),
                                            b"\x01" * 65, b"\x02" * 65))
        self.wait_for_log(r"ProcessVerifyBroadcast -- (Outdated|Can't calculate rank)")
        self.assertEqual(self.score(peer), 0)

    def test_cut_message_gets_the_intake_error(self):
        peer = self.connect()
        peer.send_frame("mnv", verification(FIXTURE_HEIGHT - 1)[:30])
        command, code, reason = read_reject(read_until(peer, "reject")[-1].payload)
        self.assertEqual((command, reason), ("mnv", "error parsing message"))
        self.assertEqual(self.messages_until_list_answer(peer)[-1], "ssc")


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
