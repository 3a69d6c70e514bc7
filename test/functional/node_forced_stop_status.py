#!/usr/bin/env python3
"""Stops that a failed write forces, through the preloaded fault-injection library: an I/O error, a full volume
(ENOSPC) or a read-only one (EROFS) at a write of the wallet's files, of the block files, of the block index,
or of the chain state at the stop's flush. Every such stop runs in order and ends with a failure status; the
system's answer names the cause as a stop on such a volume does ("Error: Disk space is low!", "Error: Data
directory is read-only!") even when the volume itself looks fine, and an I/O error is not taken for either."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError
from test_framework.faults import ALL_CALLS, Fault
from test_framework.util import BLOCK_SPACING, mine_spaced

ZORVANED = None  # set from the command line

NODE_ARGS = ["-algo=sha256d", "-listenonion=0", "-keypool=3", "-connect=0", "-createwalletbackups=0"]
WALLET = ["*/regtest/wallet.dat", "*/regtest/database/*"]
BLOCK_FILES = ["*/regtest/blocks/blk*.dat"]
BLOCK_INDEX = ["*/regtest/blocks/index/*"]
CHAIN_STATE = ["*/regtest/chainstate/*"]
DISK_TEXT = "Disk space is low!"
READ_ONLY_TEXT = "Data directory is read-only!"
FATAL_TEXT = "A fatal internal error occurred, see debug.log for details"
WALLET_STOP = "Failed to write to the wallet database ("


def new_addresses(node):
    for _ in range(20):
        node.rpc("getnewaddress")


def a_block(node):
    node.rpc("generate", 1, timeout=120)


def the_stop(node):
    node.rpc("stop")


# The files failing, the calls, the error, what the node is asked once the fault is armed, the text it shows
# and the start of the line it logs for the stop ("*** ..."); the cause must end that line when one is named.
CASES = [
    ("wallet", WALLET, ALL_CALLS, "EIO", new_addresses, "Error: " + WALLET_STOP, WALLET_STOP, None),
    ("wallet", WALLET, ALL_CALLS, "ENOSPC", new_addresses, "Error: " + DISK_TEXT, WALLET_STOP, DISK_TEXT),
    ("block files", BLOCK_FILES, ("fwrite",), "ENOSPC", a_block, "Error: " + DISK_TEXT, "System error: ", DISK_TEXT),
    ("block index", BLOCK_INDEX, ALL_CALLS, "EROFS", a_block, "Error: " + READ_ONLY_TEXT,
     "System error: Database I/O error", READ_ONLY_TEXT),
    ("chain state", CHAIN_STATE, ALL_CALLS, "ENOSPC", the_stop, "Error: " + DISK_TEXT,
     "System error while flushing: Database I/O error", DISK_TEXT),
    ("chain state", CHAIN_STATE, ALL_CALLS, "EIO", the_stop, "Error: " + FATAL_TEXT,
     "System error while flushing: Database I/O error", None),
]


class ForcedStopStatusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A wallet node with a few blocks, stopped cleanly, copied for each case.
        cls.template = tempfile.mkdtemp(prefix="zorvane-forced-stop-")
        node = Daemon(ZORVANED, datadir=cls.template, wallet=True, extra_args=NODE_ARGS)
        try:
            node.start(timeout=60)
            cls.clock = mine_spaced(node, int(time.time()) - 100 * BLOCK_SPACING, 5)
            assert node.stop() == 0, node.stderr
        except BaseException:
            node.cleanup()
            shutil.rmtree(cls.template, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, ignore_errors=True)

    def node_with(self, fault):
        datadir = tempfile.mkdtemp(prefix="zorvane-forced-stop-")
        self.addCleanup(shutil.rmtree, datadir, True)
        shutil.copytree(self.template, datadir, dirs_exist_ok=True)
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=NODE_ARGS)
        self.addCleanup(node.cleanup)
        self.addCleanup(fault.cleanup)
        node.start(timeout=60, env=fault.env())
        # Blocks the chain state holds only in its cache until the stop writes them.
        mine_spaced(node, self.clock, 2)
        return node

    def test_every_stop_forced_by_a_failed_write_ends_with_a_failure_status(self):
        for what, files, calls, error, ask, shown, logged, cause in CASES:
            with self.subTest(files=what, error=error):
                fault = Fault(files, calls=calls, nth=1, repeat=0, error=error, armed=False)
                node = self.node_with(fault)
                fault.arm()
                try:
                    ask(node)
                except (RpcError, OSError, ValueError):
                    pass  # the node stops by itself
                self.assertEqual(node.wait_exit(timeout=120), 1, node.stderr)
                self.assertTrue(fault.failed(), fault.trace())
                self.assertEqual(node.stderr.count(shown), 1, node.stderr)
                if shown != "Error: " + FATAL_TEXT:
                    self.assertNotIn(FATAL_TEXT, node.stderr)
                log = node.log()
                self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])
                stops = [line.split("*** ", 1)[1] for line in log.splitlines() if "*** " in line]
                self.assertTrue(stops and stops[0].startswith(logged), stops)
                if cause is not None:
                    self.assertTrue(stops[0].endswith("(%s)" % cause), stops)
                else:
                    self.assertNotIn(DISK_TEXT, stops[0])
                    self.assertNotIn(READ_ONLY_TEXT, stops[0])


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
