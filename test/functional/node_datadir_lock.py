#!/usr/bin/env python3
"""One node per data directory: a second zorvaned waits for the data directory's lock, gives up after
about ten seconds with the lock message and status 1, and touches none of the first node's files. A
shutdown asked for while it waits, without any error, ends it with status 0."""

import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.util import wait_until

ZORVANED = None  # set from the command line


class DataDirLockTest(unittest.TestCase):
    def test_a_second_node_on_the_same_directory_stops(self):
        first = Daemon(ZORVANED)
        second = Daemon(ZORVANED, datadir=first.datadir)
        try:
            first.start()
            estimates = os.path.join(first.chaindir, "fee_estimates.dat")
            with open(estimates, "wb") as f:
                f.write(b"estimates of the first node")
            starts_before = first.debug_log().count("Zorvane version v")

            began = time.monotonic()
            second.start(wait=False)
            status = second.wait_exit(timeout=60)
            waited = time.monotonic() - began

            self.assertEqual(status, 1)
            self.assertEqual(second.stderr, "Error: Cannot obtain a lock on data directory %s. Zorvane Core is "
                                            "probably already running.\n" % first.chaindir)
            self.assertGreaterEqual(waited, 9.5)
            self.assertLess(waited, 30)
            # The refused node never wrote to the shared log (the first node's threads may still add lines),
            # and the first one still runs.
            log_after = first.debug_log()
            self.assertEqual(log_after.count("Zorvane version v"), starts_before)
            self.assertNotIn("Cannot obtain a lock", log_after)
            self.assertIsNone(first.process.poll())
            with open(estimates, "rb") as f:
                self.assertEqual(f.read(), b"estimates of the first node")
            self.assertEqual(first.stop(), 0)
        finally:
            second.cleanup()
            first.cleanup()

    def test_a_shutdown_asked_for_during_the_wait_is_no_failure(self):
        first = Daemon(ZORVANED)
        second = Daemon(ZORVANED, datadir=first.datadir)
        try:
            first.start()
            second.start(wait=False)
            # The second node handles SIGTERM once its start-up has begun; it then waits for the lock.
            self.assertTrue(wait_until(lambda: catches(second.process.pid, signal.SIGTERM), timeout=10))
            second.send_signal(signal.SIGTERM)
            self.assertEqual(first.stop(), 0)
            # With the lock it goes on, sees the request at the end of start-up, and stops in order.
            self.assertEqual(second.wait_exit(timeout=60), 0, second.stderr)
            self.assertEqual(second.stderr, "")
            self.assertTrue(second.log().endswith("Shutdown: done\n"), second.log()[-300:])
        finally:
            second.cleanup()
            first.cleanup()


def catches(pid, sig):
    """Whether the process has a handler of its own for the signal."""
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) & (1 << (sig - 1)) != 0
    return False


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
