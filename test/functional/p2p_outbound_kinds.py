#!/usr/bin/env python3
"""Outbound connections that only the harness can open on request: a feeler, which learns that the peer
answers and then drops it, and a connection to an address known with services, whose peer must offer
them."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import read_reject, version_payload
from test_framework.p2p_peer import read_until
from test_framework.raw_peer import RawListener
from test_framework.test_node import FIXTURE_BLOCKS, FIXTURE_TIP_TIME, NodesTestCase
from test_framework.util import loopback, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
NODE_ARGS = ["-debug=net", "-fixture=" + FIXTURE_BLOCKS, "-mocktime=%d" % (FIXTURE_TIP_TIME + 60)]


class FeelerTest(NodesTestCase):
    node_args = NODE_ARGS

    def test_a_feeler_goes_at_the_peers_version(self):
        a = self.start_node()
        b = self.start_node()
        self.assertEqual(b.command("connect %s feeler" % loopback(a.port)), "ok")
        feeler = re.compile(r"received: version \(\d+ bytes\) peer=(\d+)\n")
        self.assertTrue(wait_until(lambda: feeler.search(b.debug_log())), b.debug_log())
        peer_id = feeler.search(b.debug_log()).group(1)
        self.assertTrue(wait_until(lambda: "disconnecting peer=%s\n" % peer_id in b.debug_log()), b.debug_log())
        self.assertTrue(wait_until(lambda: b.peers() == [] and a.peers() == []))


class OutboundIntakeTest(NodesTestCase):
    node_args = NODE_ARGS

    def test_a_peer_without_the_expected_services_is_refused_and_dropped(self):
        node = self.start_node()
        with RawListener(MAGIC) as listener:
            self.assertEqual(node.command("connect " + loopback(listener.port)), "ok")
            with listener.accept() as peer:
                frames = read_until(peer, "version")
                self.assertEqual([f.command for f in frames], ["version"])
                peer.send_frame("version", version_payload(services=0))
                frames = peer.read_until_closed()
                self.assertEqual([f.command for f in frames], ["reject"])
                self.assertEqual(read_reject(frames[0].payload),
                                 ("version", 0x40, "Expected to offer services 00000001"))


if __name__ == "__main__":
    NodesTestCase.harness = os.path.abspath(sys.argv.pop(1))
    unittest.main()
