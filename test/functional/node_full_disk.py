#!/usr/bin/env python3
"""A wallet node whose data directory is a small file system of its own (a tmpfs), filled to its last byte
while the node mines and hands out addresses: the node says the disk is full and stops in order, with a
failure status; its
wallet file, recovered with the database log it left, verifies; and once space is free again it starts
with every block, key and transaction it had reported, and "verifychain 4" holds.

Mounting needs root; where the file system cannot be mounted the test is skipped with the reason."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError
from test_framework.util import BLOCK_SPACING, wait_until
from test_framework.volumes import fill, free_bytes, mount_tmpfs

ZORVANED = None  # set from the command line

FS_SIZE = "96m"
# What the node finds free when it is filled: its own writes take the last bytes.
SLACK = 4096
BLOCKS_BEFORE = 20
FULL_DISK_TEXT = "Disk space is low!"
DB_VERIFY = shutil.which("db5.3_verify")
DB_RECOVER = shutil.which("db5.3_recover")


class FullDiskTest(unittest.TestCase):
    def setUp(self):
        self.mountpoint = mount_tmpfs(self, FS_SIZE)
        self.node = Daemon(ZORVANED, datadir=self.mountpoint, wallet=True,
                           extra_args=["-algo=sha256d", "-listenonion=0"])
        self.addCleanup(self.node.cleanup)
        self.clock = int(time.time()) - 100 * BLOCK_SPACING

    def generate(self):
        self.clock += BLOCK_SPACING
        self.node.rpc("setmocktime", self.clock)
        return self.node.rpc("generate", 1, timeout=120)

    def recovered_copy_verifies(self, chaindir):
        """Runs the database's own recovery on a copy of the wallet file and its log (when there is one), then
        verifies the copy."""
        scratch = tempfile.mkdtemp(prefix="zorvane-walletcopy-")
        try:
            shutil.copy2(os.path.join(chaindir, "wallet.dat"), scratch)
            # Without a log the file was detached from it and must be whole on its own.
            if os.path.isdir(os.path.join(chaindir, "database")):
                shutil.copytree(os.path.join(chaindir, "database"), os.path.join(scratch, "database"))
                with open(os.path.join(scratch, "DB_CONFIG"), "w") as f:
                    f.write("set_lg_dir database\n")
                recovered = subprocess.run([DB_RECOVER, "-h", scratch], stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT, text=True)
                self.assertEqual(recovered.returncode, 0, recovered.stdout)
            verified = subprocess.run([DB_VERIFY, "-h", scratch, "wallet.dat"], stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
            self.assertEqual(verified.returncode, 0, verified.stdout)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_full_disk_stops_the_node_and_loses_nothing(self):
        if DB_VERIFY is None or DB_RECOVER is None:
            self.skipTest("db5.3_verify and db5.3_recover are not installed")
        node = self.node
        node.start(timeout=60)
        blocks = []
        for _ in range(BLOCKS_BEFORE):
            blocks += self.generate()
        addresses = [node.rpc("getnewaddress") for _ in range(3)]
        txids = [node.rpc("sendtoaddress", addresses[0], 5)]
        blocks += self.generate()

        filler = os.path.join(self.mountpoint, "filler")
        fill(filler, SLACK)
        self.assertLessEqual(free_bytes(self.mountpoint), SLACK + 4096)

        # Addresses first: their keys go to the wallet's log and, at the stop, into new pages of the
        # file, which the full volume refuses. The node may stop during any call.
        failures = 0
        calls = (["getnewaddress"] * 30 + ["generate"]) * 10
        for call in calls:
            if node.process.poll() is not None:
                break
            try:
                result = self.generate() if call == "generate" else node.rpc("getnewaddress")
            except (RpcError, OSError, ValueError):
                failures += 1
                try:
                    errors = node.rpc("getinfo")["errors"]
                except (RpcError, OSError, ValueError):
                    continue
                self.assertIn(FULL_DISK_TEXT, errors)
                continue
            # What the node reported must be there after the restart.
            if call == "generate":
                blocks += result
            else:
                addresses.append(result)
        self.assertGreater(failures, 0)
        self.assertEqual(free_bytes(self.mountpoint), 0)
        status = node.wait_exit(timeout=120)
        self.assertEqual(status, 1, node.stderr)
        self.assertIn("Error: " + FULL_DISK_TEXT, node.stderr)
        self.assertNotIn("Error: Error:", node.stderr)

        chaindir = node.chaindir
        self.recovered_copy_verifies(chaindir)
        for name in ("fee_estimates.dat", "mncache.dat", "netfulfilled.dat"):
            path = os.path.join(chaindir, name)
            if os.path.exists(path):
                self.assertGreater(os.path.getsize(path), 0, name)

        os.remove(filler)
        node.start(timeout=120)
        self.assertTrue(wait_until(lambda: node.rpc("getblockcount") >= len(blocks), timeout=120),
                        "height %d, %d blocks reported" % (node.rpc("getblockcount"), len(blocks)))
        for height, block_hash in enumerate(blocks, start=1):
            self.assertEqual(node.rpc("getblockhash", height), block_hash)
        for address in addresses:
            self.assertTrue(node.rpc("validateaddress", address)["ismine"], address)
        for txid in txids:
            self.assertEqual(node.rpc("gettransaction", txid)["txid"], txid)
        self.assertTrue(node.rpc("verifychain", 4, 0, timeout=120))
        self.assertEqual(node.stop(), 0, node.stderr)


if __name__ == "__main__":
    ZORVANED = sys.argv.pop(1)
    unittest.main(verbosity=2)
