#!/usr/bin/env python3
"""The file names the wallet's file commands take. A name with a NUL character, which the system would cut
there and take for another file, is refused by backupwallet, dumpwallet and importwallet, and no file of the
cut name is written or read. A target inside the database log directory is refused by dumpwallet as by
backupwallet, and the log stays as it was; so does a link waiting at the name of either command's new file.
A backup to another file system (a tmpfs) is a whole database file. A dump that fails on a full volume (a
small tmpfs; mounting needs root, and where it cannot be mounted those cases are skipped with the reason)
leaves the earlier dump under its name complete."""

import os
import shutil
import subprocess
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

    def test_c_links_at_the_temporary_names_change_no_log(self):
        """The new file of a dump ("<target>.new") and of a backup ("<target>.tmp") waiting as a hard link
        to the live log or as a link to a log that does not exist yet: the command writes its own new file,
        and no file under database/ is written or made."""
        node = self.node
        database = os.path.join(node.chaindir, "database")
        live_log = os.path.join(database, "log.0000000001")
        missing_log = os.path.join(database, "log.0000000099")
        cases = [("dumpwallet", ".new", "hard"), ("dumpwallet", ".new", "dangling"),
                 ("backupwallet", ".tmp", "hard"), ("backupwallet", ".tmp", "dangling")]
        for method, suffix, kind in cases:
            with self.subTest(method=method, link=kind):
                target = os.path.join(self.files, "%s-%s" % (method, kind))
                if kind == "hard":
                    os.link(live_log, target + suffix)
                else:
                    os.symlink(missing_log, target + suffix)
                names = sorted(os.listdir(database))
                # The written part of the log; a backup's checkpoint adds records after it.
                before = read(live_log).rstrip(b"\0")
                self.assertIsNone(node.rpc(method, target))
                self.assertEqual(read(live_log)[:len(before)], before)
                self.assertEqual(sorted(os.listdir(database)), names)
                self.assertFalse(os.path.lexists(target + suffix))
                written = read(target)
                self.assertTrue(written.endswith(b"# End of dump\n") if method == "dumpwallet" else
                                written[12:16] == b"\x62\x31\x05\x00", written[:32])
                self.assertEqual(os.stat(target).st_mode & 0o777, 0o600)

    def test_d_a_backup_to_another_file_system_verifies(self):
        mountpoint = mount_tmpfs(self, "16m")
        if shutil.which("db5.3_verify") is None:
            self.skipTest("db5.3_verify is not installed")
        target = os.path.join(mountpoint, "wallet.backup")
        self.assertIsNone(self.node.rpc("backupwallet", target))
        checked = subprocess.run(["db5.3_verify", target], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertEqual(sorted(os.listdir(mountpoint)), ["wallet.backup"])

    def test_e_a_failed_dump_keeps_the_earlier_one(self):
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
