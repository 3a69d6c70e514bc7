#!/usr/bin/env python3
"""zorvaned's command line: the help and version texts, the options and arguments it refuses with
their messages and exit status 1, and the ones it starts with."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, run_daemon
from test_framework.util import wait_until

ZORVANED = None  # set from the command line
USAGE = "\nUsage:\n  zorvaned [options]                     Start Zorvane Core Daemon\n\nOptions:\n\n"
NO_RPC_CLIENT = ("Error: There is no RPC client functionality in zorvaned anymore. Use the zorvane-cli utility "
                 "instead.\n")


def entries(help_text):
    return [line[2:] for line in help_text.splitlines() if line.startswith("  -")]


class TempDir:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="zorvane-options-")

    def write(self, name, text):
        with open(os.path.join(self.path, name), "w", encoding="utf-8") as f:
            f.write(text)

    def exists(self, *parts):
        return os.path.exists(os.path.join(self.path, *parts))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


class HelpTest(unittest.TestCase):
    def test_every_spelling_prints_version_usage_and_help(self):
        for flag in ("-?", "-h", "-help", "--help", "/?", "-HELP"):
            with self.subTest(flag=flag):
                result = run_daemon(ZORVANED, [flag])
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, "")
                self.assertRegex(result.stdout, r"^Zorvane Daemon version v\d+\.\d+\.\d+\.\d+-\w+\n")
                self.assertIn(USAGE, result.stdout)
                self.assertIn("\nRPC server options:\n\n", result.stdout)

    def test_the_help_comes_before_any_check_of_the_data_directory(self):
        result = run_daemon(ZORVANED, ["-datadir=/nonexistent/zorvane", "-?"])
        self.assertEqual(result.returncode, 0)
        self.assertIn(USAGE, result.stdout)

    def test_debugging_entries_only_with_help_debug(self):
        plain = entries(run_daemon(ZORVANED, ["-help"]).stdout)
        debug = entries(run_daemon(ZORVANED, ["-help", "-help-debug"]).stdout)
        self.assertEqual(len(plain), 117)
        self.assertEqual(len(debug), 149)
        for entry in ("-checkblocks=<n>", "-regtest", "-rpcservertimeout=<n>", "-acceptnonstdtxn"):
            self.assertNotIn(entry, plain)
            self.assertIn(entry, debug)
        self.assertEqual(entries(run_daemon(ZORVANED, ["-help", "-help-debug=0"]).stdout), plain)

    def test_help_debug_alone_is_a_help_request_that_starts_nothing(self):
        # With the default data directory under a fresh HOME: a started node would make ~/.zorvane.
        with TempDir() as home:
            env = dict(os.environ, HOME=home.path)
            result = run_daemon(ZORVANED, ["-help-debug"], env=env, timeout=30)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertIn(USAGE, result.stdout)
            self.assertEqual(entries(result.stdout), entries(run_daemon(ZORVANED, ["-help", "-help-debug"]).stdout))
            self.assertIn("-checkblocks=<n>", entries(result.stdout))
            # The value 0 hides the debugging entries; it is still a request for help.
            result = run_daemon(ZORVANED, ["-help-debug=0"], env=env, timeout=30)
            self.assertEqual(result.returncode, 0)
            self.assertEqual(entries(result.stdout), entries(run_daemon(ZORVANED, ["-help"]).stdout))
            self.assertEqual(os.listdir(home.path), [])

    def test_version_prints_the_licence(self):
        for args in (["-version"], ["-help", "-version"]):
            with self.subTest(args=args):
                result = run_daemon(ZORVANED, args)
                self.assertEqual(result.returncode, 0)
                self.assertNotIn("Usage:", result.stdout)
                lines = result.stdout.split("\n")
                self.assertTrue(lines[0].startswith("Zorvane Daemon version v"))
                self.assertTrue(lines[1].startswith("Copyright (C) "))
                self.assertIn("This is experimental software.", result.stdout)
                self.assertTrue(result.stdout.endswith(".\n") and not result.stdout.endswith("\n\n"))


class RefusalTest(unittest.TestCase):
    def test_refused_with_the_reason_and_status_1(self):
        regtest_dir = os.path.join("{dir}", "regtest")
        cases = [
            ("a bare word", ["getinfo"], None, NO_RPC_CLIENT),
            ("an empty argument", [""], None, NO_RPC_CLIENT),
            ("part of the URI prefix", ["zorvane"], None, NO_RPC_CLIENT),
            ("a bad configuration line", [], "txindex=1\nnot an option line\n", "Error reading configuration file: "),
            ("both test networks", ["-testnet"], None, "Error: Invalid combination of -regtest and -testnet.\n"),
            ("pruning with the index", ["-prune=1"], None, "Error: Prune mode is incompatible with -txindex.\n"),
            ("too small a prune target", ["-prune=1", "-txindex=0"], None,
             "Error: Prune configured below the minimum of 945 MiB.  Please use a higher number.\n"),
            ("too small a pool", ["-maxmempool=3"], None, "Error: -maxmempool must be at least 5 MB\n"),
            ("no relay fee", ["-minrelaytxfee=0"], None, "Error: Invalid amount for -minrelaytxfee=<amount>: '0'\n"),
            ("a fee below the relay fee", ["-paytxfee=0.00000001"], None,
             "Error: Invalid amount for -paytxfee=<amount>: '0.00000001' (must be at least 0.00001000 QVX/kB)\n"),
            ("a wallet outside the data directory", ["-wallet=sub/wallet.dat"], None,
             "Error: Wallet sub/wallet.dat resides outside data directory %s\n" % regtest_dir),
            ("the parent as wallet", ["-wallet=.."], None,
             "Error: Wallet .. resides outside data directory %s\n" % regtest_dir),
        ]
        for name, args, conf, message in cases:
            with self.subTest(name):
                with TempDir() as d:
                    if conf is not None:
                        d.write("zorvane.conf", conf)
                    result = run_daemon(ZORVANED, ["-datadir=" + d.path, "-regtest"] + args)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(message.replace("{dir}", d.path), result.stderr)

    def test_a_prune_value_that_is_no_number_is_refused(self):
        refused = "Error: Invalid value for -prune: '%s' is not a whole number of MiB (0 disables pruning)\n"
        cases = [(["-prune"], None, ""), (["-prune=abc"], None, "abc"), (["-prune="], None, ""),
                 ([], "prune=\n", ""), ([], "prune=abc\n", "abc"), ([], "prune=1e3\n", "1e3")]
        for args, conf, value in cases:
            with self.subTest(args=args, conf=conf), TempDir() as d:
                if conf is not None:
                    d.write("zorvane.conf", conf)
                result = run_daemon(ZORVANED, ["-datadir=" + d.path, "-regtest"] + args)
                self.assertEqual((result.returncode, result.stderr), (1, refused % value))
                # Refused before the data directory is taken.
                self.assertFalse(d.exists(os.path.join("regtest", ".lock")))

    def test_non_standard_relay_only_on_the_test_networks(self):
        with TempDir() as d:
            result = run_daemon(ZORVANED, ["-datadir=" + d.path, "-acceptnonstdtxn"])
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, "Error: acceptnonstdtxn is not currently supported for main chain\n")
            # Refused before the log file opens: nothing of the data directory was taken.
            self.assertFalse(d.exists(".lock"))

    def test_a_missing_data_directory(self):
        with TempDir() as d:
            missing = os.path.join(d.path, "missing")
            result = run_daemon(ZORVANED, ["-datadir=" + missing, "-regtest"])
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, 'Error: Specified data directory "%s" does not exist.\n' % missing)
            self.assertFalse(os.path.exists(missing))

            # Named by the configuration file of the default data directory instead: the error says so.
            home = os.path.join(d.path, "home")
            os.makedirs(os.path.join(home, ".zorvane"))
            with open(os.path.join(home, ".zorvane", "zorvane.conf"), "w", encoding="utf-8") as f:
                f.write("datadir=%s\n" % missing)
            result = run_daemon(ZORVANED, ["-regtest"], env=dict(os.environ, HOME=home))
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr,
                             'Error: Specified data directory "%s" from config file does not exist.\n' % missing)

    def test_refused_before_start_up_touches_no_file(self):
        with TempDir() as d:
            self.assertEqual(run_daemon(ZORVANED, ["-datadir=" + d.path, "-regtest", "getinfo"]).returncode, 1)
            self.assertFalse(d.exists("regtest", "debug.log"))
            self.assertFalse(d.exists("regtest", ".lock"))
            self.assertFalse(d.exists("regtest", "masternode.conf"))


class StartTest(unittest.TestCase):
    def test_a_payment_uri_starts_the_node_and_ends_the_options(self):
        for uri in ("zorvane:XyZ?amount=1", "ZORVANE:ABC", "ZorVane:abc"):
            with self.subTest(uri=uri):
                # "-help" after the URI is not read as an option.
                with Daemon(ZORVANED, extra_args=[uri, "-help"]) as node:
                    self.assertIn("init message: Done loading", node.log())
                self.assertEqual(node.stdout, "")

    def test_warnings_do_not_stop_the_start(self):
        node = Daemon(ZORVANED, extra_args=["-debugnet", "-maxconnections=2000"])
        try:
            node.start()
            self.assertEqual(node.stop(), 0)
            self.assertIn("Warning: Unsupported argument -debugnet ignored, use -debug=net.\n", node.stderr)
            self.assertIn("Warning: Reducing -maxconnections from 2000 to ", node.stderr)
            self.assertNotIn("Error", node.stderr)
        finally:
            node.cleanup()

    def test_the_alert_thread_runs_and_sends_nothing_it_cannot_sign_with_the_networks_key(self):
        # A valid key of the regression-test network that is not its alert key (the chain fixture's
        # coinbase key: test data only).
        other_key = "cRD3WeZmbGdEZDsEyeCR6G6PBusDLZL6jRBZsTAAqmKDp86AE2G3"
        cases = [
            ([], "ThreadSendAlert() : could not sign alert\n", "CAlert::SignAlert() : vchSecret.SetString failed\n"),
            (["-alertkey=" + other_key], "CAlert::CheckSignature(): verify signature failed",
             "ThreadSendAlert() : CheckSignature failed\n"),
        ]
        for args, logged, printed in cases:
            with self.subTest(args=args):
                node = Daemon(ZORVANED, extra_args=["-printalert"] + args)
                try:
                    node.start()
                    self.assertTrue(wait_until(lambda: logged in node.log(), 30), node.log()[-2000:])
                    self.assertEqual(node.stop(), 0, node.stderr)
                    self.assertIn(printed, node.stdout)
                    self.assertNotIn("ThreadSendAlert:", node.stdout)
                    self.assertNotIn(other_key, node.stdout + node.debug_log())
                finally:
                    node.cleanup()
        # With -sendalert the thread waits a minute first; a stop meanwhile ends it without a word.
        with Daemon(ZORVANED, extra_args=["-sendalert"]) as node:
            pass
        self.assertEqual(node.stdout, "")

    def test_gen_starts_genproclimit_miner_threads_as_the_node_starts(self):
        no_script = "ZorvaneMiner -- runtime error: No coinbase script available (mining requires a wallet)\n"
        for args, threads in (([], 0), (["-gen"], 1), (["-gen", "-genproclimit=3"], 3), (["-gen", "-genproclimit=0"], 0)):
            with self.subTest(args=args):
                node = Daemon(ZORVANED, extra_args=args)
                try:
                    node.start()
                    # Without a wallet each thread ends at once for want of a payout script.
                    self.assertTrue(wait_until(lambda: node.log().count(no_script) == threads, 30), node.log()[-2000:])
                    self.assertEqual(node.stop(), 0, node.stderr)
                    log = node.log()
                    self.assertEqual(log.count("ZorvaneMiner -- started\n"), threads)
                    self.assertEqual(log.count(no_script), threads)
                    if threads:  # in the node's start, after its summary lines
                        self.assertLess(log.index("wallet is NULL\n"), log.index("ZorvaneMiner -- started"))
                finally:
                    node.cleanup()

    def test_the_start_up_lines_of_the_log(self):
        node = Daemon(ZORVANED, extra_args=["-par=3", "-server=0"])
        try:
            node.start()
            # The scheduler thread announces itself on its own time, possibly after "Done loading".
            wait_until(lambda: "scheduler thread start\n" in node.log())
            log = node.log()
            self.assertEqual(node.stop(), 0)
            for line in ("Zorvane version v", "Using BerkeleyDB version Berkeley DB 5.3",
                         "Using data directory %s\n" % node.chaindir,
                         "Using config file %s\n" % os.path.join(node.datadir, "zorvane.conf"),
                         "Using 3 threads for script verification\n", "scheduler thread start\n",
                         "init message: Done loading\n"):
                self.assertIn(line, log)
            self.assertIn("Shutdown: done\n", node.log())
            # Without a masternode layer no masternode file is written.
            self.assertFalse(os.path.exists(os.path.join(node.chaindir, "masternode.conf")))
        finally:
            node.cleanup()


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
