#!/usr/bin/env python3
"""zorvane-qt's masternode set-up and removal on a virtual X server, on regtest, where the options go into the
configuration file the node reads (<datadir>/zorvane.conf, not the network's folder). The program (-regtest
-server -debug=qt -algo=sha256d -txindex=1, its one peer address unanswered, the masternode tab switched on)
asks the public-address service through a proxy on loopback that refuses, so that nothing leaves the
machine: "Setup Masternode" then asks for the address, which is typed. Regtest holds no collateral, so the
wizard stops after adding the options ("setup-no-collateral"); started again, the node reads them: `masternode
status` answers as a masternode's, and the log shows the key the wizard wrote and the -externalip it added.
"Remove Masternode" takes them out of that file, leaving it as it was before, and the program stops with status 0.
Run under xvfb-run (the script starts it itself); without xvfb-run or xdotool the test is skipped (status
77)."""

import os
import socket
import sys
import threading

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import decode_base58check, key_hash_address
from test_framework.daemon import RpcError
from test_framework.ecdsa import Key
from test_framework.gui_harness import GuiNode, read, run_tests_under_xvfb
from test_framework.gui_payer import GuiPageTestCase, write_settings
from test_framework.util import free_port, wait_until

ZORVANE_QT = None  # set from the command line
TITLE = "^Zorvane masternode setup.$"
ADDRESS = "127.0.0.7"
REGTEST_PORT = 18444
OPTIONS = ["masternode=1", "masternodeprivkey=", "externalip=%s:%d" % (ADDRESS, REGTEST_PORT),
           "masternodeaddr=%s:%d" % (ADDRESS, REGTEST_PORT)]
KEPT_LINE = "maxconnections=40"
# Where the page's buttons are in a 1000x700 main window (no shortcuts).
SETUP_BUTTON = ("744", "643")
REMOVE_BUTTON = ("905", "643")


class RefusingProxy:
    """An HTTP proxy on loopback that answers every request with 403 and records its first line."""

    def __init__(self):
        self.requests = []
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(10)
                try:
                    self.requests.append(connection.recv(4096).split(b"\r\n", 1)[0].decode("latin-1"))
                    connection.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                except OSError:
                    pass

    def close(self):
        self.server.close()


def option(lines, name):
    """The value of the configuration line that sets name."""
    return next(line.split("=", 1)[1] for line in lines if line.startswith(name + "="))


def masternode_address(wif):
    """The address the node logs for the masternode key of an uncompressed private key text."""
    secret = decode_base58check(wif)[1:33]
    return key_hash_address(Key(int.from_bytes(secret, "big")).pubkey())


def masternode_status(gui):
    try:
        return gui.rpc.call("masternode", "status")
    except RpcError as e:
        return e.message


class GuiMasternodeSetupTest(GuiPageTestCase):
    def setUp(self):
        super().setUp()
        write_settings(self.home, ["fShowMasternodesTab=true"])
        self.datadir = os.path.join(self.home, "data")
        os.makedirs(self.datadir)
        self.config = os.path.join(self.datadir, "zorvane.conf")
        with open(self.config, "w") as f:
            f.write(KEPT_LINE + "\n")
        self.proxy = RefusingProxy()
        self.addCleanup(self.proxy.close)
        env = {"https_proxy": "http://127.0.0.1:%d" % self.proxy.port, "no_proxy": ""}
        self.gui = GuiNode(ZORVANE_QT, self.home, self.datadir, free_port(), ["-algo=sha256d", "-txindex=1"], env=env)
        self.addCleanup(self.gui.close)

    def masternode_page(self):
        window = self.dialog("Zorvane Core")
        self.screen.xdotool("windowsize", "--sync", window, "1000", "700")
        self.screen.keys(window, "alt+5")
        return window

    def click(self, window, where):
        self.screen.xdotool("mousemove", "--window", window, where[0], where[1], "click", "1")

    def answer_address(self):
        """Closes the service's error box when it comes (it does not when the refusal takes over a second) and
        types the address into the question that follows."""
        asked = []

        def address_question():
            error = self.screen.find("^Zorvane$", timeout=0.5)
            if error:
                self.screen.keys(error, "Return")
            asked[:] = [self.screen.find("^What is your public IP address\\?$", timeout=0.5)]
            return asked[0] is not None

        self.assertTrue(wait_until(address_question, 30, interval=0.2), self.gui.log()[-3000:])
        self.type_into(asked[0], ADDRESS)
        self.screen.keys(asked[0], "Return")

    def test_setup_takes_effect_at_the_next_start_and_removal_takes_it_out(self):
        gui = self.gui
        gui.start()
        # A recent tip, so that the synchronisation notice leaves the page free; the window has taken the block
        # once it has taken its coinbase.
        coinbase = gui.rpc.call("getblock", gui.rpc.call("generate", 1)[0])["tx"][0]
        line = "TransactionTablePriv::updateWallet: %s" % coinbase
        self.assertTrue(wait_until(lambda: line in gui.log(), 60), gui.log()[-3000:])
        window = self.masternode_page()
        self.screen.shot("masternode-page")
        self.click(window, SETUP_BUTTON)
        self.screen.keys(self.dialog(TITLE), "alt+y")
        self.answer_address()
        # No coin to pay the collateral with: the payment's error, then the missing collateral.
        self.screen.keys(self.dialog("^Zorvane$"), "Return")
        missing = self.dialog(TITLE)
        self.screen.shot("setup-no-collateral")
        self.screen.keys(missing, "Return")
        self.assertTrue(self.proxy.requests, "the address service was not asked through the proxy")
        self.assertTrue(all(r.startswith("CONNECT ") for r in self.proxy.requests), self.proxy.requests)

        self.assertTrue(wait_until(lambda: "masternodeaddr=" in read(self.config), 30), read(self.config))
        lines = [line for line in read(self.config).split("\n") if line]
        self.assertEqual([KEPT_LINE] + [line[:len(option)] for line, option in zip(lines[1:], OPTIONS)],
                         [KEPT_LINE] + OPTIONS, lines)
        self.assertEqual(len(lines), 1 + len(OPTIONS), lines)
        self.assertFalse(os.path.exists(os.path.join(self.datadir, "regtest", "zorvane.conf")))
        self.assertEqual(masternode_status(gui), "This is not a masternode")  # only the next start reads them

        gui.rpc.call("stop")
        self.assertEqual(gui.wait(), 0)
        gui.start()
        log = gui.log()
        self.assertIn("Using config file %s\n" % self.config, log)
        status = masternode_status(gui)
        self.assertIsInstance(status, dict, status)  # -masternode
        self.assertIn("pubKeyMasternode: %s\n" % masternode_address(option(lines, "masternodeprivkey")), log)
        self.assertIn("-externalip set -> setting -discover=0", log)

        window = self.masternode_page()
        self.click(window, REMOVE_BUTTON)
        self.screen.keys(self.dialog(TITLE), "alt+y")
        self.assertEqual(gui.wait(), 0)
        # The file as it was before the set-up, byte for byte.
        self.assertEqual(read(self.config), KEPT_LINE + "\n")


def main():
    global ZORVANE_QT
    ZORVANE_QT, GuiPageTestCase.shots = sys.argv[1], sys.argv[2]
    run_tests_under_xvfb(2)


if __name__ == "__main__":
    main()
