#!/usr/bin/env python3
"""zorvane-qt's send page on a virtual X server. The program (-regtest -server -debug=qt -algo=sha256d)
is paid by a second node B (zorvaned on the chain fixture) and starts with coin control switched on and a
custom fee of "total at least" 0.01234 in its settings file. Alt+2 shows the send page ("send"); B's
address and an amount typed in and Send give the confirmation ("send-confirm"); Yes sends, B holds the
payment after a block and the transaction's fee is the custom one. The coin control dialog opens from the
page ("coin-control"). A wrong address is refused and "abc" does not reach the amount field: after Send
nothing is in the memory pool. A payment the wallet cannot record (every write of its files failing, through
the preloaded fault-injection library) shows why over the page's "not sent" box ("send-not-recorded"), which
is drawn once the reason is answered ("send-not-sent"); the program waits until both are read, then ends with
a failure status. Run under xvfb-run (the script starts it itself); without xvfb-run or xdotool the test is
skipped (status 77)."""

import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.faults import Fault
from test_framework.gui_harness import run_tests_under_xvfb
from test_framework.gui_payer import GuiPageTestCase, mine, start_paid_gui
from test_framework.screen import error_box_drawn
from test_framework.util import wait_until
from test_framework.wallet_fault_runs import STOP_TEXT, WALLET_FILES

ZORVANE_QT = None  # set from the command line
ZORVANED = None
CUSTOM_FEE_PILTS = 1234000  # "total at least": the fee of a small transaction is exactly this
COIN = 100000000


class GuiSendPageTest(GuiPageTestCase):
    def click(self, window, place):
        x, y = place
        self.screen.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
        time.sleep(0.3)

    def fill_entry(self, window, address, amount):
        """Types address and amount over what the page's first entry holds."""
        self.screen.keys(window, "alt+t", "ctrl+a")  # "Pay &To:"
        self.type_into(window, address)
        self.screen.keys(window, "Tab", "Tab", "ctrl+a")
        self.type_into(window, amount)

    def test_send_with_custom_fee_coin_control_and_refused_input(self):
        self.payer, self.gui = start_paid_gui(self, (ZORVANE_QT, ZORVANED), self.home, [
            "fCoinControlFeatures=true", "fFeeSectionMinimized=false", "nFeeRadio=1", "nCustomFeeRadio=1",
            "nTransactionFee=%d" % CUSTOM_FEE_PILTS])
        payer, gui = self.payer, self.gui
        window = self.dialog("Zorvane Core")
        self.screen.xdotool("windowsize", "--sync", window, "1000", "900")  # the whole entry in view
        self.screen.keys(window, "alt+2")
        self.screen.shot("send")

        # A wrong address is marked and refused, "abc" never becomes an amount: nothing is sent.
        self.fill_entry(window, "notanaddress", "abc")
        self.screen.keys(window, "alt+e")
        self.screen.shot("send-refused")
        self.assertIsNone(self.screen.find("^Confirm send coins$", timeout=3))
        self.assertEqual(gui.rpc.call("getrawmempool"), [])

        target = payer.rpc("getnewaddress")
        self.fill_entry(window, target, "1.5")
        self.screen.keys(window, "alt+e")
        confirm = self.dialog("^Confirm send coins$")
        self.screen.shot("send-confirm")
        self.screen.keys(confirm, "alt+y")
        self.assertTrue(wait_until(lambda: len(gui.rpc.call("getrawmempool")) == 1, 30), gui.log()[-3000:])
        txid = gui.rpc.call("getrawmempool")[0]
        self.assertTrue(wait_until(lambda: txid in payer.rpc("getrawmempool"), 60))
        mine(self, payer, gui)
        self.assertTrue(wait_until(lambda: payer.rpc("getreceivedbyaddress", target) == 1.5, 30))
        fee = gui.rpc.call("gettransaction", txid)["fee"]
        self.assertEqual(round(-fee * COIN), CUSTOM_FEE_PILTS)

        self.screen.keys(window, "alt+2")
        self.open_coin_control(window)

    def test_a_payment_the_wallet_cannot_record_shows_why_then_ends_with_a_failure_status(self):
        fault = Fault(WALLET_FILES, nth=1, repeat=0, error="EIO", armed=False)
        self.addCleanup(fault.cleanup)
        self.payer, self.gui = start_paid_gui(self, (ZORVANE_QT, ZORVANED), self.home, env=fault.env())
        payer, gui = self.payer, self.gui
        window = self.dialog("Zorvane Core")
        self.screen.xdotool("windowsize", "--sync", window, "1000", "900")
        self.screen.keys(window, "alt+2")
        self.fill_entry(window, payer.rpc("getnewaddress"), "1.5")
        self.screen.keys(window, "alt+e")
        confirm = self.dialog("^Confirm send coins$")
        # From the payment's first write on, every write of the wallet's files fails.
        fault.arm()
        self.screen.keys(confirm, "alt+y")

        # The reason of the stop comes over the page's own box, and the program waits for both to be read: the
        # page's box is drawn once the reason's is answered (mapped is not enough: a window raised over it
        # would hide it).
        reason = self.dialog("^Zorvane - Error$")
        not_sent = self.dialog("^Zorvane - Send Coins$")
        self.assertTrue(self.screen.drawn(reason, error_box_drawn))
        self.screen.shot("send-not-recorded")
        self.assertTrue(fault.failed())
        self.assertIn("*** " + STOP_TEXT, gui.log())
        self.screen.keys(reason, "Return")
        self.assertIsNotNone(self.screen.find("^Zorvane - Send Coins$", timeout=5))
        self.assertTrue(self.screen.drawn(not_sent, error_box_drawn), "the \"not sent\" box is not drawn")
        self.screen.shot("send-not-sent")
        self.assertIsNone(gui.process.poll())
        self.screen.keys(not_sent, "Return")
        self.assertEqual(gui.wait(), 1, gui.output())
        self.assertIn("Shutdown: done", gui.log())
        self.assertEqual(payer.rpc("getrawmempool"), [])

    def open_coin_control(self, window):
        """The "Inputs..." button of the coin control section, at its place on the page."""
        self.click(window, COIN_CONTROL_BUTTON)
        box = self.dialog("^Coin Selection$")
        self.screen.shot("coin-control")
        self.screen.keys(box, "Escape")


# Places on the page of a main window without decorations, in window coordinates.
COIN_CONTROL_BUTTON = (60, 117)


def main():
    global ZORVANE_QT, ZORVANED
    ZORVANE_QT, ZORVANED, GuiPageTestCase.shots = sys.argv[1], sys.argv[2], sys.argv[3]
    run_tests_under_xvfb(3)


if __name__ == "__main__":
    main()
