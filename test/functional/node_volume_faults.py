#!/usr/bin/env python3
"""A data directory whose volume turns read-only or is full: a running node whose wallet, block files or chain
state meets the read-only volume first stops as on a full disk, with a failure status, and says that the data
directory is read-only; a start on a read-only data directory says so, and a start on a full volume says the
disk space is low; a node that keeps receiving blocks on a full volume says so once.

Mounting needs root; where a file system cannot be mounted the test is skipped with the reason."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_HEIGHT, Daemon, RpcError
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import BLOCK_SPACING, loopback, mine_spaced, wait_until
from test_framework.volumes import (fill, free_bytes, log_outside, mount_ext4_turning_read_only, mount_tmpfs,
                                    remount_read_only)

ZORVANED = None  # set from the command line

READ_ONLY_TEXT = "Data directory is read-only!"
FULL_DISK_TEXT = "Disk space is low!"
NODE_ARGS = ["-algo=sha256d", "-listenonion=0", "-keypool=3"]


class VolumeFaultTest(unittest.TestCase):
    def node_on(self, datadir, wallet=True, args=()):
        node = Daemon(ZORVANED, datadir=datadir, wallet=wallet, extra_args=NODE_ARGS + list(args))
        self.addCleanup(node.cleanup)
        return node

    def assert_stopped_naming(self, node, text):
        """The node ends by itself, in order and with a failure status, having shown the message once and logged
        why."""
        self.assertEqual(node.wait_exit(timeout=120), 1, node.stderr)
        self.assertEqual(node.stderr.count("Error: " + text), 1, node.stderr)
        self.assertNotIn("fatal internal error", node.stderr)
        self.assertTrue(node.log().endswith("Shutdown: done\n"), node.log()[-300:])

    def test_a_volume_turning_read_only_under_the_running_node(self):
        # A node with the chain fixture that hands out its blocks.
        source = Daemon(ZORVANED, extra_args=["-loadblock=" + FIXTURE_BLOCKS, "-listenonion=0"])
        self.addCleanup(source.cleanup)
        source.start()
        source.wait_for_blocks(FIXTURE_HEIGHT, timeout=120)

        def wallet(node):
            for _ in range(20):
                node.rpc("getnewaddress")

        def block_files(node):
            node.rpc("submitblock", source.rpc("getblock", source.rpc("getblockhash", 1), False))

        def chain_state(node):
            node.rpc("gettxoutsetinfo", timeout=120)

        # The first write after the volume turned read-only, the options of a node that makes nothing else
        # write, and the line the node logs for it.
        cases = [
            ("wallet", True, [], wallet, "*** Failed to write to the wallet database (%s)" % READ_ONLY_TEXT),
            ("block files", False, [], block_files, "*** Failed to write block (%s)" % READ_ONLY_TEXT),
            ("chain state", False, ["-loadblock=" + FIXTURE_BLOCKS], chain_state, "(%s)" % READ_ONLY_TEXT),
        ]
        for name, has_wallet, args, first_write, logged in cases:
            with self.subTest(first=name):
                mountpoint, turn_read_only = mount_ext4_turning_read_only(self, 256)
                node = self.node_on(mountpoint, wallet=has_wallet, args=["-connect=0"] + args)
                log_outside(self, node.chaindir)
                node.start(timeout=120)
                if args:
                    node.wait_for_blocks(FIXTURE_HEIGHT, timeout=120)
                turn_read_only()
                try:
                    first_write(node)
                except (RpcError, OSError, ValueError):
                    pass
                self.assert_stopped_naming(node, READ_ONLY_TEXT)
                stops = [line for line in node.log().splitlines() if "*** " in line]
                self.assertTrue(stops and stops[0].endswith(logged), stops)
        self.assertEqual(source.stop(), 0, source.stderr)

    def test_a_start_on_a_read_only_data_directory(self):
        mountpoint = mount_tmpfs(self, "96m")
        node = self.node_on(mountpoint)
        node.start(timeout=60)
        self.assertEqual(node.stop(), 0, node.stderr)
        remount_read_only(self, mountpoint)
        node.start(wait=False)
        self.assertEqual(node.wait_exit(timeout=60), 1, node.stderr)
        self.assertEqual(node.stderr, "Error: Cannot write to data directory %s: it is read-only.\n" % node.chaindir)

    def test_a_start_on_a_full_volume(self):
        mountpoint = mount_tmpfs(self, "96m")
        node = self.node_on(mountpoint)
        node.start(timeout=60)
        self.assertEqual(node.stop(), 0, node.stderr)
        fill(os.path.join(mountpoint, "filler"), 4096)
        node.start(wait=False)
        self.assertEqual(node.wait_exit(timeout=60), 1, node.stderr)
        self.assertEqual(node.stderr, "Error: %s\n" % FULL_DISK_TEXT)

    def test_blocks_arriving_on_a_full_volume_are_reported_once(self):
        source = Daemon(ZORVANED, wallet=True, extra_args=NODE_ARGS)
        self.addCleanup(source.cleanup)
        source.start()
        mine_spaced(source, int(time.time()) - 40 * BLOCK_SPACING, 30)

        mountpoint = mount_tmpfs(self, "96m")
        node = self.node_on(mountpoint, wallet=False)
        log_outside(self, node.chaindir)
        node.start(["-connect=0"], timeout=60)
        fill(os.path.join(mountpoint, "filler"), 4096)
        self.assertLessEqual(free_bytes(mountpoint), 8192)
        # All 30 blocks come in one burst, each meeting the full volume.
        node.rpc("addnode", loopback(source.port), "onetry")
        self.assert_stopped_naming(node, FULL_DISK_TEXT)
        self.assertEqual(node.log().count("*** %s\n" % FULL_DISK_TEXT), 1)
        self.assertEqual(source.stop(), 0, source.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
