#!/usr/bin/env python3
"""What a wallet call answers when a sync fails under it, held against what the restart shows. A sync of the
database log that fails during an encryption stops the node naming wallet.dat and the system's error, not an
internal error, and before the commit leaves the wallet plain."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.faults import SYNCS, Fault, sweep_points
from test_framework.wallet_fault_runs import FaultRun

ZORVANED = None  # set from the command line

NOT_WRITTEN = "Error: The wallet's changes could not be written to the disk"


class EncryptionLogSyncTest(unittest.TestCase):
    """An encryption long enough that the database log is synced before its commit: a wallet of 4000 keys, in the
    database's 1 MiB cache, pushes pages of the unfinished encryption out, syncing the log first."""

    KEYS = ["-keypool=4000", "-algo=sha256d", "-listenonion=0", "-connect=0"]

    def test_a_failed_log_sync_before_the_commit_names_the_wallet_file_and_the_error(self):
        node = Daemon(ZORVANED, wallet=True, extra_args=self.KEYS)
        self.addCleanup(node.cleanup)
        node.start(timeout=120)
        self.assertEqual(node.stop(), 0, node.stderr)
        log_syncs = ["*/regtest/database/log.*"]
        counting = Fault(log_syncs, calls=SYNCS, nth=0, armed=False)
        run = FaultRun(self, ZORVANED, node.datadir, counting, extra_args=self.KEYS[:1])
        self.assertEqual(run.call("encryptwallet", "secret", timeout=300)[0], "ok")
        syncs = counting.count()
        self.assertEqual(run.node.wait_exit(timeout=120), 0, run.node.stderr)
        self.assertGreater(syncs, 2)
        plain_stops = 0
        # The node stops by itself after the answer: the last syncs counted may be of the stop, after every file
        # was detached, when the log is no longer needed.
        for nth in sweep_points(syncs * 3 // 4, 6):
            with self.subTest(sync=nth, of=syncs):
                fault = Fault(log_syncs, calls=SYNCS, nth=nth, repeat=1, error="EIO", armed=False)
                run = FaultRun(self, ZORVANED, node.datadir, fault, extra_args=self.KEYS[:1])
                outcome = run.call("encryptwallet", "secret", timeout=300)
                self.assertEqual(run.node.wait_exit(timeout=120), 1, run.node.stderr)
                stderr = run.node.stderr
                self.assertNotIn("A fatal internal error occurred", stderr)
                self.assertTrue(run.stopped_naming_the_write(), stderr)
                self.assertRegex(stderr, r"Error: Failed to write to the wallet database \(.*wallet\.dat failed: "
                                         r"Input/output error\)")
                restarted = run.restart()
                encrypted = "unlocked_until" in restarted.rpc("getwalletinfo")
                self.assertEqual(restarted.stop(), 0, restarted.stderr)
                if outcome[0] == "ok":
                    self.assertTrue(encrypted)
                else:
                    self.assertEqual((outcome[1].code, outcome[1].message), (-4, NOT_WRITTEN))
                    self.assertFalse(encrypted)
                    plain_stops += 1
        # Some of the syncs came before the commit.
        self.assertGreater(plain_stops, 0)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
