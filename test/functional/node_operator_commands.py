#!/usr/bin/env python3
"""Operator commands that must hold: what invalidateblock and reconsiderblock did is on disk once they answer,
so a SIGKILL right after the reply keeps it; and "debug" with a new category list reaches the threads that
already log other categories."""

import signal
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import address, compact_size
from test_framework.p2p_peer import handshake, read_until
from test_framework.raw_peer import RawPeer
from test_framework.util import BLOCK_SPACING, mine_spaced, wait_until

ZORVANED = None  # set from the command line

BLOCKS = 10
INVALIDATED_HEIGHT = 6


class OperatorCommandTest(unittest.TestCase):
    def node(self, wallet=False, args=()):
        node = Daemon(ZORVANED, wallet=wallet, extra_args=["-algo=sha256d", "-listenonion=0", "-keypool=3"] +
                      list(args))
        self.addCleanup(node.cleanup)
        return node

    def kill_and_restart(self, node):
        node.send_signal(signal.SIGKILL)
        self.assertEqual(node.wait_exit(), -signal.SIGKILL)
        node.start(timeout=60)

    def test_invalidate_and_reconsider_survive_a_kill_right_after_the_reply(self):
        node = self.node(wallet=True)
        node.start()
        mine_spaced(node, int(time.time()) - (BLOCKS + 5) * BLOCK_SPACING, BLOCKS)
        chain = [node.rpc("getblockhash", height) for height in range(BLOCKS + 1)]

        self.assertIsNone(node.rpc("invalidateblock", chain[INVALIDATED_HEIGHT]))
        self.assertEqual(node.rpc("getbestblockhash"), chain[INVALIDATED_HEIGHT - 1])
        self.kill_and_restart(node)
        self.assertEqual(node.rpc("getbestblockhash"), chain[INVALIDATED_HEIGHT - 1])
        self.assertEqual(node.rpc("getblockcount"), INVALIDATED_HEIGHT - 1)
        # The invalidated block is known, but no longer on the active chain.
        self.assertEqual(node.rpc("getblock", chain[INVALIDATED_HEIGHT])["confirmations"], -1)

        self.assertIsNone(node.rpc("reconsiderblock", chain[INVALIDATED_HEIGHT]))
        self.assertEqual(node.rpc("getbestblockhash"), chain[-1])
        self.kill_and_restart(node)
        node.wait_for_blocks(BLOCKS)
        self.assertEqual(node.rpc("getbestblockhash"), chain[-1])
        self.assertEqual(node.stop(), 0, node.stderr)

    def test_a_new_category_list_reaches_a_thread_that_logs_other_categories(self):
        # Inbound only: the address the peer hands over is never dialled.
        node = self.node(args=["-connect=0", "-listen=1"])
        node.start()
        self.assertEqual(node.rpc("debug", "net"), "Debug mode: net")
        with RawPeer(node.port, NETWORK_MAGIC["regtest"]) as peer:
            handshake(peer)
            # The message handler has logged the handshake under "net".
            self.assertTrue(wait_until(lambda: "received: verack" in node.log(), timeout=30), node.log()[-2000:])
            self.assertEqual(node.rpc("debug", "addrman"), "Debug mode: addrman")
            # A routable address the node does not know yet.
            entry = struct.pack("<I", int(time.time())) + address("8.8.4.4", 8333)
            peer.send_frame("addr", compact_size(1) + entry)
            peer.send_frame("ping", struct.pack("<Q", 7))
            read_until(peer, "pong", timeout=30)
            self.assertTrue(wait_until(lambda: "Added 1 addresses from" in node.log(), timeout=30),
                            node.log()[-2000:])
        self.assertEqual(node.stop(), 0, node.stderr)


if __name__ == "__main__":
    ZORVANED = sys.argv.pop(1)
    unittest.main(verbosity=2)
