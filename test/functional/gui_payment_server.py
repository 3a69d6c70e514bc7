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

from test_framework.gui_harness import GuiNode, later_start, run_tests_under_xvfb
from test_framework.screen import Screen
from test_framework.util import free_port, wait_until

ZORVANE_QT = None  # set from the command line
SHOTS = None


class GuiPaymentServerTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        # Removed after the programs' own clean-ups (which run last in, first out) have ended them.
        self.addCleanup(shutil.rmtree, self.home, True)
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], SHOTS)

    def later_start(self, datadir, uri):
        return later_start(ZORVANE_QT, self.home, datadir, uri)

    def test_a_second_start_hands_its_uri_to_the_first(self):
        datadir = os.path.join(self.home, "shared")
        os.makedirs(datadir)
        # Nobody listens on the peer port: the node runs alone.
        first = GuiNode(ZORVANE_QT, self.home, datadir, free_port())
        self.addCleanup(first.close)
        first.start()
        address = first.rpc.call("getnewaddress")

        status, output = self.later_start(datadir, "zorvane:%s?amount=0.5" % address)
        self.assertEqual(status, 0, output)
        line = "PaymentServer::handleURIOrFile: Payment URI to \"%s\"" % address
        self.assertTrue(wait_until(lambda: line in first.log(), 30), first.log()[-3000:])

        # A malformed address reaches the first instance too, which says so in a box.
        status, output = self.later_start(datadir, "zorvane:notanaddress?amount=1")
        self.assertEqual(status, 0, output)
        box = self.screen.find("^Zorvane - URI handling$")
        self.assertIsNotNone(box, first.log()[-3000:])
        self.screen.shot("uri-box")
        self.screen.keys(box, "Return")

        first.rpc.call("stop")
        self.assertEqual(first.wait(), 0)


if __name__ == "__main__":
    ZORVANE_QT, SHOTS = sys.argv[1], sys.argv[2]
    run_tests_under_xvfb(2)
