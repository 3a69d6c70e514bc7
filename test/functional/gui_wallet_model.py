#!/usr/bin/env python3
"""zorvane-qt's wallet model on a virtual X server: the program (-regtest -server -debug=qt) is paid by
a second node B (zorvaned -algo=sha256d on the chain fixture, holding the fixture key) and its balance
follows; a labelled "getnewaddress" reaches the model's address-book notice, and after "encryptwallet"
and a restart every "walletpassphrase" and "walletlock" reaches its key-store notice. The passphrase
never enters the debug log. The main window is saved as "main". Run under xvfb-run (the script starts
it itself); without xvfb-run or xdotool the test is skipped (status 77)."""

import os
import shutil
import sys
import tempfile
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.fixture_blocks import fixture_key
from test_framework.gui_harness import GuiNode, read, run_tests_under_xvfb
from test_framework.screen import Screen
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import wait_until

ZORVANE_QT = None  # set from the command line
ZORVANED = None
SHOTS = None
PASSPHRASE = "correct horse battery staple"
KEY_STORE_LINE = "NotifyKeyStoreStatusChanged"
# Mining and rescans may take a while on a loaded machine; no timing is tested.
RPC_TIMEOUT = 300


class GuiWalletModelTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], SHOTS)
        self.payer = Daemon(ZORVANED, extra_args=["-algo=sha256d", "-bind=127.0.0.1", "-listenonion=0",
                                                  "-loadblock=" + FIXTURE_BLOCKS], wallet=True)
        self.addCleanup(self.payer.cleanup)
        self.payer.start(timeout=120)
        self.payer.wait_for_blocks(150)
        self.payer.rpc("importprivkey", fixture_key()["wif"], "", True, timeout=RPC_TIMEOUT)
        datadir = os.path.join(self.home, "data")
        os.makedirs(datadir)
        self.gui = GuiNode(ZORVANE_QT, self.home, datadir, self.payer.port)
        self.addCleanup(self.gui.close)

    def test_paid_labelled_encrypted_and_unlocked(self):
        gui = self.gui
        gui.start()
        # RPC answers before the GUI thread has made the wallet model; the window is shown after it.
        window = self.screen.find("Zorvane Core")
        self.assertIsNotNone(window)
        address = gui.rpc.call("getnewaddress", "from B")
        notice = "NotifyAddressBookChanged: %s from B isMine=1 purpose=receive status=0" % address
        self.assertTrue(wait_until(lambda: notice in gui.log(), 30), gui.log()[-3000:])

        self.payer.rpc("sendtoaddress", address, 12.5)
        self.payer.rpc("generate", 1, timeout=RPC_TIMEOUT)
        self.assertTrue(wait_until(lambda: gui.rpc.call("getblockcount") == 151, 60))
        self.assertTrue(wait_until(lambda: Decimal(str(gui.rpc.call("getbalance"))) == Decimal("12.5"), 30))
        self.screen.shot("main")

        # Encrypting stops the program; it comes back with the wallet locked.
        gui.rpc.call("encryptwallet", PASSPHRASE)
        self.assertEqual(gui.wait(), 0)
        gui.close()
        gui.start()
        self.assertIsNotNone(self.screen.find("Zorvane Core"))
        for command, params in (("walletpassphrase", [PASSPHRASE, 60]), ("walletlock", [])):
            before = gui.log().count(KEY_STORE_LINE)
            gui.rpc.call(command, *params)
            self.assertTrue(wait_until(lambda: gui.log().count(KEY_STORE_LINE) == before + 1, 30),
                            (command, gui.log()[-3000:]))
        self.assertEqual(Decimal(str(gui.rpc.call("getbalance"))), Decimal("12.5"))
        gui.rpc.call("stop")
        self.assertEqual(gui.wait(), 0)
        self.assertNotIn(PASSPHRASE, read(gui.log_path))
        self.assertNotIn(PASSPHRASE, gui.output())


def main():
    global ZORVANE_QT, ZORVANED, SHOTS
    ZORVANE_QT, ZORVANED, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
    run_tests_under_xvfb(3)


if __name__ == "__main__":
    main()
