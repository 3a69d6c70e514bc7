#!/usr/bin/env python3
"""Power cuts of a -reindex run replayed from the fault library's journal: a wallet node starts with -reindex,
finishes it, makes a payment, mines a block and stops. At cut points sampled from the wipe of the block index
to the stop, under strict names and under an ordered metadata journal, the tree a cut leaves is built; the node
starts on it unaided (resuming the reindex where one is due), has every block of the chain it started with and
every payment it had answered, and names no remedy. And a start that finds block files its index does not know
names -reindex alone: rebuilding the chain state goes on from the same index and is refused again."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.faults import Fault, OrderedPowerCuts, PowerCuts, TreeBefore, sweep_points
from test_framework.util import BLOCK_SPACING, wait_until
from test_framework.wallet_fault_runs import FOREIGN_ADDRESSES, NODE_ARGS, funded_datadir

ZORVANED = None  # set from the command line

# Cut points tried per name model, spread evenly from the wipe of the databases to the end of the run.
CUT_POINTS = 24
# What a start says when it refuses the block database or stops on a failure.
REFUSAL_TEXTS = ("Please restart with", "Corrupted block database", "Error loading block database",
                 "Error opening block database", "Error initializing block database")
# No automatic wallet backups: a restart within a minute would warn that the backup exists.
ARGS = NODE_ARGS + ["-createwalletbackups=0"]
INDEX_ONLY = ": Corrupted block database detected.\nPlease restart with -reindex to recover.\n"


class ReindexPowerCutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)

    def scratch(self):
        work = tempfile.mkdtemp(prefix="zorvane-reindex-cuts-")
        self.addCleanup(shutil.rmtree, work, True)
        return work

    def chain_of(self, node):
        return [node.rpc("getblockhash", height) for height in range(node.rpc("getblockcount") + 1)]

    def last_journal_number(self, fault):
        entries = fault.journal().entries
        return entries[-1].number if entries else 0

    def test_every_cut_from_the_wipe_to_the_stop_starts_unaided(self):
        work = self.scratch()
        datadir = os.path.join(work, "run")
        shutil.copytree(self.base, datadir)
        with Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=ARGS) as node:
            chain = self.chain_of(node)
        before = TreeBefore(datadir, os.path.join(work, "before"))
        fault = Fault([datadir, datadir + "/*"], journal=True)
        self.addCleanup(fault.cleanup)

        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=ARGS)
        self.addCleanup(node.cleanup)
        node.start(["-reindex"], timeout=60, env=fault.env())
        self.assertTrue(wait_until(lambda: "Reindexing finished\n" in node.log() and
                                   node.rpc("getblockcount") == len(chain) - 1, timeout=120))
        self.assertEqual(self.chain_of(node), chain)
        txid = node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], 1)
        paid_at = self.last_journal_number(fault)
        node.rpc("setmocktime", node.rpc("getblock", chain[-1])["time"] + BLOCK_SPACING)
        node.rpc("generate", 1, timeout=120)
        self.assertEqual(node.stop(), 0, node.stderr)

        journal = fault.journal()
        wiped = (os.path.join(node.chaindir, "blocks", "index"), os.path.join(node.chaindir, "chainstate"))
        wipe = next(entry.number for entry in journal.entries if entry.path.startswith(wiped))
        entries = {entry.number: entry for entry in journal.entries}
        for model, cuts in (("strict", PowerCuts(before, journal)), ("ordered", OrderedPowerCuts(before, journal))):
            points = [point for point in cuts.points() if point >= wipe]
            self.assertGreater(len(points), CUT_POINTS, model)
            for n in sweep_points(len(points), CUT_POINTS):
                point = points[n - 1]
                after = "%s %s" % (entries[point].op, os.path.relpath(entries[point].path, datadir))
                with self.subTest(model=model, point=point, of=len(journal.entries), after=after):
                    target = os.path.join(work, "cut-%s-%d" % (model, point))
                    cuts.build(point, target)
                    self.check_start(target, chain, txid if point >= paid_at else None)
                    shutil.rmtree(target, ignore_errors=True)

    def check_start(self, datadir, chain, txid):
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=ARGS)
        try:
            node.start(timeout=120)
            # A resumed reindex runs on after the start.
            self.assertTrue(wait_until(lambda: node.rpc("getblockcount") >= len(chain) - 1, timeout=120))
            self.assertEqual(self.chain_of(node)[:len(chain)], chain)
            if txid is not None:
                self.assertEqual(node.rpc("gettransaction", txid)["txid"], txid)
            self.assertEqual(node.stop(timeout=120), 0, node.stderr)
        finally:
            node.cleanup()
        self.assertEqual(node.stderr, "")
        log = node.log()
        found = [line for line in log.splitlines() if any(text in line for text in REFUSAL_TEXTS)]
        self.assertEqual(found, [])

    def test_block_files_the_index_does_not_know_are_named_with_the_reindex_alone(self):
        work = self.scratch()
        datadir = os.path.join(work, "node")
        shutil.copytree(self.base, datadir)
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=ARGS)
        self.addCleanup(node.cleanup)
        node.start(timeout=60)
        chain = self.chain_of(node)
        self.assertEqual(node.stop(), 0, node.stderr)
        # What a wipe leaves: an index and a chain state without a record.
        shutil.rmtree(os.path.join(node.chaindir, "blocks", "index"))
        shutil.rmtree(os.path.join(node.chaindir, "chainstate"))
        for args in ([], ["-reindex-chainstate"]):
            with self.subTest(args=args):
                node.start(args, wait=False)
                self.assertEqual(node.wait_exit(timeout=120), 1)
                self.assertEqual(node.stderr, INDEX_ONLY)
        node.start(["-reindex"], timeout=60)
        self.assertTrue(wait_until(lambda: node.rpc("getblockcount") == len(chain) - 1, timeout=120))
        self.assertEqual(self.chain_of(node), chain)
        self.assertEqual(node.stop(), 0, node.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
