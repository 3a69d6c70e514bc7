#!/usr/bin/env python3
"""zorvane-qt's wallet pages on a virtual X server. The program (-regtest -server -debug=qt
-algo=sha256d) is paid by a second node B (zorvaned on the chain fixture, mining to itself): the debug
log shows the history model's load and each of its updates with the status it derived; after
"importprivkey" of a key B paid twelve times, each of the twelve reaches the model once, as a new row.
B pays three labelled addresses; the history page (Alt+4), the receiving address book and the message
dialog are saved as images, B's "signmessage" checks out, and the wallet is encrypted through the
Settings menu ("Wallet encrypted", status 0). After the restart a send over RPC needs the passphrase
(-13); a wrong one in the unlock dialog gives its box and the dialog stays, the right one unlocks and
the send goes through, and the Lock action locks again. Images go where gui_program.py puts its own.
Run under xvfb-run (the script starts it itself); without xvfb-run or xdotool the test is skipped
(status 77)."""

import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError
from test_framework.fixture_blocks import fixture_key
from test_framework.gui_harness import GuiNode, encrypt_through_menu, read, run_tests_under_xvfb
from test_framework.screen import Screen
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import wait_until

ZORVANE_QT = None  # set from the command line
ZORVANED = None
SHOTS = None
PASSPHRASE = "pages correct horse"
RPC_TIMEOUT = 300
WALLET_UNLOCK_NEEDED = -13


def update_lines(log, txid):
    """The derived statuses of the history model's updates of txid, in order (each update's status line
    is the next one of the GUI thread, though other threads' lines may come between)."""
    statuses = []
    lines = log.splitlines()
    for i, line in enumerate(lines):
        if "TransactionTablePriv::updateWallet: %s " % txid in line:
            derived = next((re.search(r"derivedStatus=(\d+)", later) for later in lines[i + 1:]
                            if "derivedStatus=" in later), None)
            if derived:
                statuses.append(int(derived.group(1)))
    return statuses


class GuiWalletPagesTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], SHOTS)
        self.payer = Daemon(ZORVANED, extra_args=[
            "-algo=sha256d", "-bind=127.0.0.1", "-listenonion=0", "-loadblock=" + FIXTURE_BLOCKS], wallet=True)
        self.addCleanup(self.payer.cleanup)
        self.payer.start(timeout=120)
        self.payer.wait_for_blocks(150)
        self.payer.rpc("importprivkey", fixture_key()["wif"], "", True, timeout=RPC_TIMEOUT)
        datadir = os.path.join(self.home, "data")
        os.makedirs(datadir)
        self.gui = GuiNode(ZORVANE_QT, self.home, datadir, self.payer.port, ["-algo=sha256d"])
        self.addCleanup(self.gui.close)

    def mine(self):
        height = self.payer.rpc("getblockcount")
        self.payer.rpc("generate", 1, timeout=RPC_TIMEOUT)
        self.assertTrue(wait_until(lambda: self.gui.rpc.call("getblockcount") == height + 1, 60))

    def type_into(self, window, text):
        self.screen.xdotool("windowfocus", "--sync", window)
        self.screen.xdotool("type", "--delay", "10", text)

    def click(self, window, x, y):
        self.screen.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
        time.sleep(0.3)

    def dialog(self, title):
        window = self.screen.find(title, timeout=20)
        self.assertIsNotNone(window, "no window %r:\n%s" % (title, self.gui.log()[-3000:]))
        return window

    def send_error(self, address):
        try:
            self.gui.rpc.call("sendtoaddress", address, 0.1)
        except RpcError as error:
            return error.code
        return None

    def history_and_rescan(self):
        gui = self.gui
        # Start-up is done before the GUI thread makes the wallet model.
        self.assertTrue(wait_until(lambda: "TransactionTablePriv::refreshWallet" in gui.log(), 30), gui.log()[-2000:])
        # A fresh tip ends the initial download: from then on payments arrive before their block.
        self.mine()
        txid = self.payer.rpc("sendtoaddress", gui.rpc.call("getnewaddress"), 3)
        self.assertTrue(wait_until(lambda: update_lines(gui.log(), txid)[:1] == [0], 30), gui.log()[-3000:])
        self.mine()
        # The block's notice is an update of a row the model holds.
        self.assertTrue(wait_until(lambda: len(update_lines(gui.log(), txid)) >= 2, 30), gui.log()[-3000:])
        self.assertEqual(set(update_lines(gui.log(), txid)[1:]), {1})

        # Twelve payments to a key of B's, then that key imported with a rescan.
        key_address = self.payer.rpc("getnewaddress")
        wif = self.payer.rpc("dumpprivkey", key_address)
        paid = [self.payer.rpc("sendtoaddress", key_address, 1 + i) for i in range(12)]
        self.mine()
        before = len(gui.log())
        gui.rpc.call("importprivkey", wif, "imported", True)
        self.assertTrue(wait_until(lambda: all(update_lines(gui.log(), t) for t in paid), 60), gui.log()[-5000:])
        after = gui.log()[before:]
        # Held back while the rescan ran, then replayed: each payment reaches the model once, as a new row.
        for t in paid:
            self.assertEqual(after.count("NotifyTransactionChanged: " + t), 1, t)
            self.assertEqual(update_lines(gui.log(), t), [0], t)

    def pages_and_encryption(self):
        gui = self.gui
        window = self.dialog("Zorvane Core")
        for i in range(3):
            self.payer.rpc("sendtoaddress", gui.rpc.call("getnewaddress", "from B %d" % (i + 1)), 2 + i)
        self.mine()
        self.screen.keys(window, "alt+4")
        self.screen.shot("history")
        self.screen.keys(window, "alt+f", "r")
        book = self.dialog("^Receiving addresses$")
        self.screen.shot("address-book")
        self.screen.keys(book, "Escape")

        signer = self.payer.rpc("getnewaddress")
        signature = self.payer.rpc("signmessage", signer, "pages")
        self.assertTrue(gui.rpc.call("verifymessage", signer, signature, "pages"))
        self.screen.keys(window, "alt+f", "v")
        signing = self.dialog("^Signatures - Sign / Verify a Message$")
        # The verify tab's fields at their places in the dialog, then "Verify &Message".
        time.sleep(1)  # the dialog takes its first input only once it is up
        for (x, y), text in (((100, 131), signer), ((337, 203), "pages"), ((337, 277), signature)):
            self.click(signing, x, y)
            self.type_into(signing, text)
        self.screen.keys(signing, "alt+m")
        self.screen.shot("sign-verify")
        self.screen.keys(signing, "Escape")

        done = encrypt_through_menu(self.screen, window, PASSPHRASE, self.dialog, shot="passphrase")
        self.assertIsNotNone(done, gui.log()[-3000:])
        self.screen.keys(done, "Return")
        self.assertEqual(gui.wait(), 0)
        gui.close()

    def unlock_and_lock(self):
        gui = self.gui
        gui.start()
        window = self.dialog("Zorvane Core")
        target = self.payer.rpc("getnewaddress")
        self.assertEqual(self.send_error(target), WALLET_UNLOCK_NEEDED)

        self.screen.keys(window, "alt+s", "u")
        ask = self.dialog("^Unlock wallet$")
        self.type_into(ask, "not the passphrase")
        self.screen.keys(ask, "Return")
        self.screen.keys(self.dialog("^Wallet unlock failed$"), "Return")
        self.assertIsNotNone(self.screen.find("^Unlock wallet$", timeout=5), "the dialog closed on a failure")
        self.screen.shot("unlock-failed")
        self.type_into(ask, PASSPHRASE)
        self.screen.keys(ask, "Return")
        self.assertTrue(wait_until(lambda: self.screen.find("^Unlock wallet$", timeout=0.2) is None, 20))
        self.assertIsNone(self.send_error(target))

        self.screen.keys(window, "alt+s", "l")
        self.assertTrue(wait_until(lambda: self.send_error(target) == WALLET_UNLOCK_NEEDED, 20))
        gui.rpc.call("stop")
        self.assertEqual(gui.wait(), 0)
        self.assertNotIn(PASSPHRASE, read(gui.log_path))

    def test_history_pages_encryption_and_unlock(self):
        self.gui.start()
        self.history_and_rescan()
        self.pages_and_encryption()
        self.unlock_and_lock()


def main():
    global ZORVANE_QT, ZORVANED, SHOTS
    ZORVANE_QT, ZORVANED, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
    run_tests_under_xvfb(3)


if __name__ == "__main__":
    main()
