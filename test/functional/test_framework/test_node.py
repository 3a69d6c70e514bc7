"""The test harness program in a temporary data directory on a free loopback port: a node on the regtest
chain fixture driven by commands on its standard input, or with "-stubpeerlogic" the connection manager
with a stand-in peer logic."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import unittest

from .frames import NETWORK_MAGIC
from .util import free_port

CHAIN_ARGS = {"main": [], "test": ["-testnet"], "regtest": ["-regtest"]}
CHAIN_DIRS = {"main": "", "test": "testnet3", "regtest": "regtest"}

# The committed regtest chain: its block file and the time of its tip (height 150).
FIXTURE_BLOCKS = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "data", "regtest_chain",
                                               "blk00000.dat"))
FIXTURE_TIP_TIME = 1392843024


class TestNode:
    """Start with start(), stop with stop() (or use it as a context manager); the data directory is removed
    when it is done."""

    def __init__(self, binary, extra_args=(), chain="regtest", start_timeout=30):
        self.binary = binary
        self.extra_args = list(extra_args)
        self.chain = chain
        self.start_timeout = start_timeout
        self.datadir = tempfile.mkdtemp(prefix="zorvane-functional-")
        self.process = None
        self.port = None
        self.magic = NETWORK_MAGIC[chain]

    def start(self, attempts=3):
        """Starts the program and waits for its ready line. A port taken by someone else meanwhile is
        retried on another one."""
        for _ in range(attempts):
            self.port = free_port()
            args = [self.binary, "-datadir=" + self.datadir, "-port=%d" % self.port] + CHAIN_ARGS[self.chain]
            self.process = subprocess.Popen(args + self.extra_args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True)
            line = self._read_line(self.start_timeout)
            if line.startswith("ready "):
                fields = dict(item.split("=", 1) for item in line.split()[1:])
                if int(fields["port"]) != self.port or bytes.fromhex(fields["magic"]) != self.magic:
                    raise AssertionError("unexpected ready line %r" % line)
                return self
            err = self.process.stderr.read()
            self.process.wait(timeout=self.start_timeout)
            self.process = None
            if "probably already running" not in err:
                raise AssertionError("the node did not start: %r %r" % (line, err))
        raise AssertionError("no free port after %d attempts" % attempts)

    def _read_line(self, timeout):
        result = []
        reader = threading.Thread(target=lambda: result.append(self.process.stdout.readline()), daemon=True)
        reader.start()
        reader.join(timeout)
        if not result:
            self.process.kill()
            raise AssertionError("no line from the node within %s seconds" % timeout)
        return result[0].strip()

    def command(self, line, timeout=30):
        """Gives the node one command on its standard input; its one-line answer."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self._read_line(timeout)
        if answer.startswith("error: "):
            raise AssertionError("the node refused %r: %s" % (line, answer))
        return answer

    def command_json(self, line, timeout=30):
        return json.loads(self.command(line, timeout))

    def peers(self):
        """The node's peers as the "peers" command shows them."""
        return self.command_json("peers")

    def peer(self, predicate=lambda p: True):
        """The one peer the predicate picks (AssertionError when not exactly one)."""
        found = [p for p in self.peers() if predicate(p)]
        if len(found) != 1:
            raise AssertionError("%d peers match: %r" % (len(found), self.peers()))
        return found[0]

    def stop(self, timeout=30):
        """Asks the node to stop and waits; its exit status must be 0 after the "stopped" line."""
        if self.process is None:
            return
        self.process.send_signal(signal.SIGTERM)
        out, err = self.process.communicate(timeout=timeout)
        status = self.process.returncode
        self.process = None
        if status != 0 or out.strip() != "stopped":
            raise AssertionError("unclean stop: status %s, output %r, errors %r" % (status, out, err))

    def debug_log(self):
        with open(os.path.join(self.datadir, CHAIN_DIRS[self.chain], "debug.log"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    def cleanup(self):
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None
        shutil.rmtree(self.datadir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, exc_type, *exc):
        try:
            if exc_type is None:
                self.stop()
        finally:
            self.cleanup()


class NodesTestCase(unittest.TestCase):
    """Test cases that start harness nodes: `harness` (the program) is set by the script, `node_args` go
    before each node's own; every node started is stopped and removed after the test."""

    harness = None
    node_args = []

    def setUp(self):
        self.nodes = []

    def tearDown(self):
        for node in self.nodes:
            try:
                node.stop()
            finally:
                node.cleanup()

    def start_node(self, *args):
        node = TestNode(self.harness, extra_args=list(self.node_args) + list(args))
        self.nodes.append(node)
        return node.start()
