#!/usr/bin/env python3
"""zorvane-cli against zorvaned on the regression test network: the answers as the client prints them,
with the cookie of the node's data directory or a configured password, "stop", and -rpcwait started
before the node, with a password or waiting for the cookie of a fresh data directory. Arguments:
zorvane-cli, then zorvaned."""

import json
import os
import socket
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon, DaemonTestCase
from test_framework.tools import require_commands, run_program

CLI = None  # set from the command line
STOP_HELP = "stop\n\nStop Zorvane Core server."
PASSWORD_ARGS = ["-rpcuser=cli", "-rpcpassword=s3c:r3t"]


def cli_args(node, *args):
    return [CLI, "-datadir=" + node.datadir, "-regtest", "-rpcport=%d" % node.rpcport] + list(args)


def end_client(waiting):
    """Ends a waiting client that still runs."""
    if waiting.poll() is None:
        waiting.kill()
        waiting.communicate()


def start_and_collect(node, waiting):
    """Starts the node on its held port and returns the waiting client's output and exit code."""
    try:
        node.start(rpcport=node.rpcport)
        out, err = waiting.communicate(timeout=120)
    finally:
        end_client(waiting)
    return out.decode(), err.decode(), waiting.returncode


class CliDaemonTest(DaemonTestCase):
    def run_cli(self, node, *args):
        return run_program(cli_args(node, *args))

    def check(self, node, rows):
        for args, out, err, status in rows:
            with self.subTest(args=args):
                self.assertEqual(self.run_cli(node, *args), (out, err, status))

    def test_answers_with_the_cookie(self):
        node = self.start_node()
        help_help = node.rpc("help", "help")
        self.check(node, [
            (["help"], node.rpc("help") + "\n", "", 0),
            (["help", "stop"], STOP_HELP + "\n", "", 0),
            (["nosuch"], "", "error code: -32601\nerror message:\nMethod not found\n", 89),
            (["help", "stop", "x"], "", "error code: -1\nerror message:\n%s\n" % help_help, 1),
            (["-rpcpassword=wrong", "help"], "", "error: incorrect rpcuser or rpcpassword (authorization failed)\n",
             1),
        ])

    def test_chain_answers(self):
        node = self.start_node(*FIXTURE_ARGS, height=FIXTURE_HEIGHT)
        require_commands(node.rpc, "getblockcount", "getblockhash", "getblock")
        genesis = node.rpc("getblockhash", 0)
        # The client converts the height to a number and the verbosity to a boolean.
        self.check(node, [
            (["getblockcount"], "%d\n" % FIXTURE_HEIGHT, "", 0),
            (["getblockhash", "0"], genesis + "\n", "", 0),
            (["getblock", genesis, "false"], node.rpc("getblock", genesis, False) + "\n", "", 0),
        ])
        out, err, status = self.run_cli(node, "getblock", genesis, "true")
        self.assertEqual((err, status), ("", 0))
        self.assertTrue(out.startswith('{\n  "'), out)  # indented by two
        self.assertEqual(json.loads(out), node.rpc("getblock", genesis, True))

    def test_stop(self):
        node = self.start_node(*PASSWORD_ARGS)
        self.assertEqual(self.run_cli(node, *PASSWORD_ARGS, "stop"), ("Zorvane Core server stopping\n", "", 0))
        self.assertEqual(node.wait_exit(), 0, node.stderr)
        self.assertTrue(node.log().endswith("Shutdown: done\n"), node.log()[-300:])

    def test_rpcwait_started_before_the_node(self):
        # A configured password: the client tries the port from the start.
        node = Daemon(self.binary, extra_args=PASSWORD_ARGS)
        self.nodes.append(node)
        with socket.socket() as listener:
            # Until the node starts, the port closes every connection unanswered: the client tries again.
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            listener.settimeout(60)
            node.rpcport = listener.getsockname()[1]
            waiting = subprocess.Popen(cli_args(node, *PASSWORD_ARGS, "-rpcwait", "help", "stop"),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                for _ in range(2):
                    listener.accept()[0].close()
            except BaseException:
                end_client(waiting)
                raise
        self.assertEqual(start_and_collect(node, waiting), (STOP_HELP + "\n", "", 0))

    def test_rpcwait_on_a_fresh_data_directory_waits_for_the_cookie(self):
        node = Daemon(self.binary)
        self.nodes.append(node)
        with socket.socket() as listener:
            # Held until the node starts; the client, without a cookie to log in with, must not even try it.
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            listener.settimeout(2.5)
            node.rpcport = listener.getsockname()[1]
            waiting = subprocess.Popen(cli_args(node, "-rpcwait", "getblockcount"),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                with self.assertRaises(socket.timeout):
                    listener.accept()[0].close()
                self.assertIsNone(waiting.poll())
            except BaseException:
                end_client(waiting)
                raise
        self.assertEqual(start_and_collect(node, waiting), ("0\n", "", 0))

if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
