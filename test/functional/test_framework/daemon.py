"""zorvaned in a temporary data directory on free loopback ports: started, watched through its
debug.log, standard output, standard error and exit status, and stopped with a signal."""

import base64
import http.client
import json
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from .test_node import CHAIN_ARGS, CHAIN_DIRS, FIXTURE_BLOCKS
from .util import free_port, wait_until

READY_LINE = "init message: Done loading"
# What the block import thread writes at the end of each start's import: the chain state has caught up with
# the stored blocks and the calls that wait for the import ("Wait for reindex and/or import to finish", the
# initial download's refusals) answer again.
IMPORT_DONE_LINE = "Block import done"
# The regtest chain fixture imported at start-up, its tip (height 150, from 2014) young enough for the node
# to leave its initial download.
FIXTURE_HEIGHT = 150
FIXTURE_ARGS = ["-loadblock=" + FIXTURE_BLOCKS, "-maxtipage=2000000000"]


def run_daemon(binary, args, timeout=60, env=None):
    """One run to its end (help texts, refused options): the finished process with its output."""
    return subprocess.run([binary] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=timeout, env=env)


class RpcError(Exception):
    """A JSON-RPC error reply: its code and message, and the HTTP status it came with."""

    def __init__(self, error, status):
        super().__init__("%s (code %s, HTTP %s)" % (error.get("message"), error.get("code"), status))
        self.code = error.get("code")
        self.message = error.get("message")
        self.status = status


class JsonObject(dict):
    """A JSON object of a reply: a dict (the last of equal keys wins) that also keeps every member in order,
    equal keys too, in `members`."""

    def __init__(self, pairs):
        super().__init__(pairs)
        self.members = pairs


# What zorvaned says when the P2P or the RPC port it was given is taken.
PORT_TAKEN_TEXTS = ("Unable to bind to", "Unable to start HTTP server")


