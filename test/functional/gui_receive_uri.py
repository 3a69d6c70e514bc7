#!/usr/bin/env python3
"""zorvane-qt's receive page and payment URIs on a virtual X server. The program (-regtest -server
-debug=qt -algo=sha256d) is paid by a second node B (zorvaned on the chain fixture). A request made on
the receive page (Alt+3, label and amount, "Request payment") opens its dialog ("receive-qr"), whose QR
code zbarimg reads off the screen as the request's "zorvane:" URI. A second start on the same data
directory with a URI of B's address hands it over and exits with status 0; the first shows it on its send
page ("send-uri"), and a malformed one in its "URI handling" box. Run under xvfb-run (the script starts
it itself); without xvfb-run or xdotool the test is skipped (status 77)."""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.gui_harness import later_start, run_tests_under_xvfb
from test_framework.gui_payer import GuiPageTestCase, start_paid_gui
from test_framework.util import wait_until

ZORVANE_QT = None  # set from the command line
ZORVANED = None


class GuiReceiveUriTest(GuiPageTestCase):
    def test_request_qr_code_and_uri_hand_over(self):
        self.payer, self.gui = start_paid_gui(self, (ZORVANE_QT, ZORVANED), self.home)
        gui = self.gui
        window = self.dialog("Zorvane Core")
        self.screen.xdotool("windowsize", "--sync", window, "1000", "800")
        self.screen.keys(window, "alt+3", "alt+l")
        self.type_into(window, "qrtest")
        self.screen.keys(window, "alt+a")
        self.type_into(window, "2.5")
        self.screen.keys(window, "alt+r")
        request = self.dialog("^Request payment to qrtest$")
        shot = self.screen.shot("receive-qr")
        read = subprocess.run(["zbarimg", "--quiet", "--raw", shot], stdout=subprocess.PIPE, text=True, timeout=60)
        uri = read.stdout.strip()
        self.assertTrue(uri.startswith("zorvane:"), read.stdout)
        address = uri[len("zorvane:"):].split("?")[0]
        self.assertTrue(gui.rpc.call("validateaddress", address)["ismine"], uri)
        self.assertIn("amount=2.5", uri)
        self.assertIn("label=qrtest", uri)
        self.screen.keys(request, "Escape")

        target = self.payer.rpc("getnewaddress")
        status, output = later_start(ZORVANE_QT, self.home, gui.datadir, "zorvane:%s?amount=0.5" % target)
        self.assertEqual(status, 0, output)
        line = "PaymentServer::handleURIOrFile: Payment URI to \"%s\"" % target
        self.assertTrue(wait_until(lambda: line in gui.log(), 30), gui.log()[-3000:])
        self.screen.shot("send-uri")

        status, output = later_start(ZORVANE_QT, self.home, gui.datadir, "zorvane:notanaddress?amount=1")
        self.assertEqual(status, 0, output)
        self.screen.keys(self.dialog("^Zorvane - URI handling$"), "Return")
        gui.rpc.call("stop")
        self.assertEqual(gui.wait(), 0)


def main():
    global ZORVANE_QT, ZORVANED
    ZORVANE_QT, ZORVANED, GuiPageTestCase.shots = sys.argv[1], sys.argv[2], sys.argv[3]
    run_tests_under_xvfb(3)


if __name__ == "__main__":
    main()
