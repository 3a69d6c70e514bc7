#!/usr/bin/env python3
"""A block mined on one zorvaned reaches its peer on its own, on the real clock: node B, connected to node A
only, holds each block A mines without another block or a request of ours to carry it. The node that
mined a block wakes its message handler to announce it, and the peer's handler wakes for each message that
arrives. The median and the slowest of the blocks' times are printed; how fast a hop is belongs to the relay
benchmark (bench/block_relay_bench.cpp), not to this test, whose outcome must not depend on the machine's
load. Argument: zorvaned."""

import os
import statistics
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.rpc_errors import start_connected, stop_nodes
from test_framework.util import wait_until

ZORVANED = None  # set from the command line

# Blocks timed after the first one, which takes both nodes out of their initial download.
TIMED_BLOCKS = 5


class BlockWakeupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.miner = Daemon(ZORVANED, extra_args=["-keypool=2", "-listenonion=0", "-algo=sha256d"], wallet=True)
        cls.peer = Daemon(ZORVANED, extra_args=["-listenonion=0"])
        start_connected(cls.miner, cls.peer)

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.miner, cls.peer])

    def seconds_until_the_peer_holds(self, height):
        """Seconds from now until the peer's chain is `height` high (polling at short intervals)."""
        start = time.monotonic()
        if not wait_until(lambda: self.peer.rpc("getblockcount") >= height, timeout=30, interval=0.002):
            self.fail("the peer is at height %d, not %d" % (self.peer.rpc("getblockcount"), height))
        return time.monotonic() - start

    def test_a_mined_block_reaches_the_peer_on_its_own(self):
        self.miner.rpc("generate", 1, timeout=120)
        self.seconds_until_the_peer_holds(1)
        times = []
        for _ in range(TIMED_BLOCKS):
            self.miner.rpc("generate", 1, timeout=120)
            height = self.miner.rpc("getblockcount")
            times.append(self.seconds_until_the_peer_holds(height))
        print("block relay after generate: median %.1f ms, max %.1f ms over %d blocks"
              % (1000 * statistics.median(times), 1000 * max(times), len(times)), file=sys.stderr)
        self.assertEqual(self.peer.rpc("getbestblockhash"), self.miner.rpc("getbestblockhash"))


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
