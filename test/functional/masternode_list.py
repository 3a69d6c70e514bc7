#!/usr/bin/env python3
"""The masternode list's messages on a zorvaned node holding the regtest chain fixture, from raw peers:
announcements ("mnb") signed with the tests' own keys, pings ("mnp") and list requests ("nxeg"). Regtest
holds no masternode collateral, so every announcement here names a missing one; what the node does with
it, with a bad signature and with an old protocol is read from its log and its view of the peer."""

import os
import re
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_HEIGHT, DaemonTestCase
from test_framework.ecdsa import Key
from test_framework.masternode_messages import announcement, ping, whole_list_count
from test_framework.masternode_peers import MasternodePeerTestCase, tx_in
from test_framework.messages import read_reject
from test_framework.p2p_peer import read_until
from test_framework.test_node import FIXTURE_BLOCKS

LISTING = os.path.join(os.path.dirname(FIXTURE_BLOCKS), "blocks.txt")


def fixture_hash(height):
    """The wire form (byte 0 first) of the fixture's block hash at `height`."""
    with open(LISTING, encoding="ascii") as f:
        for line in f:
            fields = line.split()
            if fields and not line.startswith("#") and int(fields[0]) == height:
                return bytes.fromhex(fields[1])[::-1]
    raise AssertionError("no block %d in the listing" % height)


class MasternodeListTest(MasternodePeerTestCase):
    def list_count(self, peer):
        return whole_list_count(peer)

    def test_missing_collateral_costs_nothing_and_lists_nothing(self):
        peer = self.connect()
        prev_hash = os.urandom(32)
        peer.send_frame("mnb", announcement(Key(), Key(), prev_hash))
        self.wait_for_log(r"Rejected Masternode entry: %s-0" % prev_hash[::-1].hex())
        self.assertEqual(self.list_count(peer), (2, 0))
        self.assertEqual(self.score(peer), 0)

    def test_bad_signature_costs_100(self):
        peer = self.connect()
        addr = self.addr(peer)
        peer.send_frame("mnb", announcement(Key(), Key(), os.urandom(32), spoil_signature=True))
        self.wait_for_log(r"Misbehaving: %s \(0 -> 100\)" % re.escape(addr))
        self.assertIn("Got bad Masternode announce signature", self.node.log())

    def test_outdated_protocol_is_ignored_without_score(self):
        peer = self.connect()
        peer.send_frame("mnb", announcement(Key(), Key(), os.urandom(32), protocol=70205))
        self.wait_for_log(r"ignoring outdated Masternode: masternode=\w+-0  nProtocolVersion=70205")
        self.assertEqual(self.list_count(peer), (2, 0))
        self.assertEqual(self.score(peer), 0)

    def test_ping_of_an_unknown_masternode_asks_its_sender(self):
        peer = self.connect()
        prev_hash = os.urandom(32)
        peer.send_frame("mnp", ping(prev_hash, 0, fixture_hash(FIXTURE_HEIGHT - 12), int(time.time()), Key()))
        request = read_until(peer, "nxeg")[-1].payload
        self.assertEqual(request, tx_in(prev_hash, 0))
        self.assertEqual(self.score(peer), 0)

    def test_cut_messages_are_refused_and_the_node_serves_on(self):
        peer = self.connect()
        whole = {
            "mnb": announcement(Key(), Key(), os.urandom(32)),
            "mnp": ping(os.urandom(32), 0, fixture_hash(100), int(time.time()), Key()),
            "nxeg": tx_in(b"\x00" * 32, 0xFFFFFFFF),
        }
        for command, payload in whole.items():
            with self.subTest(command=command):
                peer.send_frame(command, payload[:30])
                command_rejected, code, reason = read_reject(read_until(peer, "reject")[-1].payload)
                self.assertEqual((command_rejected, reason), (command, "error parsing message"))
                self.wait_for_log(r"ProcessMessages\(%s, 30 bytes\): Exception '[^']*end of data[^']*' caught" % command)
        self.assertEqual(self.list_count(peer), (2, 0))


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
