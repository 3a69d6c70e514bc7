#!/usr/bin/env python3
"""What the wallet holds as abandoned is on the disk when the call answers: an abandontransaction cut off by a
power cut at its answer finds the payment abandoned after the start, where nothing sends it. The cuts are replayed
from the fault library's journal under strict names; the wallet's idle flush is off in the runs, so that only what
the calls synced themselves is on the disk at their answers."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.faults import Fault, PowerCuts, TreeBefore
from test_framework.util import BLOCK_SPACING
from test_framework.wallet_fault_runs import FOREIGN_ADDRESSES, NODE_ARGS, funded_datadir

ZORVANED = None  # set from the command line

# Nothing of the wallet reaches the disk after a call but what the call synced itself.
NO_IDLE_FLUSH = ["-flushwallet=0"]
FIRST_AMOUNT = 1


def sends(node):
    """The wallet's payments: txid -> whether it is held as abandoned."""
    return {entry["txid"]: entry["abandoned"] for entry in node.rpc("listtransactions", "*", 1000)
            if entry["category"] == "send"}


class JournaledRun:
    """A node on a copy of base whose every sync is journaled: cut_at_answer() gives the data directory a power
    cut leaves just after the last answer, and the node is then killed."""

    def __init__(self, test, base, extra_args):
        self.test = test
        self.work = tempfile.mkdtemp(prefix="zorvane-abandoned-")
        test.addCleanup(shutil.rmtree, self.work, True)
        self.datadir = os.path.join(self.work, "run")
        shutil.copytree(base, self.datadir)
        self.before = TreeBefore(self.datadir, os.path.join(self.work, "before"))
        self.fault = Fault([self.datadir, self.datadir + "/*"], journal=True)
        test.addCleanup(self.fault.cleanup)
        self.node = Daemon(ZORVANED, datadir=self.datadir, wallet=True, extra_args=NODE_ARGS + list(extra_args))
        test.addCleanup(self.node.cleanup)
        self.node.start(timeout=60, env=self.fault.env())

    def cut_at_answer(self):
        """The tree of a power cut after the last sync made so far; the node is killed afterwards."""
        cuts = PowerCuts(self.before, self.fault.journal())
        self.node.cleanup()
        target = os.path.join(self.work, "cut")
        cuts.build(cuts.points()[-1], target)
        return target

    def start_on(self, datadir):
        """A node without the fault or the run's options on datadir, once its start-up is done."""
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=NODE_ARGS)
        self.test.addCleanup(node.cleanup)
        node.start(timeout=120)
        return node


def mine_one(node):
    """One block on node, its mock clock a block spacing past the tip; the block's txids."""
    node.rpc("setmocktime", node.rpc("getblock", node.rpc("getbestblockhash"))["time"] + BLOCK_SPACING)
    return node.rpc("getblock", node.rpc("generate", 1, timeout=120)[0])["tx"]


class AbandonedPaymentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)

    def test_an_abandon_cut_off_at_its_answer_is_abandoned_after_the_start(self):
        # A payment that stays out of the pool (no broadcasting), on the disk before the journaled run.
        base = tempfile.mkdtemp(prefix="zorvane-abandon-base-")
        self.addCleanup(shutil.rmtree, base, True)
        shutil.copytree(self.base, base, dirs_exist_ok=True)
        node = Daemon(ZORVANED, datadir=base, wallet=True, extra_args=NODE_ARGS + ["-walletbroadcast=0"])
        self.addCleanup(node.cleanup)
        node.start(timeout=60)
        balance = node.rpc("getbalance")
        txid = node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], FIRST_AMOUNT)
        self.assertEqual(node.stop(), 0, node.stderr)

        run = JournaledRun(self, base, ["-walletbroadcast=0"] + NO_IDLE_FLUSH)
        self.assertIsNone(run.node.rpc("abandontransaction", txid))
        self.assertEqual(run.node.rpc("getbalance"), balance)

        # Broadcasting on: a payment found not abandoned would go back into the pool and into the block.
        node = run.start_on(run.cut_at_answer())
        self.assertEqual(sends(node), {txid: True})
        self.assertEqual(node.rpc("getbalance"), balance)
        self.assertEqual(node.rpc("getrawmempool"), [])
        self.assertNotIn(txid, mine_one(node))
        self.assertEqual(node.rpc("getrawmempool"), [])
        self.assertEqual(node.rpc("gettransaction", txid)["confirmations"], 0)
        self.assertEqual(node.stop(), 0, node.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
