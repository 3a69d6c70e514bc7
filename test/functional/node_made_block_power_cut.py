#!/usr/bin/env python3
"""A block the node made or was handed is on the disk when the node names it. "generate", "submitblock" and the
miner that -gen starts each bring one block; the node is killed right after the answer (after the miner's end),
and a power cut at the end of its journal of syncs leaves the tree, under strict names: a file keeps only the
bytes of its last sync, and a name made, moved or removed lasts only once its directory was synced after it.
The node starts on that tree unaided with the block on its active chain. And however many blocks one call
makes, it syncs the block files and the block index a fixed number of times, at its end."""

import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.faults import SYNCS, Fault, PowerCuts, TreeBefore
from test_framework.util import BLOCK_SPACING, wait_until
from test_framework.wallet_fault_runs import NODE_ARGS, funded_datadir

ZORVANED = None  # set from the command line

# The files whose syncs put a block down: block and undo files, and the block index's database.
BLOCK_STORE = ["*/regtest/blocks/*"]


class MadeBlockPowerCutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)

    def copy_of_base(self, work, name):
        datadir = os.path.join(work, name)
        shutil.copytree(self.base, datadir)
        return datadir

    def node(self, datadir, extra_args=()):
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=NODE_ARGS + list(extra_args))
        self.addCleanup(node.cleanup)
        return node

    @staticmethod
    def next_clock(node):
        node.rpc("setmocktime", node.rpc("getblock", node.rpc("getbestblockhash"))["time"] + BLOCK_SPACING)

    def block_from_elsewhere(self, work):
        """The bytes of the block a node on another copy of the base mines on the same tip."""
        other = self.node(self.copy_of_base(work, "other"))
        other.start(timeout=60)
        self.next_clock(other)
        block = other.rpc("getblock", other.rpc("generate", 1, timeout=120)[0], False)
        self.assertEqual(other.stop(), 0, other.stderr)
        return block

    def check_named_block_survives(self, name, make_block, extra_args=()):
        """make_block(node) brings one block on the journaled node and gives its hash."""
        work = tempfile.mkdtemp(prefix="zorvane-made-block-")
        self.addCleanup(shutil.rmtree, work, True)
        datadir = self.copy_of_base(work, "run")
        before = TreeBefore(datadir, os.path.join(work, "before"))
        fault = Fault([datadir, datadir + "/*"], journal=True)
        self.addCleanup(fault.cleanup)

        node = self.node(datadir, extra_args)
        node.start(timeout=60, env=fault.env())
        hash_named = make_block(node)
        height = node.rpc("getblock", hash_named)["height"]
        node.send_signal(signal.SIGKILL)
        self.assertEqual(node.wait_exit(), -signal.SIGKILL)

        cuts = PowerCuts(before, fault.journal())
        target = os.path.join(work, "cut")
        cuts.build(cuts.points()[-1], target)
        after = self.node(target)
        after.start(timeout=120)
        # The block import thread connects what the chain state lags behind after the start is done.
        wait_until(lambda: after.rpc("getblockcount") >= height, 60)
        self.assertGreaterEqual(after.rpc("getblockcount"), height, name)
        self.assertEqual(after.rpc("getblockhash", height), hash_named, name)
        self.assertEqual(after.stop(timeout=120), 0, after.stderr)

    def test_a_named_block_survives_a_kill_and_a_power_cut(self):
        def generate(node):
            self.next_clock(node)
            return node.rpc("generate", 1, timeout=120)[0]

        def submit(node):
            block = self.block_from_elsewhere(os.path.dirname(node.datadir))
            self.assertIsNone(node.rpc("submitblock", block))
            return node.rpc("getbestblockhash")

        def miner(node):
            # On this network the miner ends after its first block, once that is handed over.
            self.assertTrue(node.logs("ZorvaneMiner -- terminated", timeout=120))
            return node.rpc("getbestblockhash")

        cases = [("generate", generate, ()), ("submitblock", submit, ()),
                 ("the miner", miner, ("-gen", "-genproclimit=1"))]
        for name, make_block, extra_args in cases:
            with self.subTest(name):
                self.check_named_block_survives(name, make_block, extra_args)

    def test_one_call_syncs_the_same_however_many_blocks_it_makes(self):
        counts = {}
        for blocks in (1, 20):
            work = tempfile.mkdtemp(prefix="zorvane-made-block-")
            self.addCleanup(shutil.rmtree, work, True)
            datadir = self.copy_of_base(work, "run")
            counting = Fault(BLOCK_STORE, calls=SYNCS, armed=False)
            self.addCleanup(counting.cleanup)
            node = self.node(datadir)
            node.start(timeout=60, env=counting.env())
            self.next_clock(node)
            counting.arm()
            self.assertEqual(len(node.rpc("generate", blocks, timeout=120)), blocks)
            counts[blocks] = counting.count()
            self.assertEqual(node.stop(), 0, node.stderr)
        self.assertGreater(counts[1], 0)
        self.assertEqual(counts[20], counts[1], counts)


if __name__ == "__main__":
    ZORVANED = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
