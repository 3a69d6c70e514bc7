"""What the zorvane-qt functional tests share: starting the test file again under xvfb-run (with the
frame buffer the screenshots read), reading a file that may not exist yet, and a zorvane-qt node with
RPC on its own data directory and HOME, connected to one peer."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_framework.rpc_http import RpcClient, cookie_login
from test_framework.util import free_port, wait_until

# ctest reads this status as a skip.
SKIP_STATUS = 77
READY_LINE = "init message: Done loading"
# A start that finds its P2P or RPC port taken logs one of these, then waits on an error box.
PORT_TAKEN_LINES = ("Unable to bind to 0.0.0.0:", "Unable to start HTTP server")
START_ATTEMPTS = 3


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def run_tests_under_xvfb(positional):
    """Runs the file's unittest cases on a virtual X server: outside one, starts this script again under
    xvfb-run with a frame buffer directory in ZORVANE_GUI_FBDIR and exits with its status (77 when
    xvfb-run or xdotool is missing, or when every case that ran was skipped, so that ctest shows the run
    exercised nothing). The first `positional` arguments are the test's own and are not passed to
    unittest."""
    if "ZORVANE_GUI_FBDIR" not in os.environ:
        missing = [tool for tool in ("xvfb-run", "xdotool") if shutil.which(tool) is None]
        if missing:
            print("SKIP: %s not installed (scripts/install-deps installs them)" % " and ".join(missing))
            sys.exit(SKIP_STATUS)
        fbdir = tempfile.mkdtemp(prefix="zorvane-qt-fb-")
        try:
            env = dict(os.environ, ZORVANE_GUI_FBDIR=fbdir, QT_QPA_PLATFORM="xcb")
            # -noreset: without it the server starts afresh when its last client leaves, and a client
            # that connects meanwhile (the program a restart started) is refused.
            status = subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset -fbdir " + fbdir,
                                      sys.executable] + sys.argv, env=env)
        finally:
            shutil.rmtree(fbdir, ignore_errors=True)
        sys.exit(status)
    result = unittest.main(argv=[sys.argv[0]] + sys.argv[1 + positional:], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIP_STATUS)
    sys.exit(0)


def program_env(home):
    """zorvane-qt's environment: its own HOME and settings folder, and its temporary files (the local socket a
    second start hands its URI through) in HOME too, so that a killed program leaves nothing behind."""
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), TMPDIR=home)


def start_on_free_ports(launch, log_path, timeout):
    """Calls launch(port, rpcport) with free ports (it starts zorvane-qt and returns its Popen) and waits until
    the start-up is done or the program ended; a start that found a port taken by another program between the
    choice and the bind is killed and made again on other ports. The last start's RPC port and whether its
    start-up was done (the program may have ended since)."""
    for attempt in range(1, START_ATTEMPTS + 1):
        log_start = len(read(log_path))
        since_start = lambda: read(log_path)[log_start:]
        rpcport = free_port()
        process = launch(free_port(), rpcport)
        taken = lambda: any(line in since_start() for line in PORT_TAKEN_LINES)
        wait_until(lambda: READY_LINE in since_start() or process.poll() is not None or taken(), timeout)
        if READY_LINE in since_start() or not taken() or attempt == START_ATTEMPTS:
            return rpcport, READY_LINE in since_start()
        process.kill()
        process.wait()


def later_start(program, home, datadir, uri):
    """A second zorvane-qt -regtest on datadir (and home) with uri, which hands it to the first; its exit
    status and output."""
    done = subprocess.run([program, "-datadir=" + datadir, "-regtest", uri], env=program_env(home),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    return done.returncode, done.stdout


def encrypt_through_menu(screen, window, passphrase, dialog, shot=None):
    """Encrypts the wallet through the Settings menu of zorvane-qt's main window: the passphrase typed twice
    (the screen saved as `shot` then, when given) and the warning confirmed. dialog(title) returns the window
    of that title or fails the test. The "Wallet encrypted" box, or None when it does not come."""
    screen.keys(window, "alt+s", "e")
    ask = dialog("^Encrypt wallet$")
    for keys in ((), ("Tab",)):
        screen.keys(ask, *keys)
        screen.xdotool("type", "--delay", "10", passphrase)
    if shot is not None:
        screen.shot(shot)
    screen.keys(ask, "Return")
    screen.keys(dialog("^Confirm wallet encryption$"), "alt+y")
    return screen.find("^Wallet encrypted$", timeout=120)


class GuiNode:
    """zorvane-qt (-regtest -server -debug=qt) on its own data directory and HOME (env adds to its
    environment), with RPC, connected to one peer; start() returns once the program logged its start-up as
    done."""

    def __init__(self, program, home, datadir, peer_port, extra_args=(), env=None):
        self.program = program
        self.home = home
        self.datadir = datadir
        self.peer_port = peer_port
        self.extra_args = list(extra_args)
        self.env = dict(env or {})
        self.process = None
        self.out = None
        self.rpc = None
        self.log_start = 0

    @property
    def log_path(self):
        return os.path.join(self.datadir, "regtest", "debug.log")

    def start(self, extra_args=()):
        def launch(port, rpcport):
            self.close()
            self.log_start = len(read(self.log_path))
            self.out = tempfile.TemporaryFile(mode="w+")
            self.process = subprocess.Popen(
                [self.program, "-datadir=" + self.datadir, "-regtest", "-server", "-debug=qt", "-port=%d" % port,
                 "-rpcport=%d" % rpcport, "-connect=127.0.0.1:%d" % self.peer_port, "-createwalletbackups=0"]
                + self.extra_args + list(extra_args),
                env=dict(program_env(self.home), **self.env), stdout=self.out, stderr=subprocess.STDOUT, text=True)
            return self.process
        rpcport, ready = start_on_free_ports(launch, self.log_path, 120)
        if not ready or self.process.poll() is not None:
            raise AssertionError("zorvane-qt did not start (status %s): %s\n%s" % (self.process.poll(), self.output(),
                                                                                self.log()[-5000:]))
        self.rpc = RpcClient(rpcport, cookie_login(os.path.join(self.datadir, "regtest")))

    def log(self):
        """What this run wrote to debug.log so far."""
        return read(self.log_path)[self.log_start:]

    def output(self):
        if self.out is None:
            return ""
        self.out.seek(0)
        return self.out.read()

    def wait(self, timeout=120):
        status = self.process.wait(timeout)
        self.process = None
        return status

    def close(self):
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None
        if self.out is not None:
            self.out.close()
            self.out = None
