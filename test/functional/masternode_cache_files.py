#!/usr/bin/env python3
"""zorvaned's masternode files on regtest: "masternode.conf" read at start-up (its refusals, the sample
header of a start without it, the collaterals it locks in the wallet), and the cache files of the
masternode list, the payment store and the answered requests, written at shutdown and checked at the
next start."""

import hashlib
import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, Daemon
from test_framework.test_node import CHAIN_DIRS

ZORVANED = None  # set from the command line

# The chain fixture's coinbase key: test data only.
REGTEST_KEY = "cRD3WeZmbGdEZDsEyeCR6G6PBusDLZL6jRBZsTAAqmKDp86AE2G3"
SAMPLE_FIRST_LINE = "# Masternode config file\n"
CONF_ERROR = "Error reading masternode configuration file: "


def double_sha256(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


class MasternodeFilesTest(unittest.TestCase):
    def setUp(self):
        self.node = None

    def tearDown(self):
        if self.node is not None:
            self.node.cleanup()

    def new_node(self, **kwargs):
        self.node = Daemon(ZORVANED, **kwargs)
        return self.node

    def path(self, name):
        return os.path.join(self.node.chaindir, name)

    def size(self, name):
        return os.path.getsize(self.path(name))

    def write(self, name, data):
        os.makedirs(self.node.chaindir, exist_ok=True)
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def refused(self, args=()):
        """Starts the node and waits for its end (status 1): its standard error."""
        self.node.start(args, wait=False)
        self.assertEqual(self.node.wait_exit(timeout=60), 1, self.node.stderr)
        self.assertNotIn("Done loading", self.node.log())
        return self.node.stderr

    def restart(self, args=()):
        self.node.start(args)
        self.assertEqual(self.node.stop(), 0, self.node.stderr)

    def test_a_fresh_start_writes_both_caches_and_the_next_start_reads_them(self):
        node = self.new_node()
        node.start()
        log = node.log()
        self.assertIn("Missing file mncache.dat, will try to recreate\n", log)
        self.assertIn("init message: Masternode cache is empty, skipping payments and governance cache...\n", log)
        self.assertIn("Missing file netfulfilled.dat, will try to recreate\n", log)
        self.assertEqual(node.stop(), 0, node.stderr)
        self.assertEqual(self.size("mncache.dat"), 106)
        self.assertEqual(self.size("mnpayments.dat"), 67)
        self.assertEqual(self.size("netfulfilled.dat"), 57)
        self.assertIn("mncache.dat dump finished", node.log())
        self.assertIn("mnpayments.dat dump finished", node.log())

        self.restart()
        log = node.log()
        self.assertIn("Loaded info from mncache.dat", log)
        self.assertIn("Loaded info from netfulfilled.dat", log)
        self.assertNotIn("will try to recreate", log)

    def test_a_damaged_cache_stops_start_up_and_stays_as_it_is(self):
        node = self.new_node()
        self.restart()
        original = self.read("mncache.dat")
        flipped = bytearray(original)
        flipped[30] ^= 0x01
        self.write("mncache.dat", bytes(flipped))
        errors = self.refused()
        self.assertIn("Failed to load masternode cache from\n" + self.path("mncache.dat"), errors)
        self.assertIn("Checksum mismatch, data corrupted", node.log())
        self.assertEqual(self.read("mncache.dat"), bytes(flipped))

    def test_a_cache_of_another_network_stops_start_up(self):
        node = self.new_node()
        self.restart()
        regtest_file = self.read("mncache.dat")
        node.chain = "test"
        self.write("mncache.dat", regtest_file)
        errors = self.refused(["-listen=0", "-connect=0", "-dnsseed=0"])
        self.assertIn("Failed to load masternode cache from\n" + self.path("mncache.dat"), errors)
        self.assertIn("Read: Invalid network magic number", node.log())
        self.assertEqual(self.read("mncache.dat"), regtest_file)

    def test_a_file_of_only_the_checksum_of_nothing_is_recreated(self):
        node = self.new_node()
        self.write("mncache.dat", double_sha256(b""))
        self.restart()
        self.assertIn("Error reading mncache.dat: Load: Magic is ok but data has invalid format, will try to recreate",
                      node.log())
        self.assertEqual(self.size("mncache.dat"), 106)

    def test_refused_masternode_conf_lines(self):
        cases = [
            ("mn1 127.0.0.2:19999 key\n", "Could not parse masternode.conf\nLine: 1\n\"mn1 127.0.0.2:19999 key\"\n"),
            ("# mine\n\nmn1 127.0.0.2 key hash 0\n",
             "Failed to parse host:port string\nLine: 3\n\"mn1 127.0.0.2 key hash 0\"\n"),
            ("mn1 127.0.0.2:7899 key hash 0\n",
             "Invalid port detected in masternode.conf\nLine: 1\n\"mn1 127.0.0.2:7899 key hash 0\"\n"
             "(7899 could be used only on mainnet)\n"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                node = self.new_node()
                self.write("masternode.conf", text.encode())
                self.assertEqual(self.refused(), CONF_ERROR + message)
                self.assertFalse(os.path.exists(self.path("masternode.sample.conf")))
                node.cleanup()
                self.node = None

    def test_every_start_without_masternode_conf_appends_the_sample_header(self):
        node = self.new_node()
        self.restart()
        with open(self.path("masternode.sample.conf"), encoding="ascii") as f:
            header = f.read()
        self.assertTrue(header.startswith(SAMPLE_FIRST_LINE), header)
        self.restart()
        with open(self.path("masternode.sample.conf"), encoding="ascii") as f:
            self.assertEqual(f.read(), header + header)

    def test_configured_collaterals_the_wallet_owns_are_locked(self):
        node = self.new_node(wallet=True)
        node.start(FIXTURE_ARGS)
        node.wait_for_blocks(150)
        node.rpc("importprivkey", REGTEST_KEY, "", True, timeout=120)
        coin = node.rpc("listunspent")[0]
        self.assertEqual(node.stop(), 0, node.stderr)

        foreign = "ab" * 32
        self.write("masternode.conf", ("mn1 127.0.0.2:19999 key %s %d\nmn2 127.0.0.3:19999 key %s 0\n"
                                       % (coin["txid"], coin["vout"], foreign)).encode())
        node.start(["-mnconflock=1"])
        log = node.log()
        self.assertIn("Locking Masternodes:\n", log)
        self.assertIn("  %s %d - locked successfully\n" % (coin["txid"], coin["vout"]), log)
        self.assertIn("  %s 0 - IS NOT SPENDABLE, was not locked\n" % foreign, log)
        self.assertEqual(node.rpc("listlockunspent"), [{"txid": coin["txid"], "vout": coin["vout"]}])
        self.assertEqual(node.stop(), 0, node.stderr)


if __name__ == "__main__":
    ZORVANED = sys.argv.pop(1)
    unittest.main()
