#!/usr/bin/env python3
"""Outbound connections of the test harness: the "-connect" list, "-addnode" and "-seednode" one-shots,
towards raw listeners and between harness processes (each process has one connection manager)."""

import os
import re
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.frames import NETWORK_MAGIC
from test_framework.raw_peer import RawListener
from test_framework.test_node import NodesTestCase
from test_framework.util import loopback, wait_until

MAGIC = NETWORK_MAGIC["regtest"]


class OutboundTest(NodesTestCase):
    node_args = ["-debug=net", "-stubpeerlogic"]

    def test_the_connect_list_and_a_seed_node_are_dialled_and_served(self):
        with RawListener(MAGIC) as listed, RawListener(MAGIC) as seed:
            node = self.start_node("-connect=" + loopback(listed.port), "-seednode=" + loopback(seed.port))
            for i, listener in enumerate((listed, seed)):
                with listener.accept() as peer:
                    # The harness's message handler serves the connection it made.
                    nonce = struct.pack("<Q", i)
                    peer.send_frame("ping", nonce)
                    self.assertEqual(peer.read_frame(), ("pong", nonce))
            log = node.debug_log()
            self.assertIn("trying connection %s lastseen=0.0hrs" % loopback(listed.port), log)
            self.assertIn("trying connection %s lastseen=0.0hrs" % loopback(seed.port), log)
            # Nothing for it to do with a connect list; it may log its exit after the pongs.
            self.assertTrue(wait_until(lambda: "mnbcon thread exit" in node.debug_log()), node.debug_log())

    def test_harnesses_connect_by_addnode_and_by_seed_node(self):
        hub = self.start_node()
        self.start_node("-addnode=" + loopback(hub.port))
        self.start_node("-seednode=" + loopback(hub.port))
        inbound = re.compile(r"connection from 127\.0\.0\.1:\d+ accepted\n")
        self.assertTrue(wait_until(lambda: len(inbound.findall(hub.debug_log())) == 2), hub.debug_log())
        for dialler in self.nodes[1:]:
            self.assertIn("trying connection %s lastseen=0.0hrs" % loopback(hub.port), dialler.debug_log())


if __name__ == "__main__":
    NodesTestCase.harness = os.path.abspath(sys.argv.pop(1))
    unittest.main()
