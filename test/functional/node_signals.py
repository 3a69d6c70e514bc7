#!/usr/bin/env python3
"""zorvaned and the process signals: SIGTERM and SIGINT stop it in order with status 0, SIGHUP makes it
write to a new debug.log after the old one was moved away, and a start-up that fails after worker
threads started still ends cleanly."""

import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon

ZORVANED = None  # set from the command line


class SignalTest(unittest.TestCase):
    def setUp(self):
        self.node = Daemon(ZORVANED)

    def tearDown(self):
        self.node.cleanup()

    def test_termination_and_interrupt_stop_the_node(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.node.start()
                began = time.monotonic()
                self.assertEqual(self.node.stop(sig), 0, self.node.stderr)
                self.assertLess(time.monotonic() - began, 10)
                log = self.node.log()
                self.assertIn("PrepareShutdown: In progress...\n", log)
                self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])
                self.assertEqual(self.node.stderr, "")

    def test_hang_up_reopens_a_moved_log(self):
        self.node.start()
        moved = self.node.log_path + ".1"
        os.rename(self.node.log_path, moved)
        self.node.send_signal(signal.SIGHUP)
        self.assertEqual(self.node.stop(), 0)
        with open(moved, encoding="utf-8") as f:
            old = f.read()
        with open(self.node.log_path, encoding="utf-8") as f:
            new = f.read()
        self.assertIn("init message: Done loading", old)
        self.assertNotIn("Shutdown: done", old)
        self.assertIn("Shutdown: done", new)
        self.assertNotIn("Done loading", new)

    def test_a_bad_spork_key_after_the_workers_started_ends_cleanly(self):
        self.node.start(["-sporkkey=not-a-key", "-par=8"], wait=False)
        self.assertEqual(self.node.wait_exit(timeout=60), 1)
        self.assertEqual(self.node.stderr, "Error: Unable to sign spork message, wrong key?\n")
        log = self.node.log()
        self.assertIn("Using 8 threads for script verification\n", log)
        self.assertNotIn("Done loading", log)
        self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
