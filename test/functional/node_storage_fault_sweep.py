#!/usr/bin/env python3
"""Each write and sync of the block files, the block index and the chain state failing in turn (EIO, through the
preloaded fault-injection library) while a node accepts blocks, writes its state on request and stops: at each
point the node stops with a fatal error that it logs and shows, never going on as if the bytes were down; after a
restart every block it had reported is in the active chain, none of them marked invalid."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError
from test_framework.faults import SYNCS, WRITES, Fault, sweep_points
from test_framework.util import BLOCK_SPACING, mine_spaced, wait_until

ZORVANED = None  # set from the command line

MINER_ARGS = ["-algo=sha256d", "-listenonion=0", "-keypool=3"]
WATCHED = ["*/blocks/blk*.dat", "*/blocks/rev*.dat", "*/blocks/index/*", "*/chainstate/*"]
BLOCKS_BEFORE = 5
BLOCKS_IN_STEP = 3
# The points tried: every one of the step's calls (about fifty), spread out should the step grow.
MOST_POINTS = 60


class StorageFaultSweepTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A chain mined and stopped cleanly, copied for each run.
        cls.template = tempfile.mkdtemp(prefix="zorvane-sweep-")
        miner = Daemon(ZORVANED, datadir=cls.template, wallet=True, extra_args=MINER_ARGS)
        try:
            miner.start()
            cls.clock = mine_spaced(miner, int(time.time()) - 100 * BLOCK_SPACING, BLOCKS_BEFORE)
            cls.before = [miner.rpc("getblockhash", height) for height in range(1, BLOCKS_BEFORE + 1)]
            assert miner.stop() == 0, miner.stderr
        except BaseException:
            miner.cleanup()
            shutil.rmtree(cls.template, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, ignore_errors=True)

    def copy_of_template(self):
        datadir = tempfile.mkdtemp(prefix="zorvane-sweep-")
        shutil.rmtree(datadir)
        shutil.copytree(self.template, datadir)
        return datadir

    def run_step(self, fault, datadir):
        """Blocks accepted, the state written ("gettxoutsetinfo") and a stop, on datadir, counted from the
        fault's arming: (the node, its exit status, the blocks it reported, this run's log)."""
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=MINER_ARGS, env=fault.env())
        self.addCleanup(node.cleanup)
        node.start(timeout=60)
        reported = list(self.before)
        clock = self.clock
        fault.arm()
        try:
            for _ in range(BLOCKS_IN_STEP):
                clock += BLOCK_SPACING
                node.rpc("setmocktime", clock)
                reported += node.rpc("generate", 1, timeout=120)
            node.rpc("gettxoutsetinfo", timeout=120)
        except (RpcError, OSError, ValueError):
            pass  # the node stops by itself
        status = node.stop(timeout=120)
        return node, status, reported, node.log()

    def check_point(self, point, total):
        """One run failing the point-th watched call, then a restart without faults."""
        fault = Fault(WATCHED, calls=WRITES + SYNCS, nth=point, armed=False)
        datadir = self.copy_of_template()
        try:
            node, status, reported, log = self.run_step(fault, datadir)
            failed = [(call, path) for _, call, path, was_failed in fault.trace() if was_failed]
            self.assertEqual(len(failed), 1, fault.trace())
            stops = [line for line in log.splitlines() if "*** " in line]
            self.assertTrue(stops, "no fatal error after %s (status %s): %r" % (failed, status, log[-2000:]))
            self.assertIn("Error: ", node.stderr)
            self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])

            again = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=MINER_ARGS)
            self.addCleanup(again.cleanup)
            again.start(timeout=120)
            self.assertTrue(wait_until(lambda: again.rpc("getblockcount") >= len(reported), timeout=120),
                            (again.rpc("getblockcount"), len(reported), failed, stops))
            for height, block_hash in enumerate(reported, start=1):
                self.assertEqual(again.rpc("getblockhash", height), block_hash, (height, failed, stops))
            tips = [tip["status"] for tip in again.rpc("getchaintips")]
            self.assertNotIn("invalid", tips, (failed, stops))
            self.assertEqual(again.stop(), 0, again.stderr)
        finally:
            fault.cleanup()
            shutil.rmtree(datadir, ignore_errors=True)

    def test_every_failed_write_or_sync_stops_the_node_and_loses_no_reported_block(self):
        counting = Fault(WATCHED, calls=WRITES + SYNCS, armed=False)
        self.addCleanup(counting.cleanup)
        datadir = self.copy_of_template()
        self.addCleanup(shutil.rmtree, datadir, True)
        node, status, reported, log = self.run_step(counting, datadir)
        self.assertEqual(status, 0, node.stderr)
        self.assertEqual(len(reported), BLOCKS_BEFORE + BLOCKS_IN_STEP)
        total = counting.count()
        # Every kind of call the step makes is among those swept: the block files' stream writes and
        # syncs, the databases' writes and syncs.
        kinds = {call for _, call, _, _ in counting.trace()}
        self.assertTrue({"fwrite", "fflush", "fsync"} <= kinds, kinds)
        self.assertTrue(kinds & {"write", "pwrite", "writev"} and kinds & {"fdatasync"}, kinds)

        for point in sweep_points(total, MOST_POINTS):
            with self.subTest(point=point, of=total):
                self.check_point(point, total)

if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
