#!/usr/bin/env python3
"""zorvane-qt on a virtual X server: the first run's data-directory chooser, the main window and the
debug window's tabs, a stop over RPC, the help and version dialogs, and the message boxes (each with
status 1) of a missing data directory, a configuration line without "=", two networks and a bad
"masternode.conf". Screens are saved as PNG images. Run under xvfb-run (the script starts it itself);
without xvfb-run or xdotool the test is skipped (status 77)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.rpc_http import RpcClient, cookie_login
from test_framework.gui_harness import READY_LINE, program_env, read, run_tests_under_xvfb, start_on_free_ports
from test_framework.screen import Screen
from test_framework.util import free_port, kill_processes, processes_with_argument, wait_until

ZORVANE_QT = None  # set from the command line
SHOTS = None


def programs_on(datadir):
    """The processes started with -datadir=datadir, the restarted zorvane-qt among them (no child of the test)."""
    return processes_with_argument(lambda argument: argument == ("-datadir=" + datadir).encode())


def kill_programs_on(datadir):
    kill_processes(programs_on(datadir))


class GuiRun:
    """One zorvane-qt process with its own HOME and settings folder."""

    def __init__(self, home, args):
        self.home = home
        env = program_env(home)
        self.out = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen([ZORVANE_QT] + list(args), env=env, stdout=self.out, stderr=subprocess.STDOUT,
                                        text=True)

    def wait(self, timeout=60):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("zorvane-qt did not end within %s seconds" % timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()

    def output(self):
        self.out.seek(0)
        return self.out.read()


class GuiProgramTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        # Removed after the programs' own clean-ups (which run last in, first out) have ended them.
        self.addCleanup(shutil.rmtree, self.home, True)
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], SHOTS)

    def answer_box(self, run, title, shot, key="Return"):
        """Waits for the window titled title, saves the screen, presses key; the exit status."""
        window = self.screen.find(title)
        self.assertIsNotNone(window, "no window %r; output: %s" % (title, run.output()))
        self.screen.shot(shot)
        self.screen.keys(window, key)
        return run.wait()

    def test_first_run_chooser_main_window_and_stop(self):
        datadir = os.path.join(self.home, ".zorvane")
        chaindir = os.path.join(datadir, "regtest")
        rpcport = free_port()
        run = GuiRun(self.home, ["-regtest", "-server", "-port=%d" % free_port(), "-rpcport=%d" % rpcport])
        try:
            # The chooser offers the default directory; Ok creates it.
            chooser = self.screen.find("^Welcome$")
            self.assertIsNotNone(chooser, run.output())
            self.screen.shot("datadir-chooser")
            self.screen.keys(chooser, "Return")
            log = os.path.join(chaindir, "debug.log")
            self.assertTrue(wait_until(lambda: READY_LINE in read(log), 60), read(log)[-3000:])
            window = self.screen.find("Zorvane Core")
            self.assertIsNotNone(window)
            self.screen.shot("main-window")
            for key, tab in (("i", "info"), ("c", "console"), ("g", "graph"), ("p", "peers"), ("r", "repair")):
                self.screen.keys(window, "ctrl+shift+" + key)
                self.screen.shot("debug-" + tab)
            # The options dialog from the main window's Settings menu.
            self.screen.keys(window, "alt+s", "o")
            options = self.screen.find("^Options$", timeout=10)
            self.assertIsNotNone(options)
            self.screen.shot("options")
            self.screen.keys(options, "Escape")
            rpc = RpcClient(rpcport, cookie_login(chaindir))
            self.assertEqual(rpc.call("getblockcount"), 0)
            rpc.call("stop")
            self.assertEqual(run.wait(), 0)
            self.assertIn("Shutdown: done", read(log))
            self.assertIn("GUI: Platform customization:", read(log))
        finally:
            failed = run.process.poll() != 0
            run.close()
            if failed:
                print("zorvane-qt's debug.log:\n" + read(os.path.join(chaindir, "debug.log"))[-5000:], file=sys.stderr)

    def start_node(self, datadir, extra=()):
        """zorvane-qt on datadir with RPC, waited for until its start-up is done; the run and its client."""
        runs = []

        def launch(port, rpcport):
            runs.append(GuiRun(self.home, ["-datadir=" + datadir, "-regtest", "-server", "-port=%d" % port,
                                           "-rpcport=%d" % rpcport] + list(extra)))
            self.addCleanup(runs[-1].close)
            return runs[-1].process
        log = os.path.join(datadir, "regtest", "debug.log")
        rpcport, ready = start_on_free_ports(launch, log, 60)
        run = runs[-1]
        if not ready or run.process.poll() is not None:
            self.fail("no start (status %s); output: %s\ndebug.log:\n%s" % (run.process.poll(), run.output(),
                                                                             read(log)[-5000:]))
        return run, RpcClient(rpcport, cookie_login(os.path.join(datadir, "regtest")))

    def test_second_instance_waits_on_its_splash_then_shows_the_lock_box(self):
        datadir = os.path.join(self.home, "shared")
        os.makedirs(datadir)
        first, rpc = self.start_node(datadir)
        second = GuiRun(self.home, ["-datadir=" + datadir, "-regtest", "-port=%d" % free_port(),
                                    "-rpcport=%d" % free_port()])
        self.addCleanup(second.close)
        time.sleep(3)
        self.assertIsNone(second.process.poll())
        self.screen.shot("splash")
        self.assertEqual(self.answer_box(second, "^Zorvane - Error$", "lock-box"), 1)
        rpc.call("stop")
        self.assertEqual(first.wait(), 0)

    def test_reset_settings_and_a_corrupt_settings_file(self):
        datadir = os.path.join(self.home, "data")
        os.makedirs(datadir)
        store_dir = os.path.join(self.home, ".config", "Zorvane")
        os.makedirs(store_dir)
        store = os.path.join(store_dir, "Zorvane-Qt-testnet.conf")
        with open(store, "wb") as f:
            f.write(b"\x00\xff[General\nnDisplayUnit=\x01\x02garbage\n")
        run, rpc = self.start_node(datadir, ["-resetguisettings"])
        rpc.call("stop")
        self.assertEqual(run.wait(), 0)
        self.assertEqual([line for line in read(store).splitlines() if "=" in line], [])

    def test_minimised_node_only_start(self):
        datadir = os.path.join(self.home, "data")
        os.makedirs(datadir)
        run, rpc = self.start_node(datadir, ["-min", "-disablewallet"])
        # Without a window manager a minimised window stays mapped: the image shows it, without a splash.
        self.screen.shot("min-no-splash")
        self.assertFalse(os.path.exists(os.path.join(datadir, "regtest", "wallet.dat")))
        rpc.call("stop")
        self.assertEqual(run.wait(), 0)

    def test_rebuild_index_restarts_with_reindex(self):
        datadir = os.path.join(self.home, "data")
        os.makedirs(datadir)
        self.addCleanup(kill_programs_on, datadir)
        log = os.path.join(datadir, "regtest", "debug.log")
        # Without wallet backups: a second one within a minute would stop the new start on a warning box.
        old, rpc = self.start_node(datadir, ["-createwalletbackups=0"])
        window = self.screen.find("Zorvane Core")
        self.screen.keys(window, "ctrl+shift+r")
        tools = self.screen.find("^Tools window$")
        self.assertIsNotNone(tools)
        # The "Rebuild index" button of the repair tab, at its place in the window.
        self.screen.xdotool("mousemove", "--window", tools, "173", "400", "click", "1")
        try:
            self.assertEqual(old.wait(), 0)
            self.assertTrue(wait_until(lambda: read(log).count(READY_LINE) == 2, 60), read(log)[-5000:])
            self.assertTrue("Reindexing block file" in read(log).split("Zorvane version")[-1], read(log)[-3000:])
            self.screen.shot("restarted")
        finally:
            stop_error = None
            try:  # the new process made a cookie of its own
                RpcClient(rpc.port, cookie_login(os.path.join(datadir, "regtest"))).call("stop")
            except Exception as error:
                stop_error = error
        self.assertTrue(wait_until(lambda: read(log).count("Shutdown: done") == 2, 60),
                        "stop: %r\n%s" % (stop_error, read(log)[-5000:]))
        # The restarted program writes its settings as it exits, into HOME: it must be gone before HOME is.
        self.assertTrue(wait_until(lambda: not programs_on(datadir), 60), "zorvane-qt still runs on %s" % datadir)

    def test_help_and_version_dialogs(self):
        for option, title, shot in (("-help", "Command-line options", "help-dialog"),
                                    ("-version", "About Zorvane Core", "version-dialog")):
            run = GuiRun(self.home, [option])
            self.addCleanup(run.close)
            self.assertEqual(self.answer_box(run, "^%s$" % title, shot, "Escape"), 0, option)
        self.assertFalse(os.path.exists(os.path.join(self.home, ".zorvane")))

    def test_bad_input_boxes_end_with_status_1(self):
        datadir = os.path.join(self.home, "data")
        os.makedirs(datadir)
        bad_conf = os.path.join(datadir, "bad.conf")
        with open(bad_conf, "w") as f:
            f.write("server=1\nthis line has no equals sign\n")
        with open(os.path.join(datadir, "masternode.conf"), "w") as f:
            f.write("mn1 127.0.0.1\n")
        cases = (
            ("missing-datadir", ["-datadir=" + os.path.join(self.home, "absent"), "-regtest"]),
            ("conf-syntax", ["-datadir=" + datadir, "-conf=" + bad_conf, "-regtest"]),
            ("two-networks", ["-datadir=" + datadir, "-testnet", "-regtest"]),
            ("masternode-conf", ["-datadir=" + datadir, "-mnconf=" + os.path.join(datadir, "masternode.conf"),
                                 "-regtest"]),
        )
        for name, args in cases:
            run = GuiRun(self.home, args)
            self.addCleanup(run.close)
            self.assertEqual(self.answer_box(run, "^Zorvane$", "error-" + name), 1, name)


def main():
    global ZORVANE_QT, SHOTS
    ZORVANE_QT, SHOTS = sys.argv[1], sys.argv[2]
    run_tests_under_xvfb(2)


if __name__ == "__main__":
    main()
