#!/usr/bin/env python3
"""zorvane-qt without -server as a user drives it on a virtual X server: "generate 5" typed into the
debug console mines five blocks, the synchronisation then finishes (the overview's screen is saved), and
Ctrl+Q while "generate 3000" runs in the console ends the program in order; a restart with RPC finds the
blocks. Run under xvfb-run (the script starts it itself); without xvfb-run or xdotool the test is skipped
(status 77)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.gui_harness import READY_LINE, program_env, read, run_tests_under_xvfb, start_on_free_ports
from test_framework.rpc_http import RpcClient, cookie_login
from test_framework.screen import Screen
from test_framework.util import free_port, wait_until

ZORVANE_QT = None  # set from the command line
SHOTS = None
SYNC_FINISHED_LINE = "sync finished"
# Far above what an ordered shutdown takes; a console command that holds it up never ends at all.
QUIT_LIMIT_SECONDS = 60


class ConsoleSessionTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.datadir = os.path.join(self.home, "data")
        os.makedirs(self.datadir)
        self.log = os.path.join(self.datadir, "regtest", "debug.log")
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], SHOTS)
        self.runs = []
        self.addCleanup(self.kill_runs)

    def kill_runs(self):
        for process, out in self.runs:
            if process.poll() is None:
                process.kill()
                process.wait()
            out.close()

    def start(self, server):
        """zorvane-qt on the data directory (with RPC when server), waited for until its start-up is done;
        its process and, with RPC, its client."""
        def launch(port, rpcport):
            out = tempfile.TemporaryFile(mode="w+")
            args = [ZORVANE_QT, "-datadir=" + self.datadir, "-regtest", "-port=%d" % port, "-listen=0",
                    "-createwalletbackups=0", "-algo=sha256d"]
            args += ["-server", "-rpcport=%d" % rpcport] if server else []
            self.runs.append((subprocess.Popen(args, env=program_env(self.home), stdout=out,
                                               stderr=subprocess.STDOUT, text=True), out))
            return self.runs[-1][0]
        rpcport, ready = start_on_free_ports(launch, self.log, 120)
        process = self.runs[-1][0]
        self.assertTrue(ready and process.poll() is None, read(self.log)[-5000:])
        return process, (RpcClient(rpcport, cookie_login(os.path.join(self.datadir, "regtest"))) if server else None)

    def console_command(self, line):
        """Opens the debug console from the main window and types line into it."""
        window = self.screen.find("Zorvane Core")
        self.assertIsNotNone(window)
        self.screen.keys(window, "ctrl+shift+c")
        console = self.screen.find("Tools window", timeout=10)
        self.assertIsNotNone(console)
        self.screen.xdotool("windowfocus", "--sync", console)
        self.screen.xdotool("type", "--delay", "20", line)
        self.screen.keys(console, "Return")
        return window, console

    def quit_and_time(self, process, window):
        """Ctrl+Q on the main window; the seconds until the program ended, and its status."""
        self.screen.xdotool("windowactivate", "--sync", window)
        started = time.monotonic()
        self.screen.keys(window, "ctrl+q")
        try:
            status = process.wait(QUIT_LIMIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.screen.shot("console-quit-hung")
            self.fail("zorvane-qt still runs %d s after Ctrl+Q:\n%s" % (QUIT_LIMIT_SECONDS, read(self.log)[-3000:]))
        return time.monotonic() - started, status

    def block_count(self):
        process, rpc = self.start(server=True)
        count = rpc.call("getblockcount")
        rpc.call("stop")
        self.assertEqual(process.wait(120), 0)
        return count

    def test_console_mines_without_server_and_quits_while_mining(self):
        process, _ = self.start(server=False)
        log_start = len(read(self.log))
        window, console = self.console_command("generate 5")
        # Mined blocks end the initial download; the next tick of the tracker finishes its synchronisation.
        self.assertTrue(wait_until(lambda: SYNC_FINISHED_LINE in read(self.log)[log_start:], 90),
                        read(self.log)[-3000:])
        self.screen.shot("console-generate-5")
        self.screen.keys(console, "Escape")
        time.sleep(1)
        self.screen.shot("overview-after-sync")
        seconds, status = self.quit_and_time(process, window)
        self.assertEqual(status, 0)
        self.assertEqual(self.block_count(), 5)

        process, _ = self.start(server=False)
        window, _ = self.console_command("generate 3000")
        time.sleep(3)  # the nonce search is under way
        self.screen.shot("console-generate-3000")
        seconds, status = self.quit_and_time(process, window)
        print("quit during generate 3000 took %.1f s" % seconds)
        self.assertEqual(status, 0)
        self.assertIn("Shutdown: done", read(self.log))
        self.assertGreaterEqual(self.block_count(), 5)


def main():
    global ZORVANE_QT, SHOTS
    ZORVANE_QT, SHOTS = sys.argv[1], sys.argv[2]
    run_tests_under_xvfb(2)


if __name__ == "__main__":
    main()
