#!/usr/bin/env python3
"""zorvane-qt's wallet model on a virtual X server: the program (-regtest -server -debug=qt) is paid by
a second node B (zorvaned -algo=sha256d on the chain fixture, holding the fixture key) and its balance
follows; a labelled "getnewaddress" reaches the model's address-book notice, and after "encryptwallet"
and a restart every "walletpassphrase" and "walletlock" reaches its key-store notice. The passphrase
never enters the debug log. The main window is saved as "main". Run under xvfb-run (the script starts
it itself); without xvfb-run or xdotool the test is skipped (status 77)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.fixture_blocks import fixture_key
from test_framework.rpc_http import RpcClient, cookie_login
from test_framework.screen import Screen
from test_framework.virtual_screen import run_gui_tests
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import free_port, wait_until

ZORVANE_QT = None  # set from the command line
ZORVANED = None
SHOTS = None
READY_LINE = "init message: Done loading"
PASSPHRASE = "correct horse battery staple"
KEY_STORE_LINE = "NotifyKeyStoreStatusChanged"
# Mining and rescans may take a while on a loaded machine; no timing is tested.
RPC_TIMEOUT = 300


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


class GuiNode:
    """zorvane-qt on its own data directory and HOME, with RPC, connected to one peer."""

    def __init__(self, home, datadir, peer_port, extra_args=()):
        self.home = home
        self.datadir = datadir
        self.peer_port = peer_port
        self.extra_args = list(extra_args)
        self.process = None
        self.out = None
        self.rpc = None
        self.log_start = 0

    @property
    def log_path(self):
        return os.path.join(self.datadir, "regtest", "debug.log")

    def start(self):
        rpcport = free_port()
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        self.log_start = len(read(self.log_path))
        self.out = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(
            [ZORVANE_QT, "-datadir=" + self.datadir, "-regtest", "-server", "-debug=qt", "-port=%d" % free_port(),
             "-rpcport=%d" % rpcport, "-connect=127.0.0.1:%d" % self.peer_port, "-createwalletbackups=0"] +
            self.extra_args,
            env=env, stdout=self.out, stderr=subprocess.STDOUT, text=True)
        if not wait_until(lambda: READY_LINE in self.log() or self.process.poll() is not None, 120) or \
                self.process.poll() is not None:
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


class GuiWalletModelTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], SHOTS)
        self.payer = Daemon(ZORVANED, extra_args=["-algo=sha256d", "-bind=127.0.0.1", "-listenonion=0",
                                                  "-loadblock=" + FIXTURE_BLOCKS], wallet=True)
        self.addCleanup(self.payer.cleanup)
        self.payer.start(timeout=120)
        self.payer.wait_for_blocks(150)
        self.payer.rpc("importprivkey", fixture_key()["wif"], "", True, timeout=RPC_TIMEOUT)
        datadir = os.path.join(self.home, "data")
        os.makedirs(datadir)
        self.gui = GuiNode(self.home, datadir, self.payer.port)
        self.addCleanup(self.gui.close)

    def test_paid_labelled_encrypted_and_unlocked(self):
        gui = self.gui
        gui.start()
        # RPC answers before the GUI thread has made the wallet model; the window is shown after it.
        window = self.screen.find("Zorvane Core")
        self.assertIsNotNone(window)
        address = gui.rpc.call("getnewaddress", "from B")
        notice = "NotifyAddressBookChanged: %s from B isMine=1 purpose=receive status=0" % address
        self.assertTrue(wait_until(lambda: notice in gui.log(), 30), gui.log()[-3000:])

        self.payer.rpc("sendtoaddress", address, 12.5)
        self.payer.rpc("generate", 1, timeout=RPC_TIMEOUT)
        self.assertTrue(wait_until(lambda: gui.rpc.call("getblockcount") == 151, 60))
        self.assertTrue(wait_until(lambda: Decimal(str(gui.rpc.call("getbalance"))) == Decimal("12.5"), 30))
        self.screen.shot("main")

        # Encrypting stops the program; it comes back with the wallet locked.
        gui.rpc.call("encryptwallet", PASSPHRASE)
        self.assertEqual(gui.wait(), 0)
        gui.close()
        gui.start()
        self.assertIsNotNone(self.screen.find("Zorvane Core"))
        for command, params in (("walletpassphrase", [PASSPHRASE, 60]), ("walletlock", [])):
            before = gui.log().count(KEY_STORE_LINE)
            gui.rpc.call(command, *params)
            self.assertTrue(wait_until(lambda: gui.log().count(KEY_STORE_LINE) == before + 1, 30),
                            (command, gui.log()[-3000:]))
        self.assertEqual(Decimal(str(gui.rpc.call("getbalance"))), Decimal("12.5"))
        gui.rpc.call("stop")
        self.assertEqual(gui.wait(), 0)
        self.assertNotIn(PASSPHRASE, read(gui.log_path))
        self.assertNotIn(PASSPHRASE, gui.output())


def main():
    global ZORVANE_QT, ZORVANED, SHOTS
    ZORVANE_QT, ZORVANED, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
    run_gui_tests(3)


if __name__ == "__main__":
    main()
