#!/usr/bin/env python3
"""zorvane-qt's overview and masternode pages on a virtual X server. The program (-regtest -server
-debug=qt -algo=sha256d) is paid by a second node B (zorvaned on the chain fixture): the overview shows
the balance ("overview"). With a "masternode.conf" of two entries whose collaterals the list does not
hold and the masternode tab switched on, Alt+5 shows both entries as MISSING ("masternodes"); "Start
all" answers in its box that both failed and changes neither file ("start-all"); "Remove Masternode"
deletes "masternode.conf", takes the set-up's lines out of the "zorvane.conf" the node reads (keeping the
others) and the program stops with status 0. Run under xvfb-run (the script starts it itself); without xvfb-run or xdotool the test is
skipped (status 77)."""

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.fixture_blocks import fixture_key
from test_framework.gui_harness import read, run_tests_under_xvfb
from test_framework.gui_payer import GuiPageTestCase, start_paid_gui

ZORVANE_QT = None  # set from the command line
ZORVANED = None
UNLISTED_TXID = "ab" * 32


class GuiOverviewMasternodesTest(GuiPageTestCase):
    @staticmethod
    def write_masternode_files(datadir):
        chaindir = os.path.join(datadir, "regtest")
        wif = fixture_key()["wif"]
        with open(os.path.join(chaindir, "masternode.conf"), "w") as f:
            f.write("mn1 127.0.0.2:19999 %s %s 0\n" % (wif, UNLISTED_TXID))
            f.write("mn2 127.0.0.3:19999 %s %s 1\n" % (wif, UNLISTED_TXID))
        # In the configuration file the node reads: a line the removal takes out, and one it keeps.
        with open(os.path.join(datadir, "zorvane.conf"), "a") as f:
            f.write("externalip=127.0.0.9\nmaxconnections=40\n")

    def test_overview_masternodes_and_start_all(self):
        self.payer, self.gui = start_paid_gui(self, (ZORVANE_QT, ZORVANED), self.home, ["fShowMasternodesTab=true"],
                                              before_start=self.write_masternode_files)
        gui = self.gui
        chaindir = os.path.join(gui.datadir, "regtest")
        window = self.dialog("Zorvane Core")
        self.screen.xdotool("windowsize", "--sync", window, "1000", "700")
        self.screen.keys(window, "alt+1")
        self.screen.shot("overview")

        self.screen.keys(window, "alt+5")
        statuses = lambda: [entry["status"] for entry in gui.rpc.call("masternode", "list-conf").values()]
        self.assertEqual(set(statuses()), {"MISSING"})  # list-conf repeats one key per entry
        time.sleep(6)  # the page's own status refresh runs on a timer
        self.screen.shot("masternodes")

        self.screen.keys(window, "alt+a")  # "Start &all"
        self.screen.keys(self.dialog("^Confirm all masternodes start$"), "alt+y")
        time.sleep(2)
        self.screen.shot("start-all")
        self.screen.xdotool("key", "Return")  # the report box (without a title) holds the focus
        time.sleep(1)

        # Start all changes neither file.
        self.assertEqual(read(os.path.join(chaindir, "masternode.conf")).count(UNLISTED_TXID), 2)

        # "Remove Masternode" (the page's bottom right, no shortcut) deletes the set-up and stops the
        # program.
        self.screen.xdotool("mousemove", "--window", window, "905", "643", "click", "1")
        self.screen.keys(self.dialog("^Zorvane masternode setup.$"), "alt+y")
        self.assertEqual(gui.wait(), 0)
        self.assertFalse(os.path.exists(os.path.join(chaindir, "masternode.conf")))
        options = read(os.path.join(gui.datadir, "zorvane.conf"))
        self.assertNotIn("externalip", options)
        self.assertIn("maxconnections=40", options)



def main():
    global ZORVANE_QT, ZORVANED
    ZORVANE_QT, ZORVANED, GuiPageTestCase.shots = sys.argv[1], sys.argv[2], sys.argv[3]
    run_tests_under_xvfb(3)


if __name__ == "__main__":
    main()
