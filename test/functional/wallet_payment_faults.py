#!/usr/bin/env python3
"""Payments on a failing disk: with an I/O error or a full disk injected at each of the wallet's writes and syncs of
a sendtoaddress or a sendmany, or with the volume full at one of them (a tmpfs, root only), a call that answers a
txid has its payment in the wallet after a restart, which does not offer its coins again; a call that answers an
error leaves, after a restart, no payment but one held as abandoned, nothing in the pool and the balance as
before. A failure after the payment was committed stops the node but leaves its txid answer. With every write, or
every sync, of the wallet's files failing, the node stops in order, with a failure status, and names the failed
write and its error, and a call that met it answers that the wallet's changes could not be written or, where its
data had reached the database log before a sync failed, that they may not have reached the disk, also where it went
on to succeed, never a key-pool text or a success."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.faults import RENAMES, SYNCS, WRITES, Fault, sweep_points
from test_framework.volumes import fill, mount_tmpfs
from test_framework.wallet_fault_runs import (FOREIGN_ADDRESSES, STOP_TEXT, WALLET_FILES, FaultRun,
                                              funded_datadir, wallet_write_counts)

ZORVANED = None  # set from the command line

WRITE_FAILED = (-4, "Error: The wallet's changes could not be written to the disk")
WRITE_UNCERTAIN = (-4, "Error: The wallet's changes may not have reached the disk; check them after the restart")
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

    def check_after_restart(self, run, reported, answered=True, balance=None):
        """The restarted wallet holds every payment a call reported, and offers none of their coins again.
        When every call was answered (answered), it holds no other payment but ones held as abandoned, the
        pool holds none of those, and the balance is as before when one is given."""
        node = run.restart()
        unspent = {(u["txid"], u["vout"]) for u in node.rpc("listunspent", 0)}
        for txid in reported:
            payment = node.rpc("gettransaction", txid)
            spent = {(i["txid"], i["vout"]) for i in node.rpc("decoderawtransaction", payment["hex"])["vin"]}
            self.assertFalse(spent & unspent, txid)
        sends = {entry["txid"] for entry in node.rpc("listtransactions", "*", 1000)
                 if entry["category"] == "send" and not entry["abandoned"]}
        pool = set(node.rpc("getrawmempool"))
        for txid in pool:
            node.rpc("gettransaction", txid)
        if answered:
            self.assertEqual(sends, set(reported))
            self.assertLessEqual(pool, set(reported))
        if balance is not None:
            self.assertEqual(node.rpc("getbalance"), balance)
        self.assertEqual(node.stop(), 0, node.stderr)

    def test_a_failing_disk_at_each_point_of_a_payment(self):
        # Every write and sync of the call itself with an I/O error from there on, a few of them with the disk
        # full, and a few of the stop after the call.
        for method, params in PAYMENTS:
            in_call, total = wallet_write_counts(self, ZORVANED, self.base, method, *params)
            points = [("EIO", nth) for nth in range(1, in_call + 1)]
            points += [("ENOSPC", nth) for nth in sweep_points(in_call, 4)]
            points += [("EIO", in_call + nth) for nth in sweep_points(total - in_call, 3)]
            txid_after_failure = False
            for error, nth in points:
                with self.subTest(call=method, error=error, nth=nth, of=total):
                    fault = Fault(WALLET_FILES, nth=nth, repeat=0, error=error, armed=False)
                    run = FaultRun(self, ZORVANED, self.base, fault)
                    balance = run.node.rpc("getbalance")
                    outcome = run.call(method, *params)
                    met_in_call = fault.failed()
                    run.end()
                    # A call that met the disk: the node stopped in order, saying which write failed (or, for a
                    # full disk, that the disk is full).
                    if outcome[0] != "ok" or met_in_call:
                        self.assertEqual(run.node.returncode, 1, run.node.stderr)
                        self.assertIn("*** " + STOP_TEXT, run.node.log())
                        if error == "EIO":
                            self.assertTrue(run.stopped_naming_the_write(), run.node.stderr)
                    if outcome[0] == "error":
                        self.assertEqual((outcome[1].code, outcome[1].message), WRITE_FAILED)
                    txid_after_failure |= outcome[0] == "ok" and met_in_call
                    self.check_after_restart(run, [outcome[1]] if outcome[0] == "ok" else [],
                                             answered=outcome[0] != "lost",
                                             balance=balance if outcome[0] == "error" else None)
            # The syncs after the commit failed too, and the payment stood.
            self.assertTrue(txid_after_failure, method)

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
                    self.check_after_restart(run, reported, answered=outcome[0] == "error")


class FailingWalletDiskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)

    def test_every_write_or_sync_failing_stops_the_node_naming_it(self):
        # A failed sync comes after the records it was to put on the disk reached the log.
        for name, calls, expected in (("writes", WRITES + RENAMES, {WRITE_FAILED, WRITE_UNCERTAIN}),
                                      ("syncs", SYNCS, {WRITE_UNCERTAIN})):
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
                self.assertLessEqual(set(answers), expected)
                self.assertTrue(run.stopped_naming_the_write(), run.node.stderr)
                stop = re.search(re.escape("Error: " + STOP_TEXT) + r"(.*) failed: (.*)\)\n", run.node.stderr)
                self.assertIsNotNone(stop, run.node.stderr)
                self.assertEqual(stop.group(2), "Input/output error")

    def test_a_call_whose_own_write_failed_answers_that(self):
        # Each call writes and syncs through handles whose closing checkpoint drops its result, or syncs at its
        # end; each went on to succeed before. The records of all but the abandon whose write failed reached the
        # log before their sync failed. (calls failing, method, parameters made before the fault, the answer)
        abandoned = lambda node: (node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], 0.5),)
        cases = [
            (SYNCS, "move", lambda node: ("", "other", 0.5), WRITE_UNCERTAIN),
            (SYNCS, "addmultisigaddress", lambda node: (1, [node.rpc("getaccountaddress", "")]), WRITE_UNCERTAIN),
            (SYNCS, "setaccount", lambda node: (node.rpc("getnewaddress"), "other"), WRITE_UNCERTAIN),
            (WRITES, "abandontransaction", abandoned, WRITE_FAILED),
            (SYNCS, "abandontransaction", abandoned, WRITE_UNCERTAIN),
        ]
        for calls, method, make_params, answer in cases:
            with self.subTest(call=method, failing=calls[0]):
                fault = Fault(WALLET_FILES, calls=calls, nth=1, repeat=0, error="EIO", armed=False)
                # Without broadcasting a payment stays out of the pool: it can be abandoned.
                run = FaultRun(self, ZORVANED, self.base, fault, extra_args=["-walletbroadcast=0"])
                params = make_params(run.node)
                outcome = run.call(method, *params)
                run.end()
                self.assertEqual(outcome[0], "error", outcome)
                self.assertEqual((outcome[1].code, outcome[1].message), answer)
                self.assertTrue(run.stopped_naming_the_write(), run.node.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
