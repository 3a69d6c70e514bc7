#!/usr/bin/env python3
"""zorvaned's block database and block import: a fresh data directory starts on the genesis block and
listens, a restart finds the same tip and passes the deepest check; the regtest chain fixture imported with
-loadblock, as "bootstrap.dat" or as an old-layout block file, and rebuilt with -reindex and
-reindex-chainstate, always to the same tip; a damaged block store stops start-up with the rebuild
question's answer, and -reindex repairs it."""

import os
import re
import shutil
import socket
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import wait_until

ZORVANED = None  # set from the command line

FIXTURE_HEIGHT = 150
FIXTURE_TIP = "00000ecf9de511b9775f48dd2d5afcae78d0dfb597c3191d46a2f090a954cddd"
REGTEST_GENESIS = "4ee11e38f650b8095c564cca267d0d46d7d87d174fa4fae19350280c8a091ec0"
CACHE_FILES = ("mncache.dat", "mnpayments.dat", "governance.dat", "netfulfilled.dat")
# Start-up's own progress lines with -stopafterblockimport end in a clean stop, not in "Done loading".
STOP_ARGS = ["-stopafterblockimport"]


def loaded_tip(log):
    """The tip the block index loaded at this start: (hash, height), or None on an empty chain state."""
    found = re.search(r"LoadBlockIndexDB: hashBestChain=([0-9a-f]{64}) height=(\d+) ", log)
    return (found.group(1), int(found.group(2))) if found else None


class BlockStoreTest(unittest.TestCase):
    def setUp(self):
        self.node = Daemon(ZORVANED)

    def tearDown(self):
        self.node.cleanup()

    def run_to_end(self, args, timeout=120):
        """A start that ends by itself (an import with -stopafterblockimport, a refusal): its exit status."""
        self.node.start(args, wait=False)
        return self.node.wait_exit(timeout=timeout)

    def import_then_restart(self, args):
        """Runs an import to its end, then starts again: the tip the restart loaded."""
        self.assertEqual(self.run_to_end(args + STOP_ARGS), 0, self.node.stderr)
        self.assertIn("Stopping after block import\n", self.node.log())
        self.node.start()
        tip = loaded_tip(self.node.log())
        self.assertEqual(self.node.stop(), 0, self.node.stderr)
        return tip

    def test_a_fresh_directory_starts_on_the_genesis_block_and_restarts_on_it(self):
        self.node.start()
        log = self.node.log()
        self.assertIn("init message: Done loading\n", log)
        self.assertIn("Wallet disabled!\n", log)
        self.assertEqual(self.node.rpc("getinfo")["blocks"], 0)
        with socket.create_connection(("127.0.0.1", self.node.port), timeout=10):
            pass
        began = time.monotonic()
        self.assertEqual(self.node.stop(), 0, self.node.stderr)
        self.assertLess(time.monotonic() - began, 10)
        self.assertEqual(self.node.stderr, "")
        self.assertTrue(os.path.exists(os.path.join(self.node.chaindir, "fee_estimates.dat")))
        # The masternode list, the payment store, governance and the answered requests are written at
        # shutdown.
        for name in CACHE_FILES:
            self.assertEqual(os.path.exists(os.path.join(self.node.chaindir, name)),
                             name in ("mncache.dat", "mnpayments.dat", "governance.dat", "netfulfilled.dat"), name)

        self.node.start(["-checklevel=4", "-checkblocks=0"])
        self.assertEqual(loaded_tip(self.node.log()), (REGTEST_GENESIS, 0))
        self.assertEqual(self.node.stop(), 0, self.node.stderr)

    def test_loadblock_imports_the_fixture_and_the_restart_passes_the_deepest_check(self):
        self.assertEqual(self.import_then_restart(["-loadblock=" + FIXTURE_BLOCKS]), (FIXTURE_TIP, FIXTURE_HEIGHT))
        self.assertIn("Importing blocks file %s...\n" % FIXTURE_BLOCKS, self.node.debug_log())
        self.node.start(["-checklevel=4", "-checkblocks=0"])
        log = self.node.log()
        self.assertIn("Verifying last %d blocks at level 4\n" % FIXTURE_HEIGHT, log)
        self.assertIn("No coin database inconsistencies in last %d blocks" % FIXTURE_HEIGHT, log)
        self.assertEqual(self.node.rpc("getinfo")["blocks"], FIXTURE_HEIGHT)
        self.assertEqual(self.node.stop(), 0, self.node.stderr)

    def test_a_missing_loadblock_file_is_only_a_warning(self):
        missing = os.path.join(self.node.datadir, "missing.dat")
        self.assertEqual(self.run_to_end(["-loadblock=" + missing] + STOP_ARGS), 0, self.node.stderr)
        self.assertIn("Warning: Could not open blocks file %s\n" % missing, self.node.log())

    def test_bootstrap_dat_is_imported_once(self):
        os.makedirs(self.node.chaindir)
        bootstrap = os.path.join(self.node.chaindir, "bootstrap.dat")
        shutil.copyfile(FIXTURE_BLOCKS, bootstrap)
        self.assertEqual(self.import_then_restart([]), (FIXTURE_TIP, FIXTURE_HEIGHT))
        self.assertFalse(os.path.exists(bootstrap))
        self.assertTrue(os.path.exists(bootstrap + ".old"))
        self.assertEqual(self.node.debug_log().count("Importing bootstrap.dat...\n"), 1)

    def test_old_block_files_are_linked_and_reindexed(self):
        os.makedirs(self.node.chaindir)
        shutil.copyfile(FIXTURE_BLOCKS, os.path.join(self.node.chaindir, "blk0001.dat"))
        self.assertEqual(self.import_then_restart([]), (FIXTURE_TIP, FIXTURE_HEIGHT))
        log = self.node.debug_log()
        self.assertIn("Hardlinked %s -> %s\n" % (os.path.join(self.node.chaindir, "blk0001.dat"),
                                                  os.path.join(self.node.chaindir, "blocks", "blk00000.dat")), log)
        self.assertIn("Reindexing block file blk00000.dat...\n", log)

    def test_reindex_and_reindex_chainstate_reach_the_same_tip(self):
        self.assertEqual(self.import_then_restart(["-loadblock=" + FIXTURE_BLOCKS]), (FIXTURE_TIP, FIXTURE_HEIGHT))
        for option in ("-reindex", "-reindex-chainstate"):
            with self.subTest(option=option):
                self.assertEqual(self.import_then_restart([option]), (FIXTURE_TIP, FIXTURE_HEIGHT))

    def test_a_damaged_block_store_stops_start_up_until_reindex_repairs_it(self):
        self.assertEqual(self.import_then_restart(["-loadblock=" + FIXTURE_BLOCKS]), (FIXTURE_TIP, FIXTURE_HEIGHT))
        undo = os.path.join(self.node.chaindir, "blocks", "rev00000.dat")
        size = os.path.getsize(undo)
        with open(undo, "r+b") as f:
            f.write(bytes(size))

        # A chain state built anew reads the same undo file: -reindex alone is named, and the other is refused.
        for args in ([], ["-reindex-chainstate"]):
            self.assertEqual(self.run_to_end(args), 1)
            self.assertEqual(self.node.stderr, ": Corrupted block database detected.\nPlease restart with -reindex to "
                                               "recover.\n")
            log = self.node.log()
            self.assertIn("Aborted block database rebuild. Exiting.\n", log)
            self.assertNotIn("Done loading", log)
            self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])

        self.assertEqual(self.import_then_restart(["-reindex"]), (FIXTURE_TIP, FIXTURE_HEIGHT))


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
