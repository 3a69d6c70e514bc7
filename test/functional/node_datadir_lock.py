#!/usr/bin/env python3
"""One node per data directory: a second zorvaned waits for the data directory's lock, gives up after
about ten seconds with the lock message and status 1, and touches none of the first node's files."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon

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
            log_before = first.debug_log()

            began = time.monotonic()
            second.start(wait=False)
            status = second.wait_exit(timeout=60)
            waited = time.monotonic() - began

            self.assertEqual(status, 1)
            self.assertEqual(second.stderr, "Error: Cannot obtain a lock on data directory %s. Zorvane Core is "
                                            "probably already running.\n" % first.chaindir)
            self.assertGreaterEqual(waited, 9.5)
            self.assertLess(waited, 30)
            # The refused node never opened the shared log, and the first one still runs.
            self.assertEqual(first.debug_log(), log_before)
            self.assertIsNone(first.process.poll())
            self.assertEqual(first.stop(), 0)
            with open(estimates, "rb") as f:
                self.assertEqual(f.read(), b"estimates of the first node")
        finally:
            second.cleanup()
            first.cleanup()


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