class Daemon:
    """Start with start(), stop with stop() (or use it as a context manager). A data directory the
    caller does not give is made here and removed by cleanup(); a given one is left as it is."""

    def __init__(self, binary, extra_args=(), chain="regtest", datadir=None, wallet=False, launcher=(), env=None):
        self.binary = binary
        # A command the daemon runs under, such as ["prlimit", "--nofile=1024"].
        self.launcher = list(launcher)
        # Variables added to the daemon's environment (a preloaded library's settings); start() takes more.
        self.env = dict(env or {})
        # Without `wallet` the node runs with -disablewallet: no wallet file, key pool or backups.
        self.extra_args = ([] if wallet else ["-disablewallet"]) + list(extra_args)
        self.chain = chain
        self.own_datadir = datadir is None
        self.datadir = tempfile.mkdtemp(prefix="zorvane-daemon-") if datadir is None else datadir
        self.process = None
        self.port = None
        self.rpcport = None
        self.returncode = None
        self.stdout = ""
        self.stderr = ""
        self._out = None
        self._err = None
        self._log_start = 0

    @property
    def chaindir(self):
        return os.path.join(self.datadir, CHAIN_DIRS[self.chain])

    @property
    def log_path(self):
        return os.path.join(self.chaindir, "debug.log")

    def start(self, extra_args=(), wait=True, timeout=30, rpcport=None, attempts=3, port=None, env=None):
        """Starts the daemon (the options: data directory, ports, network, then the constructor's and
        these; the environment, with the constructor's variables and these), and with wait until its start-up
        is done, and its block import too: the chain state caught up with the stored blocks (a node killed
        after a block was stored connects it there), a "-loadblock" file read. The P2P and RPC ports are
        free ones unless given.
        Waiting, a port that another program took between its choice and the bind is retried on
        other ports."""
        for attempt in range(1, attempts + 1):
            self.port, self.rpcport = port or free_port(), rpcport or free_port()
            args = ["-datadir=" + self.datadir, "-port=%d" % self.port, "-rpcport=%d" % self.rpcport]
            args += CHAIN_ARGS[self.chain] + self.extra_args + list(extra_args)
            self._log_start = os.path.getsize(self.log_path) if os.path.exists(self.log_path) else 0
            self._out = tempfile.TemporaryFile(mode="w+")
            self._err = tempfile.TemporaryFile(mode="w+")
            self.returncode = None
            environment = dict(os.environ, **self.env, **(env or {}))
            self.process = subprocess.Popen(self.launcher + [self.binary] + args, stdout=self._out, stderr=self._err,
                                            text=True, env=environment)
            if not wait:
                return self
            try:
                self.wait_ready(timeout)
                self.wait_import(timeout)
                return self
            except AssertionError:
                taken = any(text in self.stderr for text in PORT_TAKEN_TEXTS)
                if self.process is not None or not taken or attempt == attempts:
                    raise
        return self

    def wait_ready(self, timeout=30):
        """Waits for the start-up's last progress line of this run; a daemon that ended first fails."""
        ended = lambda: self.process.poll() is not None
        if not wait_until(lambda: READY_LINE in self.log() or ended(), timeout):
            raise AssertionError("no %r within %s seconds" % (READY_LINE, timeout))
        if ended() and READY_LINE not in self.log():
            self.wait_exit()
            raise AssertionError("zorvaned ended with %s: %r" % (self.returncode, self.stderr))

    def wait_import(self, timeout=30):
        """Waits for the end of this run's block import; a daemon that ends meanwhile does not wait."""
        if not wait_until(lambda: IMPORT_DONE_LINE in self.log() or self.process.poll() is not None, timeout):
            raise AssertionError("no %r within %s seconds" % (IMPORT_DONE_LINE, timeout))

    def log(self):
        """What this run wrote to debug.log so far."""
        return self.debug_log()[self._log_start:]

    def logs(self, text, timeout=30):
        """Whether this run writes the text to debug.log within the timeout: a thread logs its own start
        whenever it first runs, after start-up may have gone on."""
        return wait_until(lambda: text in self.log(), timeout)

    def stderr_so_far(self):
        """What the running process has written to standard error (read without moving its offset)."""
        if self.process is None:
            return self.stderr
        fd = self._err.fileno()
        return os.pread(fd, os.fstat(fd).st_size, 0).decode("utf-8", errors="replace")

    def debug_log(self):
        """The whole debug.log (empty while there is none)."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def rpc(self, method, *params, timeout=30):
        """One JSON-RPC call on the daemon's RPC port with the login of its cookie file; the result, or
        RpcError for an error reply."""
        with open(os.path.join(self.chaindir, ".cookie"), encoding="ascii") as f:
            login = f.read().split("\n")[0]
        body = json.dumps({"jsonrpc": "1.0", "id": "functional", "method": method, "params": list(params)})
        connection = http.client.HTTPConnection("127.0.0.1", self.rpcport, timeout=timeout)
        try:
            connection.request("POST", "/", body, {"Authorization": "Basic " + base64.b64encode(login.encode()).decode(),
                                                   "Content-Type": "application/json"})
            response = connection.getresponse()
            reply = json.loads(response.read(), object_pairs_hook=JsonObject)
        finally:
            connection.close()
        if reply.get("error") is not None:
            raise RpcError(reply["error"], response.status)
        return reply["result"]

    def peers(self):
        """The node's peers as "getpeerinfo" shows them."""
        return self.rpc("getpeerinfo")

    def peer(self, predicate=lambda p: True):
        """The one peer the predicate picks (AssertionError when not exactly one)."""
        found = [p for p in self.peers() if predicate(p)]
        if len(found) != 1:
            raise AssertionError("%d peers match: %r" % (len(found), self.peers()))
        return found[0]

    def handshaken_peers(self):
        """How many peers finished the version handshake and have sent and received something: a peer
        still without a message goes after its first minute, which a "setmocktime" ahead can end at once."""
        return sum(1 for p in self.peers() if p.get("version", 0) != 0 and p.get("lastsend", 0) != 0 and
                   p.get("lastrecv", 0) != 0)

    def wait_for_blocks(self, height, timeout=60):
        """Waits until the active chain is `height` blocks high."""
        if not wait_until(lambda: self.rpc("getinfo")["blocks"] == height, timeout):
            raise AssertionError("height %s, not %d, after %s seconds" % (self.rpc("getinfo")["blocks"], height,
                                                                          timeout))

    def send_signal(self, sig):
        self.process.send_signal(sig)

    def wait_exit(self, timeout=60):
        """Waits for the end of the process; its exit status (its output is in stdout and stderr)."""
        if self.process is not None:
            self.returncode = self.process.wait(timeout=timeout)
            self.process = None
            self.stdout = self._read_and_close(self._out)
            self.stderr = self._read_and_close(self._err)
        return self.returncode

    @staticmethod
    def _read_and_close(stream):
        stream.seek(0)
        text = stream.read()
        stream.close()
        return text

    def stop(self, sig=signal.SIGTERM, timeout=60):
        """Asks the daemon to stop with a signal and waits; its exit status."""
        if self.process is None:
            return self.returncode
        self.send_signal(sig)
        return self.wait_exit(timeout)

    def cleanup(self):
        if self.process is not None:
            self.process.kill()
            self.wait_exit()
        if self.own_datadir:
            shutil.rmtree(self.datadir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, exc_type, *exc):
        try:
            if exc_type is None and self.process is not None:
                status = self.stop()
                if status != 0:
                    raise AssertionError("unclean stop: status %s, errors %r" % (status, self.stderr))
        finally:
            self.cleanup()


class DaemonTestCase(unittest.TestCase):
    """Test cases that start zorvaned nodes: `binary` is set by the script, `node_args` go before each node's
    own; every node started is stopped (status 0) and removed after the test."""

    binary = None
    node_args = []

    def setUp(self):
        self.nodes = []

    def tearDown(self):
        for node in self.nodes:
            try:
                if node.process is not None:
                    status = node.stop()
                    if status != 0:
                        raise AssertionError("unclean stop: status %s, errors %r" % (status, node.stderr))
            finally:
                node.cleanup()

    def start_node(self, *args, height=None):
        """A started node; with `height`, once its chain has that many blocks."""
        node = Daemon(self.binary, extra_args=list(self.node_args) + list(args))
        self.nodes.append(node)
        node.start()
        if height is not None:
            node.wait_for_blocks(height)
        return node
