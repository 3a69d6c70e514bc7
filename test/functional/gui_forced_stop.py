#!/usr/bin/env python3
"""zorvane-qt on a virtual X server, stopped by a block write that the disk refuses (ENOSPC through the
preloaded fault-injection library) while "generate" runs over RPC: the RPC thread meets the failure under
the chain's lock while the window, just started or following the wallet's new blocks, waits for that lock.
Three such stops, right after the start and in a burst of blocks, each show why in a drawn error box (its
pixels read off the screen), answer the call, and end with status 1 once the box is answered; a termination
signal while the box waits for the user ends the program as well, with status 1. Run under xvfb-run (the
script starts it itself); without xvfb-run or xdotool the test is skipped (status 77)."""

import os
import signal
import subprocess
import sys
import threading

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.faults import Fault
from test_framework.gui_harness import GuiNode, run_tests_under_xvfb
from test_framework.gui_payer import GuiPageTestCase
from test_framework.screen import error_box_drawn
from test_framework.util import free_port

ZORVANE_QT = None  # set from the command line
BLOCK_FILES = ["*/regtest/blocks/blk*.dat"]
REASON = "System error: CAutoFile::write: write failed: iostream error (Disk space is low!)"
# Far above what a stop takes on a loaded machine; a program that waits for its own lock never ends.
END_SECONDS = 120


class Call(threading.Thread):
    """One RPC call on a thread of its own: the program may stop before it answers."""

    def __init__(self, rpc, method, *params):
        super().__init__(daemon=True)
        self.rpc, self.method, self.params = rpc, method, params
        self.outcome = None

    def run(self):
        try:
            self.outcome = ("result", self.rpc.call(self.method, *self.params))
        except Exception as e:  # the node's refusal, or the connection that the stop closed
            self.outcome = ("error", repr(e))


class GuiForcedStopTest(GuiPageTestCase):
    def stop_on_a_refused_block_write(self, nth, blocks):
        """zorvane-qt whose nth block write fails with ENOSPC once "generate blocks" runs, right after its start;
        the error box of the stop (drawn) and the call."""
        fault = Fault(BLOCK_FILES, calls=("fwrite",), nth=nth, repeat=0, error="ENOSPC", armed=False)
        self.addCleanup(fault.cleanup)
        home = os.path.join(self.home, "run%d" % nth)
        datadir = os.path.join(home, "data")
        os.makedirs(os.path.join(datadir, "regtest"))
        self.gui = GuiNode(ZORVANE_QT, home, datadir, free_port(), ["-algo=sha256d"], env=fault.env())
        self.addCleanup(self.gui.close)
        self.gui.start()
        fault.arm()
        call = Call(self.gui.rpc, "generate", blocks)
        call.start()
        box = self.dialog("^Zorvane - Error$")
        self.assertTrue(self.screen.drawn(box, error_box_drawn), "the box is not drawn:\n" + self.gui.log()[-3000:])
        self.assertTrue(fault.failed())
        self.assertIn("*** " + REASON, self.gui.log())
        # The call that met the failure is answered while the box waits.
        call.join(60)
        self.assertIsNotNone(call.outcome, "no answer to generate")
        return box, call

    def wait_for_end(self):
        try:
            return self.gui.wait(END_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("zorvane-qt did not end:\n" + self.gui.log()[-3000:])

    def test_a_refused_block_write_shows_why_and_ends_with_status_1_once_answered(self):
        # (the failing write, the blocks asked for): the first block after the start, and within bursts.
        for nth, blocks in ((1, 1), (3, 10), (6, 10)):
            with self.subTest(nth=nth, blocks=blocks):
                box, call = self.stop_on_a_refused_block_write(nth, blocks)
                self.screen.shot("forced-stop-%d" % nth)
                self.assertEqual(call.outcome[0], "error", call.outcome)
                self.assertIsNone(self.gui.process.poll())
                self.screen.keys(box, "Return")
                self.assertEqual(self.wait_for_end(), 1, self.gui.output())
                self.assertIn("Shutdown: done", self.gui.log())

    def test_a_termination_signal_ends_it_while_the_box_waits(self):
        self.stop_on_a_refused_block_write(1, 1)
        self.gui.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_for_end(), 1, self.gui.output())
        self.assertIn("Shutdown: done", self.gui.log())


def main():
    global ZORVANE_QT
    ZORVANE_QT, GuiPageTestCase.shots = sys.argv[1], sys.argv[2]
    run_tests_under_xvfb(2)


if __name__ == "__main__":
    main()
