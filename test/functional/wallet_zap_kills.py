#!/usr/bin/env python3
"""-zapwallettxes killed at a spread of the wallet's writes of its start (the fault-injection library sends SIGKILL
at the chosen write): the next plain start finds the wallet's history as it was before the zap, its balance,
its transactions in their order and, in mode 1, their comments and times; a start that finds the zap cut short
says so and finishes it, and the start after that has nothing left to finish."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import READY_LINE, Daemon
from test_framework.faults import Fault, sweep_points
from test_framework.util import BLOCK_SPACING, mine_spaced, wait_until
from test_framework.wallet_fault_runs import FOREIGN_ADDRESSES, NODE_ARGS, WALLET_FILES, funded_datadir

ZORVANED = None  # set from the command line

UNFINISHED_TEXT = "by an earlier -zapwallettxes start did not finish"
FINISHED_TEXT = "The removal of the wallet's transactions by -zapwallettxes is finished"
# The kill points tried per mode, spread over the writes of the whole zap start and its stop.
KILL_POINTS = {"1": 14, "2": 8}


def history(node):
    return node.rpc("listtransactions", "*", 1000)


def without_metadata(entries):
    """What a zap without metadata keeps of each history entry."""
    kept = ("txid", "category", "amount", "address", "vout", "confirmations", "blockhash")
    return sorted(tuple(str(e.get(k)) for k in kept) for e in entries)


class ZapKillTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Mined coins and two confirmed payments that carry a comment, a recipient's name and an account.
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)
        node = Daemon(ZORVANED, datadir=cls.base, wallet=True, extra_args=NODE_ARGS)
        cls.addClassCleanup(node.cleanup)
        node.start(timeout=60)
        node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], 1.5, "the rent", "landlord")
        node.rpc("sendfrom", "", FOREIGN_ADDRESSES[1], 0.25, 1, False, "the bike")
        mine_spaced(node, int(time.time()) - 2 * BLOCK_SPACING, 1)
        cls.balance = node.rpc("getbalance")
        cls.history = history(node)
        if node.stop() != 0:
            raise AssertionError("unclean stop: %r" % node.stderr)
        comments = [e for e in cls.history if e.get("comment") in ("the rent", "the bike")]
        if len(comments) != 2 or cls.balance <= 0:
            raise AssertionError("the fixture lacks its payments: %r" % cls.history)

    def node_on_copy(self):
        datadir = tempfile.mkdtemp(prefix="zorvane-zap-")
        self.addCleanup(shutil.rmtree, datadir, True)
        shutil.copytree(self.base, datadir, dirs_exist_ok=True)
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=NODE_ARGS)
        self.addCleanup(node.cleanup)
        return node

    def zap_start(self, node, mode, fault):
        """A -zapwallettxes start under the fault, stopped once it is done unless the kill came first."""
        fault_env = fault.env()
        self.addCleanup(fault.cleanup)
        node.start(["-zapwallettxes=" + mode], wait=False, env=fault_env)
        ended = lambda: node.process.poll() is not None
        self.assertTrue(wait_until(lambda: ended() or READY_LINE in node.log(), 120), node.log()[-3000:])
        if ended():
            return node.wait_exit()
        return node.stop()

    def check_history(self, node, mode):
        self.assertEqual(node.rpc("getbalance"), self.balance)
        if mode == "1":
            self.assertEqual(history(node), self.history)
        else:
            self.assertEqual(without_metadata(history(node)), without_metadata(self.history))

    def test_a_zap_killed_at_any_write_keeps_the_history(self):
        for mode, points in KILL_POINTS.items():
            counting = Fault(WALLET_FILES, nth=0)
            node = self.node_on_copy()
            self.assertEqual(self.zap_start(node, mode, counting), 0, node.stderr)
            total = counting.count()
            self.assertGreater(total, 0)
            node.start(timeout=120)
            self.check_history(node, mode)
            self.assertEqual(node.stop(), 0, node.stderr)

            interrupted = 0
            for nth in sweep_points(total, points):
                with self.subTest(mode=mode, nth=nth, of=total):
                    fault = Fault(WALLET_FILES, nth=nth, error="kill")
                    node = self.node_on_copy()
                    status = self.zap_start(node, mode, fault)
                    self.assertEqual(status, -9 if fault.failed() else 0, node.stderr)
                    node.start(timeout=120)
                    log = node.log()
                    self.check_history(node, mode)
                    self.assertEqual(node.stop(), 0, node.stderr)
                    if UNFINISHED_TEXT not in log:
                        continue
                    interrupted += 1
                    self.assertIn("Rescanning last 13 blocks (from block 0)...\n", log)
                    self.assertIn(FINISHED_TEXT, log)
                    # Finished: the next start neither rescans all nor says it again.
                    node.start(timeout=120)
                    log = node.log()
                    self.assertNotIn(UNFINISHED_TEXT, log)
                    self.assertNotIn("(from block 0)", log)
                    self.check_history(node, mode)
                    self.assertEqual(node.stop(), 0, node.stderr)
            # The sweep met the zap between its erasure and its end.
            self.assertGreater(interrupted, 0, "no kill point fell inside the zap (%d writes)" % total)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
