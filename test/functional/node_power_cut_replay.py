#!/usr/bin/env python3
"""Power cuts replayed from the journal of a short run (a start, a payment, a block, a stop) of a wallet node,
under strict names: a file keeps only the bytes of its last sync, and a name made, moved or removed lasts only
once its directory was synced after it. At each sampled point the tree a cut leaves is built from the data
directory before the run and the journal; the node starts on it without a salvage of the wallet, without
moving its database log aside and without a refusal, and its first wallet writes succeed."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.faults import Fault, PowerCuts, TreeBefore, sweep_points
from test_framework.util import BLOCK_SPACING
from test_framework.wallet_fault_runs import FOREIGN_ADDRESSES, NODE_ARGS, funded_datadir

ZORVANED = None  # set from the command line

# How many cut points are tried, spread evenly over the run's syncs.
CUT_POINTS = 30
# What a start says when it found the wallet or its log damaged, or when a wallet write failed.
DAMAGE_TEXTS = ("alvage", "Moved old", "corrupt", "DB_RUNRECOVERY", "Failed to write to the wallet database",
                "failed with error")


class PowerCutReplayTest(unittest.TestCase):
    def test_every_cut_of_a_payment_run_starts_whole(self):
        base = funded_datadir(self.addCleanup, ZORVANED)
        work = tempfile.mkdtemp(prefix="zorvane-power-cuts-")
        self.addCleanup(shutil.rmtree, work, True)
        datadir = os.path.join(work, "run")
        shutil.copytree(base, datadir)
        before = TreeBefore(datadir, os.path.join(work, "before"))
        fault = Fault([datadir, datadir + "/*"], journal=True)
        self.addCleanup(fault.cleanup)

        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=NODE_ARGS)
        self.addCleanup(node.cleanup)
        node.start(timeout=60, env=fault.env())
        height = node.rpc("getblockcount")
        node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], 1)
        node.rpc("setmocktime", node.rpc("getblock", node.rpc("getbestblockhash"))["time"] + BLOCK_SPACING)
        node.rpc("generate", 1, timeout=120)
        self.assertEqual(node.stop(), 0, node.stderr)

        journal = fault.journal()
        cuts = PowerCuts(before, journal)
        points = cuts.points()
        self.assertGreater(len(points), 0)
        entries = {entry.number: entry for entry in journal.entries}
        for index in sweep_points(len(points), CUT_POINTS):
            point = points[index - 1]
            after = "%s %s" % (entries[point].op, os.path.relpath(entries[point].path, datadir))
            with self.subTest(point=point, of=len(points), after=after):
                target = os.path.join(work, "cut%d" % point)
                cuts.build(point, target)
                self.check_start(target, height)
                shutil.rmtree(target, ignore_errors=True)

    def check_start(self, datadir, height):
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=NODE_ARGS)
        try:
            node.start(timeout=120)
            self.assertGreaterEqual(node.rpc("getblockcount"), height)
            # The first writes of the wallet: a new key, and the pool topped up past it.
            node.rpc("getnewaddress")
            node.rpc("keypoolrefill", 6)
            node.rpc("getwalletinfo")
            self.assertEqual(node.stop(timeout=120), 0, node.stderr)
        finally:
            node.cleanup()
        log = node.log()
        found = [text for text in DAMAGE_TEXTS if text in log]
        self.assertEqual(found, [], [line for line in log.splitlines() if any(t in line for t in found)][:5])
        chaindir = node.chaindir
        self.assertEqual([name for name in os.listdir(chaindir) if name.endswith(".bak")], [])


if __name__ == "__main__":
    ZORVANED = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
