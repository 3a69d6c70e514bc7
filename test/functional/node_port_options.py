#!/usr/bin/env python3
"""The port options: zorvaned refuses a "-port" or "-rpcport" that is not a whole number from 1 to 65535, on the
command line and in zorvane.conf, with a message that names the option and its value; zorvane-cli refuses the
same "-rpcport" before it tries to connect; valid ports, given either way, are the ones listened on and called.
An RPC port another node holds is named with the addresses the start could not bind."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, run_daemon
from test_framework.util import free_port

ZORVANED = None  # set from the command line
CLI = None
BAD_PORTS = ["99999", "70000", "65536", "-1", "0", "abc", "", "12ab", "+80", "0x50"]
# The configuration file trims its values; on the command line a blank is part of the value.
BAD_ON_THE_COMMAND_LINE = BAD_PORTS + [" 80", "80 "]


def invalid_port(name, value):
    return "Invalid port %s=%s: a port is a whole number from 1 to 65535" % (name, value)


def run_cli(args, timeout=30):
    return subprocess.run([CLI] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=timeout)


class PortOptionTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zorvane-ports-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def write_conf(self, text):
        with open(os.path.join(self.dir, "zorvane.conf"), "w", encoding="utf-8") as f:
            f.write(text)

    def cases(self, name):
        """Each bad value of the option, on the command line and in zorvane.conf, each in a new directory."""
        for where, values in (("command line", BAD_ON_THE_COMMAND_LINE), ("zorvane.conf", BAD_PORTS)):
            for value in values:
                with self.subTest(name=name, value=value, where=where):
                    shutil.rmtree(self.dir, ignore_errors=True)
                    os.makedirs(self.dir)
                    yield where, value

    def test_the_node_refuses_a_value_that_is_no_port(self):
        for name in ("-port", "-rpcport"):
            for where, value in self.cases(name):
                args = ["-datadir=" + self.dir, "-regtest", "-bind=127.0.0.1"]
                if where == "command line":
                    args.append("%s=%s" % (name, value))
                else:
                    self.write_conf("%s=%s\n" % (name[1:], value))
                result = run_daemon(ZORVANED, args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("Error: " + invalid_port(name, value) + "\n", result.stderr)
                # Refused before the data directory is taken.
                self.assertFalse(os.path.exists(os.path.join(self.dir, "regtest", ".lock")))

    def test_a_negated_port_is_no_port_either(self):
        result = run_daemon(ZORVANED, ["-datadir=" + self.dir, "-regtest", "-norpcport"])
        self.assertEqual(result.returncode, 1)
        self.assertIn(invalid_port("-rpcport", "0"), result.stderr)

    def test_the_client_refuses_a_value_that_is_no_port(self):
        for where, value in self.cases("-rpcport"):
            args = ["-datadir=" + self.dir, "-regtest", "-rpcpassword=x"]
            if where == "command line":
                args.append("-rpcport=" + value)
            else:
                self.write_conf("rpcport=%s\n" % value)
            result = run_cli(args + ["getinfo"])
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(result.stderr, "Error: " + invalid_port("-rpcport", value) + "\n")

    def test_valid_ports_from_either_place_are_the_ones_used(self):
        port, rpcport = free_port(), free_port()
        self.write_conf("port=%d\nrpcport=%d\n" % (port, rpcport))
        # The framework's own -port and -rpcport would win: this node is started by hand.
        process = subprocess.Popen([ZORVANED, "-datadir=" + self.dir, "-regtest", "-bind=127.0.0.1",
                                    "-disablewallet"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            # The client reads the RPC port from the same file, and the node listens on both ports.
            answer = run_cli(["-datadir=" + self.dir, "-regtest", "-rpcwait", "getblockcount"], timeout=120)
            self.assertEqual((answer.returncode, answer.stdout), (0, "0\n"), answer.stderr)
            with socket.create_connection(("127.0.0.1", port), timeout=30):
                pass
            # The leading zeros of a whole number change nothing.
            answer = run_cli(["-datadir=" + self.dir, "-regtest", "-rpcport=0%d" % rpcport, "getblockcount"])
            self.assertEqual((answer.returncode, answer.stdout), (0, "0\n"), answer.stderr)
            self.assertEqual(run_cli(["-datadir=" + self.dir, "-regtest", "stop"]).returncode, 0)
            self.assertEqual(process.wait(timeout=60), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()

    def test_a_taken_rpc_port_is_named(self):
        with Daemon(ZORVANED) as first:
            second = Daemon(ZORVANED, extra_args=["-bind=127.0.0.1"])
            try:
                second.start(rpcport=first.rpcport, wait=False)
                self.assertEqual(second.wait_exit(), 1)
                self.assertIn("Error: Unable to bind to [::1]:%d, 127.0.0.1:%d for JSON-RPC on this computer: "
                              % (first.rpcport, first.rpcport), second.stderr)
                self.assertIn("Error: Unable to start HTTP server. See debug log for details.\n", second.stderr)
            finally:
                second.cleanup()


class ClientCredentialsTest(unittest.TestCase):
    def test_the_client_names_the_cookie_it_looked_for_and_creates_nothing(self):
        home = tempfile.mkdtemp(prefix="zorvane-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        env = dict(os.environ, HOME=home)
        cases = [
            (["-testnet"], os.path.join(home, ".zorvane"), "testnet3", "test"),
            (["-regtest", "-datadir=" + home], home, "regtest", "regtest"),
        ]
        for args, base, network_dir, network in cases:
            with self.subTest(args=args):
                result = subprocess.run([CLI] + args + ["getinfo"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, timeout=30, env=env)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 "error: Could not locate RPC credentials. No authentication cookie could be found "
                                 "(%s, of the %s network), and no rpcpassword is set in the configuration file (%s)\n"
                                 % (os.path.join(base, network_dir, ".cookie"), network,
                                    os.path.join(base, "zorvane.conf")))
                self.assertEqual(os.listdir(home), [])


def main():
    global ZORVANED, CLI
    ZORVANED = sys.argv.pop(1)
    CLI = sys.argv.pop(1)
    unittest.main()


if __name__ == "__main__":
    main()
