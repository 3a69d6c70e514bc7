#!/usr/bin/env python3
"""The masternode set-up's files as the next start reads them, on a regtest zorvane-testnet-node whose wallet
holds a collateral through the test collateral file. "setupmasternode" and "deletemasternode" on a "zorvane.conf"
with sections, with options under the "no" prefix, ending in a lone "\\r", and one that is a link: every other
line stays byte for byte (a link stays the link, its file edited), the next start after the set-up runs as a
masternode and the one after the removal as none. A FIFO in the place of "zorvane.conf" answers
"Failed to read <path>" from both commands at once, and the node goes on."""

import os
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon
from test_framework.fixture_blocks import fixture_key
from test_framework.rpc_errors import rpc_error
from test_framework.test_node import FIXTURE_TIP_TIME
from test_framework.util import mine_spaced

BINARY = None  # set from the command line

# Without listening a masternode goes no further than finding that out: it connects to nothing, not even to
# the address the set-up wrote.
NODE_ARGS = ["-listenonion=0", "-keypool=5", "-algo=sha256d", "-listen=0"] + FIXTURE_ARGS
SETUP_DONE = "Setup complete, please restart your wallet and wait for 1 confirmation on your collateral transaction."
DELETED = "Masternode successfuly deleted, please restart your wallet."
NOT_A_MASTERNODE = (-32603, "This is not a masternode")


def read_file(path):
    with open(path, "rb") as f:
        return f.read().decode("ascii")


def write_file(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))


class SetupFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(BINARY, NODE_ARGS, wallet=True)
        node = cls.node
        try:
            node.start(timeout=60)
            node.wait_for_blocks(FIXTURE_HEIGHT)
            node.rpc("setmocktime", FIXTURE_TIP_TIME)
            node.rpc("importprivkey", fixture_key()["wif"], "fixture", True, timeout=120)
            address = node.rpc("getnewaddress")
            txid = node.rpc("sendtoaddress", address, 1)
            vout = node.rpc("getrawtransaction", txid, 1)["vout"]
            index = next(out["n"] for out in vout if address in out["scriptPubKey"].get("addresses", []))
            mine_spaced(node, FIXTURE_TIP_TIME, 2)
            # A masternode key of the node's own, for a file that turns masternode mode on by "nomasternode=0".
            cls.key = node.rpc("dumpprivkey", node.rpc("getnewaddress"))
            assert node.stop() == 0, node.stderr
            cls.collaterals = os.path.join(node.datadir, "collaterals.txt")
            write_file(cls.collaterals, "%s:%d\n" % (txid, index))
        except BaseException:
            node.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.node.cleanup()

    def setUp(self):
        self.config = os.path.join(self.node.datadir, "zorvane.conf")
        self.masternode_conf = os.path.join(self.node.chaindir, "masternode.conf")
        self.addCleanup(self.stop_node)

    def stop_node(self):
        if self.node.process is not None:
            self.assertEqual(self.node.stop(), 0, self.node.stderr)

    def start(self):
        self.node.start(["-testcollaterals=" + self.collaterals], timeout=60)

    def runs_as_masternode(self):
        """Whether the node, started on its files, runs as a masternode; stopped again."""
        self.start()
        try:
            self.node.rpc("masternode", "status")
            return True
        except Exception:
            self.assertEqual(rpc_error(self.node, "masternode", "status"), NOT_A_MASTERNODE)
            return False
        finally:
            self.stop_node()

    def setup_and_remove(self, before, after_setup, after_removal, edited=None):
        """The set-up on a configuration file holding `before` (in the file `edited` names, the configuration
        file itself when None), then the removal. after_setup(inserted, appended) is the file after the set-up,
        given the set-up's four lines as they go before a section (each followed by a newline) and at the end
        (each after a newline)."""
        edited = edited or self.config
        write_file(edited, before)
        if os.path.exists(self.masternode_conf):
            os.remove(self.masternode_conf)
        self.start()
        self.assertEqual(self.node.rpc("setupmasternode", "127.0.0.1"), SETUP_DONE)
        self.assertEqual(self.node.wait_exit(), 0, self.node.stderr)

        entry = read_file(self.masternode_conf).split()
        lines = ["masternode=1", "masternodeprivkey=" + entry[2], "externalip=" + entry[1],
                 "masternodeaddr=" + entry[1]]
        inserted = "".join(line + "\n" for line in lines)
        appended = "".join("\n" + line for line in lines)
        self.assertEqual(read_file(edited), after_setup(inserted, appended))
        self.assertEqual(os.stat(edited).st_mode & 0o777, 0o600)
        self.assertTrue(self.runs_as_masternode(), read_file(edited))

        self.start()
        self.assertEqual(self.node.rpc("deletemasternode"), DELETED)
        self.assertEqual(self.node.wait_exit(), 0, self.node.stderr)
        self.assertEqual(read_file(edited), after_removal)
        self.assertFalse(os.path.exists(self.masternode_conf))
        self.assertFalse(self.runs_as_masternode(), read_file(edited))

    def test_sections_the_no_prefix_and_a_lone_cr(self):
        cases = [
            # A section's options are the section's own ("-test.masternode"), not the set-up's; the set-up's lines
            # go before the first section, where the reader takes them as the file's.
            ("sections", "keep=1\n[test]\nmasternode=0\nmasternodeprivkey=junk\n[main]\nrpcport=1\n",
             lambda ins, app: "keep=1\n" + ins + "[test]\nmasternode=0\nmasternodeprivkey=junk\n[main]\nrpcport=1\n",
             None),
            ("a trailing section line", "keep=1\r\n[test]",
             lambda ins, app: "keep=1\r\n" + ins + "[test]", None),
            # "nomasternode=0" turns masternode mode on and "nomasternode=1" off: both are the set-up's options.
            ("nomasternode=0", "nomasternode=0\n masternodeprivkey = %s # mine\nkeep=1\n" % self.key,
             lambda ins, app: "keep=1\n" + app, "keep=1\n"),
            ("nomasternode=1", "nomasternode=1\nkeep=1\n", lambda ins, app: "keep=1\n" + app, "keep=1\n"),
            ("a lone CR at the end", "keep=1\r", lambda ins, app: "keep=1\r" + app, None),
        ]
        for name, before, after_setup, after_removal in cases:
            with self.subTest(name):
                self.setup_and_remove(before, after_setup, before if after_removal is None else after_removal)

    def test_a_linked_configuration_file_stays_the_link(self):
        linked = os.path.join(self.node.datadir, "settings", "zorvane.conf")
        os.makedirs(os.path.dirname(linked), exist_ok=True)
        os.remove(self.config)
        os.symlink(os.path.join("settings", "zorvane.conf"), self.config)
        try:
            self.setup_and_remove("keep=1\n", lambda ins, app: "keep=1\n" + app, "keep=1\n", edited=linked)
            self.assertEqual(os.readlink(self.config), os.path.join("settings", "zorvane.conf"))
            self.assertEqual(sorted(os.listdir(os.path.dirname(linked))), ["zorvane.conf"])
        finally:
            os.remove(self.config)
            write_file(self.config, "")

    def test_a_fifo_in_place_of_the_configuration_file(self):
        node = self.node
        write_file(self.config, "keep=1\n")
        self.start()
        os.remove(self.config)
        os.mkfifo(self.config, 0o600)
        # A reader that did open the FIFO would wait there for a writer: this one lets it go on, with an empty
        # file, so that a call that opens it answers (wrongly) instead of hanging.
        done = threading.Event()
        released = []

        def release_readers():
            while not done.is_set():
                try:
                    os.close(os.open(self.config, os.O_WRONLY | os.O_NONBLOCK))
                    released.append(time.time())
                except OSError:
                    pass
                time.sleep(0.001)

        writer = threading.Thread(target=release_readers)
        writer.start()
        try:
            refusal = (-1, "Failed to read " + self.config)
            self.assertEqual(rpc_error(node, "deletemasternode"), refusal)
            self.assertEqual(rpc_error(node, "setupmasternode", "127.0.0.1"), refusal)
            self.assertEqual(node.rpc("getblockcount"), FIXTURE_HEIGHT + 2)
        finally:
            done.set()
            writer.join()
        self.assertEqual(released, [])
        self.assertFalse(os.path.exists(self.masternode_conf))
        os.remove(self.config)
        write_file(self.config, "")


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
