"""A zorvane-qt paid by a second node B (zorvaned -algo=sha256d on the chain fixture, holding the fixture
key), with the program's settings file written before its start."""

import os
import shutil
import tempfile
import unittest

from test_framework.daemon import Daemon
from test_framework.fixture_blocks import fixture_key
from test_framework.gui_harness import GuiNode
from test_framework.screen import Screen
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import wait_until

RPC_TIMEOUT = 300


def write_settings(home, lines):
    """The regtest program's settings file under home with the given "key=value" lines."""
    store_dir = os.path.join(home, ".config", "Zorvane")
    os.makedirs(store_dir, exist_ok=True)
    with open(os.path.join(store_dir, "Zorvane-Qt-testnet.conf"), "w") as f:
        f.write("[General]\n" + "".join(line + "\n" for line in lines))


def mine(test, payer, gui):
    """One block of B's, once the GUI node holds it."""
    height = payer.rpc("getblockcount")
    payer.rpc("generate", 1, timeout=RPC_TIMEOUT)
    test.assertTrue(wait_until(lambda: gui.rpc.call("getblockcount") == height + 1, 60))


def start_paid_gui(test, programs, home, settings_lines=(), amount=10, before_start=None, env=None):
    """B and a zorvane-qt on home/data that B paid amount (confirmed); programs is (zorvane-qt, zorvaned).
    before_start(datadir) may write files first; env adds to zorvane-qt's environment. Both stop at the test's
    clean-up."""
    zorvane_qt, zorvaned = programs
    payer = Daemon(zorvaned, extra_args=[
        "-algo=sha256d", "-bind=127.0.0.1", "-listenonion=0", "-loadblock=" + FIXTURE_BLOCKS], wallet=True)
    test.addCleanup(payer.cleanup)
    payer.start(timeout=120)
    payer.wait_for_blocks(150)
    payer.rpc("importprivkey", fixture_key()["wif"], "", True, timeout=RPC_TIMEOUT)
    write_settings(home, settings_lines)
    datadir = os.path.join(home, "data")
    os.makedirs(os.path.join(datadir, "regtest"))
    if before_start:
        before_start(datadir)
    gui = GuiNode(zorvane_qt, home, datadir, payer.port, ["-algo=sha256d"], env=env)
    test.addCleanup(gui.close)
    gui.start()
    payer.rpc("sendtoaddress", gui.rpc.call("getnewaddress"), amount)
    mine(test, payer, gui)
    test.assertTrue(wait_until(lambda: gui.rpc.call("getbalance") == amount, 30))
    return payer, gui


class GuiPageTestCase(unittest.TestCase):
    """A test of zorvane-qt's pages: its own HOME, the screen (images to `shots`, which main() sets), and
    the look-ups and typing the pages need; self.gui is the node once the test started it."""
    shots = None
    gui = None

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], self.shots)

    def dialog(self, title):
        """The visible window whose title matches title; fails the test without one."""
        window = self.screen.find(title, timeout=20)
        self.assertIsNotNone(window, "no window %r:\n%s" % (title, self.gui.log()[-3000:] if self.gui else ""))
        return window

    def type_into(self, window, text):
        self.screen.xdotool("windowfocus", "--sync", window)
        self.screen.xdotool("type", "--delay", "10", text)
