#!/usr/bin/env python3
"""The port options: zorvaned refuses a "-port" or "-rpcport" that is not a whole number from 1 to 65535, on the
command line and in zorvane.conf, with a message that names the option and its value; zorvane-cli refuses the
same "-rpcport" before it tries to connect; valid ports, given either way, are the ones listened on and called.
An RPC port another node holds is named with the addresses the start could not bind; so is one address of the
node's loopback pair that another program holds, since zorvane-cli would hand that program its calls, while an
address the host does not have (no IPv6 loopback) is skipped. zorvane-cli has no use for "-port"."""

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


# Brings the loopback interface of a new network namespace up with IPv4 only, then runs the command it is given:
# a host without IPv6 loopback.
IPV4_ONLY_LOOPBACK = r"""
import fcntl, os, socket, struct, sys
with open("/proc/sys/net/ipv6/conf/lo/disable_ipv6", "w") as f:
    f.write("1")
with socket.socket() as s:
    request = struct.pack("16sH14x", b"lo", 0)
    flags = struct.unpack("16sH14x", fcntl.ioctl(s, 0x8913, request))[1]  # SIOCGIFFLAGS
    fcntl.ioctl(s, 0x8914, struct.pack("16sH14x", b"lo", flags | 1))  # SIOCSIFFLAGS, IFF_UP
os.execv(sys.argv[1], sys.argv[1:])
"""


def listener(family, host):
    """A socket of another program listening on host at a free port; None when the host has no such address."""
    sock = socket.socket(family, socket.SOCK_STREAM)
    try:
        sock.bind((host, 0))
    except OSError:
        sock.close()
        return None
    sock.listen(4)
    return sock


class RpcAddressTakenTest(unittest.TestCase):
    """The node's RPC addresses when another program holds one of them, and on a host that lacks one."""

    def test_one_loopback_address_held_by_another_program_stops_the_start(self):
        for family, host, shown in ((socket.AF_INET, "127.0.0.1", "127.0.0.1"), (socket.AF_INET6, "::1", "[::1]")):
            held = listener(family, host)
            if held is None:
                continue  # no IPv6 loopback here: the other case below covers such a host
            with held, self.subTest(held=host):
                rpcport = held.getsockname()[1]
                node = Daemon(ZORVANED, extra_args=["-bind=127.0.0.1"])
                try:
                    node.start(rpcport=rpcport, wait=False)
                    self.assertEqual(node.wait_exit(), 1, node.stderr)
                    self.assertIn("Error: Unable to bind to %s:%d for JSON-RPC on this computer: Address already in "
                                  "use.\n" % (shown, rpcport), node.stderr)
                    self.assertIn("Error: Unable to start HTTP server. See debug log for details.\n", node.stderr)
                    # The other program never got a call: nothing connected to it.
                    held.setblocking(False)
                    self.assertRaises(BlockingIOError, held.accept)
                finally:
                    node.cleanup()

    def test_listening_on_every_address_takes_both_families_once(self):
        # "::" takes IPv4 as well on this host; the "0.0.0.0" after it is no other program's.
        with Daemon(ZORVANED, extra_args=["-bind=127.0.0.1", "-rpcallowip=127.0.0.1"]) as node:
            self.assertEqual(node.rpc("getblockcount"), 0)

    def test_a_host_without_ipv6_loopback_still_starts(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None or shutil.which("nsenter") is None:
            self.skipTest("a network namespace of its own needs root and util-linux")
        node = Daemon(ZORVANED, extra_args=["-bind=127.0.0.1"],
                      launcher=["unshare", "-n", sys.executable, "-c", IPV4_ONLY_LOOPBACK])
        try:
            node.start()
            self.assertIn("Binding RPC on address ::1 port %d failed.\n" % node.rpcport, node.log())
            # The node lives in its own network: the client is run inside it.
            answer = subprocess.run(["nsenter", "-t", str(node.process.pid), "-n", CLI, "-regtest",
                                     "-datadir=" + node.datadir, "-rpcport=%d" % node.rpcport, "getblockcount"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
            self.assertEqual((answer.returncode, answer.stdout), (0, "0\n"), answer.stderr)
            self.assertEqual(node.stop(), 0, node.stderr)
        finally:
            node.cleanup()

    def test_the_client_has_no_use_for_the_p2p_port(self):
        with Daemon(ZORVANED, extra_args=["-bind=127.0.0.1"]) as node:
            for value in ("abc", "99999", ""):
                with self.subTest(port=value):
                    answer = run_cli(["-regtest", "-datadir=" + node.datadir, "-rpcport=%d" % node.rpcport,
                                      "-port=" + value, "getblockcount"])
                    self.assertEqual((answer.returncode, answer.stdout), (0, "0\n"), answer.stderr)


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
