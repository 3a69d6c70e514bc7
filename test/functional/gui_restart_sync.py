#!/usr/bin/env python3
"""zorvane-qt's synchronisation display after a restart, on a virtual X server. The program (-regtest
-server -debug=qt -algo=sha256d, its one peer address unanswered) mines a few blocks and stops. Started
again on that data directory, its tip is recent, so the synchronisation tracker finishes at its first tick
during start-up, before the window exists. That tick can miss the end of the block import thread on a busy
machine and finish only at a later tick, after the window exists: the test then starts the program again,
a few times at most, and otherwise checks the display after the later finish and reports the run as skipped
(status 77), since the case it is about was not exercised. The window must show the finished state, read off
the screen: the green "synced" tick at the right of the status bar, nothing (no progress bar, no label) left of
the indicators, and no red "(out of sync)" on the overview ("restart-synced"); and so after more blocks
("restart-synced-after-blocks"). Run under xvfb-run (the script starts it itself); without xvfb-run or
xdotool the test is skipped (status 77)."""

import os
import sys
import time
from collections import Counter

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.gui_harness import GuiNode, run_tests_under_xvfb
from test_framework.gui_payer import GuiPageTestCase
from test_framework.util import free_port, wait_until

ZORVANE_QT = None  # set from the command line
FINISHED = "MASTERNODE_SYNC_FINISHED"
# Logged by the tracker's finishing tick, and by the program once its start-up has returned (before any model).
SYNC_FINISHED_LINE = "blockchain synced - sync finished"
STARTUP_DONE_LINE = "Initialization result:"
STARTS = 3
# No timing is tested: the display is right at the first paint once the fault is mended, and never before.
DISPLAY_TIMEOUT = 60
# The status bar's middle rows, and the width of its indicators at the right (unit, HD, connections, blocks).
STATUS_ROWS = (24, 6)
INDICATORS_WIDTH = 220


def is_red(pixel):
    r, g, b = pixel
    return r > 180 and g < 80 and b < 80


def is_green(pixel):
    r, g, b = pixel
    return g > r + 60 and g > b + 20


class SyncDisplay:
    """What one grab of the main window shows of the synchronisation."""

    def __init__(self, frame, geometry):
        left, top, width, height = geometry
        self.frame = frame
        status_top, status_bottom = top + height - STATUS_ROWS[0], top + height - STATUS_ROWS[1]
        indicators = left + width - INDICATORS_WIDTH
        self.out_of_sync_pixels = sum(map(is_red, frame.pixels(left, top, left + width, status_top)))
        self.tick_pixels = sum(map(is_green, frame.pixels(indicators, status_top, left + width, status_bottom)))
        left_of_indicators = Counter(frame.pixels(left + 2, status_top, indicators, status_bottom))
        background = left_of_indicators.most_common(1)[0][0]
        self.busy_status_pixels = sum(left_of_indicators.values()) - left_of_indicators[background]

    def finished(self):
        return self.out_of_sync_pixels == 0 and self.tick_pixels > 0 and self.busy_status_pixels == 0

    def __str__(self):
        return "red (out of sync) pixels %d, green tick pixels %d, pixels of a label or bar %d" % (
            self.out_of_sync_pixels, self.tick_pixels, self.busy_status_pixels)


class GuiRestartSyncTest(GuiPageTestCase):
    def setUp(self):
        super().setUp()
        datadir = os.path.join(self.home, "data")
        os.makedirs(datadir)
        # The peer address stays unanswered: nothing but the program's own blocks.
        self.gui = GuiNode(ZORVANE_QT, self.home, datadir, free_port(), ["-algo=sha256d"])
        self.addCleanup(self.gui.close)

    def wait_for_finished_display(self, window, name):
        """Waits until the window shows the finished state and saves that screen as <name>; the seconds it took."""
        geometry = self.screen.geometry(window)
        started = time.monotonic()
        seen = []

        def finished():
            frame = self.screen.grab()
            seen[:] = [frame, SyncDisplay(frame, geometry)]
            return seen[1].finished()

        shown = wait_until(finished, DISPLAY_TIMEOUT, interval=0.5)
        self.screen.shot(name, seen[0])
        self.assertTrue(shown, "%s: %s\n%s" % (name, seen[1], self.gui.log()[-3000:]))
        return time.monotonic() - started

    def start_finished_before_the_window(self):
        """Starts the program until its tracker finishes during start-up; the main window, and whether the
        tracker did (else it finished after the window, at the last start)."""
        gui = self.gui
        for start in range(1, STARTS + 1):
            gui.start()
            window = self.dialog("Zorvane Core")
            self.assertTrue(wait_until(lambda: STARTUP_DONE_LINE in gui.log(), 60), gui.log()[-3000:])
            log = gui.log()
            finished_at = log.find(SYNC_FINISHED_LINE)
            if 0 <= finished_at < log.find(STARTUP_DONE_LINE):
                self.assertEqual(gui.rpc.call("mnsync", "status")["AssetName"], FINISHED)
                return window, True
            if start == STARTS:
                break
            gui.rpc.call("stop")
            self.assertEqual(gui.wait(), 0)
        self.assertTrue(wait_until(lambda: gui.rpc.call("mnsync", "status")["AssetName"] == FINISHED, 60))
        return window, False

    def test_second_start_shows_the_finished_synchronisation(self):
        gui = self.gui
        gui.start()
        gui.rpc.call("generate", 3)
        gui.rpc.call("stop")
        self.assertEqual(gui.wait(), 0)

        window, finished_before_the_window = self.start_finished_before_the_window()
        self.screen.xdotool("mousemove", "0", "0")  # no hover text or highlight
        seconds = self.wait_for_finished_display(window, "restart-synced")
        print("the finished display showed %.1f s after the window" % seconds)

        # The window handles its notices in posting order: once it has taken the second block's coinbase,
        # it has handled the first block's tip.
        gui.rpc.call("generate", 1)
        second = gui.rpc.call("generate", 1)[0]
        coinbase = gui.rpc.call("getblock", second)["tx"][0]
        line = "TransactionTablePriv::updateWallet: %s" % coinbase
        self.assertTrue(wait_until(lambda: line in gui.log(), 60), gui.log()[-3000:])
        self.wait_for_finished_display(window, "restart-synced-after-blocks")
        gui.rpc.call("stop")
        self.assertEqual(gui.wait(), 0)
        if not finished_before_the_window:
            self.skipTest("the tracker finished after the window at each of %d starts: a finish during start-up "
                          "was not exercised" % STARTS)


def main():
    global ZORVANE_QT
    ZORVANE_QT, GuiPageTestCase.shots = sys.argv[1], sys.argv[2]
    run_tests_under_xvfb(2)


if __name__ == "__main__":
    main()
