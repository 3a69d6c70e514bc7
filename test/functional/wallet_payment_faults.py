#!/usr/bin/env python3
"""Payments on a failing disk: with an I/O error injected at one of the wallet's writes of a sendtoaddress or
a sendmany, or with the volume full at one of them (a tmpfs, root only), the call fails or, after a restart,
the wallet holds the payment and does not offer its coins again; a payment the wallet did not record never
leaves the node. With every write, or every sync, of the wallet's files failing, the node stops in order, with
a failure status, and names the failed write and its error, and a call that met it answers that the wallet's
changes could not be written, not a key-pool text."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.faults import RENAMES, SYNCS, WRITES, Fault, sweep_points
from test_framework.volumes import fill, mount_tmpfs
from test_framework.wallet_fault_runs import (FOREIGN_ADDRESSES, STOP_TEXT, WALLET_FILES, FaultRun,
                                              funded_datadir, wallet_writes_of)

ZORVANED = None  # set from the command line

WRITE_FAILED = (-4, "Error: The wallet's changes could not be written to the disk")
FULL_DISK_TEXT = "Disk space is low!"
# The payments tried: the call and its parameters.
PAYMENTS = [
    ("sendtoaddress", (FOREIGN_ADDRESSES[0], 0.01)),
    ("sendmany", ("", {FOREIGN_ADDRESSES[0]: 0.01, FOREIGN_ADDRESSES[1]: 0.02})),
]


class PaymentFaultTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)

    def check_after_restart(self, run, reported):
        """The restarted wallet holds every payment a call reported, and offers none of their coins again;
        the node sent no payment its wallet does not hold."""
        node = run.restart()
        unspent = {(u["txid"], u["vout"]) for u in node.rpc("listunspent", 0)}
        for txid in reported:
            payment = node.rpc("gettransaction", txid)
            spent = {(i["txid"], i["vout"]) for i in node.rpc("decoderawtransaction", payment["hex"])["vin"]}
            self.assertFalse(spent & unspent, txid)
        for txid in node.rpc("getrawmempool"):
            node.rpc("gettransaction", txid)
        self.assertEqual(node.stop(), 0, node.stderr)

    def test_an_io_error_at_each_point_of_a_payment(self):
        for method, params in PAYMENTS:
            total = wallet_writes_of(self, ZORVANED, self.base, method, *params)
            for nth in sweep_points(total, 6):
                with self.subTest(call=method, nth=nth, of=total):
                    fault = Fault(WALLET_FILES, nth=nth, repeat=0, error="EIO", armed=False)
                    run = FaultRun(self, ZORVANED, self.base, fault)
                    outcome = run.call(method, *params)
                    run.end()
                    # A call that failed met the disk: the node stopped, saying which write failed.
                    if outcome[0] != "ok":
                        self.assertTrue(run.stopped_naming_the_write(), run.node.stderr)
                    if outcome[0] == "error":
                        self.assertEqual((outcome[1].code, outcome[1].message), WRITE_FAILED)
                    self.check_after_restart(run, [outcome[1]] if outcome[0] == "ok" else [])

    def test_a_full_volume_at_each_point_of_a_payment(self):
        # Payments one after another on a volume with little room left: the room runs out at some write of
        # one of them, a different one for each room left.
        for method, params in PAYMENTS:
            for slack in (0, 4096, 16384):
                with self.subTest(call=method, slack=slack):
                    mountpoint = mount_tmpfs(self, "96m")
                    fault = Fault(WALLET_FILES, nth=0, armed=False)
                    run = FaultRun(self, ZORVANED, self.base, fault, datadir=os.path.join(mountpoint, "node"),
                                   log_elsewhere=True)
                    filler = os.path.join(mountpoint, "filler")
                    fill(filler, slack)
                    reported = []
                    for _ in range(60):
                        outcome = run.call(method, *params)
                        if outcome[0] != "ok":
                            break
                        reported.append(outcome[1])
                    self.assertNotEqual(outcome[0], "ok", "the volume never filled")
                    self.assertEqual(run.node.wait_exit(timeout=120), 1, run.node.stderr)
                    self.assertIn("Error: " + FULL_DISK_TEXT, run.node.stderr)
                    if outcome[0] == "error":
                        self.assertEqual((outcome[1].code, outcome[1].message), WRITE_FAILED)
                    os.remove(filler)
                    self.check_after_restart(run, reported)


class FailingWalletDiskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED, blocks=1)

    def test_every_write_or_sync_failing_stops_the_node_naming_it(self):
        for name, calls in (("writes", WRITES + RENAMES), ("syncs", SYNCS)):
            with self.subTest(failing=name):
                fault = Fault(WALLET_FILES, calls=calls, nth=1, repeat=0, error="EIO", armed=False)
                run = FaultRun(self, ZORVANED, self.base, fault)
                answers = []
                for _ in range(20):
                    outcome = run.call("getnewaddress")
                    if outcome[0] == "lost" or run.node.process.poll() is not None:
                        break
                    if outcome[0] == "error":
                        answers.append((outcome[1].code, outcome[1].message))
                self.assertEqual(run.node.wait_exit(timeout=120), 1, run.node.stderr)
                self.assertTrue(answers, "no call failed")
                self.assertEqual(set(answers), {WRITE_FAILED})
                self.assertTrue(run.stopped_naming_the_write(), run.node.stderr)
                stop = re.search(re.escape("Error: " + STOP_TEXT) + r"(.*) failed: (.*)\)\n", run.node.stderr)
                self.assertIsNotNone(stop, run.node.stderr)
                self.assertEqual(stop.group(2), "Input/output error")


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
