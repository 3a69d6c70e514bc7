#!/usr/bin/env python3
"""The file names the wallet's file commands take. A name with a NUL character, which the system would cut
there and take for another file, is refused by backupwallet, dumpwallet and importwallet, and no file of the
cut name is written or read. A target inside the database log directory is refused by dumpwallet as by
backupwallet, and the log stays as it was. A dump that fails on a full volume (a small tmpfs; mounting needs
root, and where it cannot be mounted that case is skipped with the reason) leaves the earlier dump under its
name complete."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.volumes import fill, free_bytes, mount_tmpfs

ZORVANED = None  # set from the command line

NUL_REFUSED = (-8, "Invalid parameter, file name contains a NUL character")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class WalletFileCommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-keypool=5", "-listenonion=0"], wallet=True)
        cls.node.start()
        cls.files = tempfile.mkdtemp(prefix="zorvane-walletfiles-")

    @classmethod
    def tearDownClass(cls):
        try:
            stop_nodes([cls.node])
        finally:
            shutil.rmtree(cls.files, ignore_errors=True)

    def test_a_names_with_a_nul_are_refused(self):
        node = self.node
        cut = os.path.join(self.files, "cut")
        for method in ("backupwallet", "dumpwallet"):
            self.assertEqual(rpc_error(node, method, cut + "\0.other"), NUL_REFUSED, method)
            self.assertFalse(os.path.exists(cut), method)

        # A dump that exists under the cut name is not imported in the other file's place.
        dump = os.path.join(self.files, "keys.dump")
        self.assertIsNone(node.rpc("dumpwallet", dump))
        self.assertEqual(rpc_error(node, "importwallet", dump + "\0.other"), NUL_REFUSED)
        self.assertNotIn("Importing ", node.log())

    def test_b_targets_in_the_database_directory_are_refused(self):
        node = self.node
        database = os.path.join(node.chaindir, "database")
        log_file = os.path.join(database, "log.0000000001")
        head = read(log_file)[:4096]
        refusals = (("dumpwallet", (-8, "Cannot open wallet dump file")),
                    ("backupwallet", (-4, "Error: Wallet backup failed!")))
        for method, refusal in refusals:
            for target in (log_file, os.path.join(database, "new.file"), database + "/../database/x"):
                self.assertEqual(rpc_error(node, method, target), refusal, (method, target))
        self.assertEqual(read(log_file)[:4096], head)
        self.assertEqual(sorted(n for n in os.listdir(database) if not n.startswith("log.")), [])

    def test_c_a_failed_dump_keeps_the_earlier_one(self):
        mountpoint = mount_tmpfs(self, "1m")
        node = self.node
        dump = os.path.join(mountpoint, "wallet.dump")
        self.assertIsNone(node.rpc("dumpwallet", dump))
        earlier = read(dump)
        self.assertTrue(earlier.endswith(b"# End of dump\n"))
        # More keys than the earlier dump holds: the new dump needs more room than it gives back.
        node.rpc("keypoolrefill", 300)
        fill(os.path.join(mountpoint, "filler"))
        self.assertEqual(free_bytes(mountpoint), 0)

        self.assertEqual(rpc_error(node, "dumpwallet", dump), (-4, "Error writing wallet dump file"))
        self.assertEqual(read(dump), earlier)
        self.assertEqual(sorted(os.listdir(mountpoint)), ["filler", "wallet.dump"])


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
