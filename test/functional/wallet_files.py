#!/usr/bin/env python3
"""The wallet file through the daemon's life: a fresh start writes "wallet.dat" with a default key from a
topped-up pool and an automatic backup named by the UTC minute; a restart and a restart after kill -9
load it again; automatic backups can be switched off; -disablewallet leaves no wallet file."""

import datetime
import os
import signal
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon

ZORVANED = None  # set from the command line

LOAD_ERRORS = ("Error loading wallet.dat", "Error reading wallet.dat", "corrupt")


def minute(when):
    return when.strftime("%Y-%m-%d-%H-%M")


class WalletFilesTest(unittest.TestCase):
    def setUp(self):
        self.node = Daemon(ZORVANED, extra_args=["-keypool=5"], wallet=True)

    def tearDown(self):
        self.node.cleanup()

    def assert_clean_load(self, log):
        for text in LOAD_ERRORS:
            self.assertNotIn(text, log)
        self.assertIn("setExternalKeyPool.size() = 4\n", log)
        self.assertIn("mapAddressBook.size() = 1\n", log)

    def test_a_fresh_wallet_is_written_backed_up_and_loaded_again(self):
        before = datetime.datetime.utcnow()
        self.node.start()
        after = datetime.datetime.utcnow()
        wallet = os.path.join(self.node.chaindir, "wallet.dat")
        self.assertTrue(os.path.isfile(wallet))
        self.assertEqual(os.stat(wallet).st_mode & 0o777, 0o600)
        backups = os.listdir(os.path.join(self.node.chaindir, "backups"))
        self.assertEqual(len(backups), 1, backups)
        self.assertIn(backups[0], {"wallet.dat." + minute(before), "wallet.dat." + minute(after)})
        log = self.node.log()
        self.assert_clean_load(log)
        self.assertIn("Performing wallet upgrade to 61000\n", log)
        self.assertEqual(self.node.stop(), 0)

        self.node.start()
        log = self.node.log()
        self.assert_clean_load(log)
        self.assertNotIn("Performing wallet upgrade", log)
        self.assertEqual(self.node.stop(), 0)

        # Killed without a shutdown, the wallet still loads from its file and the log.
        self.node.start()
        self.node.stop(sig=signal.SIGKILL)
        self.node.start()
        self.assert_clean_load(self.node.log())
        self.assertEqual(self.node.stop(), 0)

    def test_automatic_backups_can_be_switched_off(self):
        self.node.start(["-createwalletbackups=0"])
        self.assertIn("Automatic wallet backups are disabled!\n", self.node.log())
        backups = os.path.join(self.node.chaindir, "backups")
        self.assertEqual(os.listdir(backups) if os.path.isdir(backups) else [], [])
        self.assertEqual(self.node.stop(), 0)

    def test_a_disabled_wallet_leaves_no_file(self):
        self.node.cleanup()
        self.node = Daemon(ZORVANED, extra_args=["-keypool=5"])
        self.node.start()
        log = self.node.log()
        self.assertIn("Wallet disabled!\n", log)
        self.assertIn("wallet is NULL\n", log)
        self.assertFalse(os.path.exists(os.path.join(self.node.chaindir, "wallet.dat")))
        self.assertEqual(self.node.stop(), 0)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
