#!/usr/bin/env python3
"""zorvane-qt's wallet encrypted through the Settings menu on a virtual X server, with automatic backups
on (-createwalletbackups=10): the backup its first start made holds the wallet's keys in the clear (their
32 bytes and WIF texts, learned from a dump); once the program has closed after "Wallet encrypted" no
file anywhere in its data directory holds one, and the backups folder holds one automatic backup, of the
encrypted wallet, as after "encryptwallet". Run under xvfb-run (the script starts it itself); without
xvfb-run or xdotool the test is skipped (status 77)."""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.gui_harness import GuiNode, encrypt_through_menu, run_tests_under_xvfb
from test_framework.screen import Screen
from test_framework.util import free_port
from test_framework.wallet_secrets import dumped_secrets, files_holding

ZORVANE_QT = None  # set from the command line
SHOTS = None
PASSPHRASE = "backups correct horse"
AUTOMATIC_BACKUP = re.compile(r"^wallet\.dat\.\d{4}-\d{2}-\d{2}-\d{2}-\d{2}$")


class GuiEncryptionBackupsTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], SHOTS)
        self.datadir = os.path.join(self.home, "data")
        os.makedirs(self.datadir)
        self.scratch = os.path.join(self.home, "scratch")
        os.makedirs(self.scratch)
        # No peer listens on the port: the wallet needs none.
        self.gui = GuiNode(ZORVANE_QT, self.home, self.datadir, free_port(),
                           ["-createwalletbackups=10", "-keypool=50", "-listenonion=0"])
        self.addCleanup(self.gui.close)

    def dialog(self, title):
        window = self.screen.find(title, timeout=60)
        self.assertIsNotNone(window, "no window %r:\n%s" % (title, self.gui.log()[-3000:]))
        return window

    def test_menu_encryption_replaces_the_plain_backups(self):
        gui = self.gui
        gui.start()
        backups = os.path.join(self.datadir, "regtest", "backups")
        secrets = dumped_secrets(gui.rpc.call, self.scratch)
        plain = files_holding(backups, secrets)
        self.assertTrue(plain and all(AUTOMATIC_BACKUP.match(name) for name in plain), plain)

        done = encrypt_through_menu(self.screen, self.dialog("Zorvane Core"), PASSPHRASE, self.dialog)
        self.assertIsNotNone(done, gui.log()[-3000:])
        self.screen.keys(done, "Return")
        self.assertEqual(gui.wait(), 0)

        self.assertEqual(files_holding(self.datadir, secrets), {})
        names = [name for name in os.listdir(backups) if AUTOMATIC_BACKUP.match(name)]
        self.assertEqual(len(names), 1, os.listdir(backups))
        with open(os.path.join(backups, names[0]), "rb") as f:
            self.assertIn(b"\x04mkey", f.read())
        log = gui.log()
        for name in plain:
            self.assertIn("Overwrote and removed %s: an automatic backup made before the wallet was encrypted"
                          % os.path.join(backups, name), log)


def main():
    global ZORVANE_QT, SHOTS
    ZORVANE_QT, SHOTS = sys.argv[1], sys.argv[2]
    run_tests_under_xvfb(2)


if __name__ == "__main__":
    main()
