#!/usr/bin/env python3
"""zorvane-qt's single-instance payment handling on a virtual X server: while a first zorvane-qt
(-regtest -debug=qt) runs, a second start on the same data directory with a "zorvane:" URI hands the
URI over and exits with status 0 without a window; the first logs the URI it received. A URI with a
malformed address is handed over the same way and the first shows its "URI handling" box (saved as
"uri-box"). Run under xvfb-run (the script starts it itself); without xvfb-run or xdotool the test
is skipped (status 77)."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

import gui_program
from gui_program import GuiRun, read
from test_framework.screen import Screen
from test_framework.util import wait_until


class GuiPaymentServerTest(unittest.TestCase):
    start_node = gui_program.GuiProgramTest.start_node

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], gui_program.SHOTS)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_a_second_start_hands_its_uri_to_the_first(self):
        datadir = os.path.join(self.home, "shared")
        os.makedirs(datadir)
        first, rpc = self.start_node(datadir, ["-debug=qt"])
        log = os.path.join(datadir, "regtest", "debug.log")
        address = rpc.call("getnewaddress")

        second = GuiRun(self.home, ["-datadir=" + datadir, "-regtest", "zorvane:%s?amount=0.5" % address])
        self.addCleanup(second.close)
        self.assertEqual(second.wait(30), 0, second.output())
        line = "PaymentServer::handleURIOrFile: Payment URI to \"%s\"" % address
        self.assertTrue(wait_until(lambda: line in read(log), 30), read(log)[-3000:])

        # A malformed address reaches the first instance too, which says so in a box.
        third = GuiRun(self.home, ["-datadir=" + datadir, "-regtest", "zorvane:notanaddress?amount=1"])
        self.addCleanup(third.close)
        self.assertEqual(third.wait(30), 0, third.output())
        box = self.screen.find("^Zorvane - URI handling$")
        self.assertIsNotNone(box, read(log)[-3000:])
        self.screen.shot("uri-box")
        self.screen.keys(box, "Return")

        rpc.call("stop")
        self.assertEqual(first.wait(), 0)


if __name__ == "__main__":
    # The harness of gui_program re-runs this script under xvfb-run and runs its tests there.
    gui_program.main()
