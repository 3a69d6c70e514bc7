#!/usr/bin/env python3
"""A wallet of the default kind (no HD chain, the default key pool of 1000 keys) whose encryption is cut
short after its commit: killed (SIGKILL) at three points after it (when the log shows the renewed key pool,
half-way through the renewal, at the file's rewrite), and run on a nearly full volume (a tmpfs, which needs
root: skipped with the reason where it cannot be mounted). Once the node has started again, no file
anywhere in the data directory holds a secret of the wallet in the clear (its 32 bytes or its WIF text,
learned from a dump before the encryption), neither while it runs nor after a clean stop; the automatic
backups made before the encryption are gone and one of the encrypted wallet was made; and the wallet
opens with the passphrase with every key it had."""

import os
import re
import shutil
import signal
import sys
import tempfile
import threading
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError
from test_framework.util import run_in_slices, wait_until
from test_framework.volumes import fill, mount_tmpfs
from test_framework.wallet_secrets import dumped_secrets, files_holding

ZORVANED = None  # set from the command line

PASSPHRASE = "interrupted correct horse"
NODE_ARGS = ["-algo=sha256d", "-listenonion=0"]
ENCRYPTION_START = "Encrypting Wallet with an nDeriveIterations of"
AUTOMATIC_BACKUP = re.compile(r"^wallet\.dat\.\d{4}-\d{2}-\d{2}-\d{2}-\d{2}$")
# The steps after the commit at which the node is killed: the first log line after the start of the
# encryption that matches.
KILL_POINTS = [
    ("the renewed key pool", re.compile(r"CWallet::NewKeyPool rewrote keypool")),
    ("half-way through the key pool", re.compile(r"keypool added key \d+, size=500, internal=0")),
    ("the file's rewrite", re.compile(r"CDB::Rewrite: Rewriting wallet\.dat")),
]
# How long the node runs between two readings of its log while it is to be killed at a line, and how many
# encryptions may finish before that line is seen before the case fails.
SLICE = 0.002
ATTEMPTS = 3
# Addresses handed out before the encryption, each a key beside the pool's.
ADDRESSES = 340
FS_SIZE = "96m"
# Free space left on the volume for the encryption: the commit fits, the key pool's renewal does not.
NEARLY_FULL = 1536 * 1024


class InterruptedEncryptionTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="zorvane-encrypt-faults-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def start_wallet_node(self, datadir=None):
        node = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True, datadir=datadir)
        self.addCleanup(node.cleanup)
        node.start(timeout=120)
        return node

    def secrets_and_backups(self, node):
        """Hands out addresses until the wallet holds about 1340 keys; its secrets, which the automatic
        backup of its first start holds in the clear."""
        for _ in range(ADDRESSES):
            node.rpc("getnewaddress")
        secrets = dumped_secrets(node.rpc, self.scratch)
        self.assertGreaterEqual(len(secrets), 1000 + ADDRESSES)
        backups = os.path.join(node.chaindir, "backups")
        plain = files_holding(backups, secrets)
        self.assertTrue(plain and all(AUTOMATIC_BACKUP.match(name) for name in plain), plain)
        return secrets

    def encrypt_in_background(self, node):
        """Starts encryptwallet on a thread of its own; the thread and a list that receives the reply or the
        error."""
        outcome = []

        def call():
            try:
                outcome.append(node.rpc("encryptwallet", PASSPHRASE, timeout=600))
            except (RpcError, OSError, ValueError) as e:
                outcome.append(e)
        thread = threading.Thread(target=call)
        thread.start()
        return thread, outcome

    def kill_at(self, node, pattern):
        """Kills the node with SIGKILL at the first log line after the start of the encryption that matches
        the pattern. The node runs in slices of a few milliseconds between SIGSTOPs and the log is read
        while it is stopped, so that it cannot run far past the line, however long the test takes to read.
        False if the node ended on its own first (the encryption done before the line was seen)."""
        def reached():
            log = node.log()
            start = log.find(ENCRYPTION_START)
            return start >= 0 and pattern.search(log, start) is not None
        if not run_in_slices(node.process, reached, timeout=300, slice_seconds=SLICE):
            return False
        node.send_signal(signal.SIGKILL)
        self.assertEqual(node.wait_exit(), -signal.SIGKILL)
        return True

    def assert_clean_and_whole(self, node, secrets, what):
        """The node (stopped) starts encrypted; no secret lies in its data directory while it runs or after a
        clean stop; the backups folder holds one automatic backup, of the encrypted wallet; and the unlocked
        wallet holds every key it had."""
        node.start(timeout=300)
        self.assertIn("unlocked_until", node.rpc("getwalletinfo"), what)
        self.assertEqual(files_holding(node.datadir, secrets), {}, what)
        backups = os.path.join(node.chaindir, "backups")
        names = [name for name in os.listdir(backups) if AUTOMATIC_BACKUP.match(name)]
        self.assertEqual(len(names), 1, (what, os.listdir(backups)))
        with open(os.path.join(backups, names[0]), "rb") as f:
            self.assertIn(b"\x04mkey", f.read(), what)

        node.rpc("walletpassphrase", PASSPHRASE, 600)
        now = dumped_secrets(node.rpc, self.scratch)
        self.assertEqual(set(secrets.items()) - set(now.items()), set(), what)
        node.rpc("walletlock")
        self.assertEqual(node.stop(), 0, (what, node.stderr))
        self.assertEqual(files_holding(node.datadir, secrets), {}, what)

    def test_kills_after_the_commit(self):
        for what, pattern in KILL_POINTS:
            with self.subTest(kill=what):
                for _ in range(ATTEMPTS):
                    node = self.start_wallet_node()
                    secrets = self.secrets_and_backups(node)
                    thread, outcome = self.encrypt_in_background(node)
                    killed = self.kill_at(node, pattern)
                    thread.join(timeout=60)
                    if killed:
                        break
                    # Finished before the line was seen: a whole encryption, not this case.
                    self.assertEqual(node.wait_exit(), 0, (outcome, node.stderr))
                self.assertTrue(killed, "the node finished its encryption before it was killed at " + what)
                self.assert_clean_and_whole(node, secrets, "killed at " + what)

    def test_nearly_full_volume(self):
        mountpoint = mount_tmpfs(self, FS_SIZE)

        node = self.start_wallet_node(datadir=mountpoint)
        secrets = self.secrets_and_backups(node)
        filler = os.path.join(mountpoint, "filler")
        fill(filler, NEARLY_FULL)
        thread, outcome = self.encrypt_in_background(node)
        thread.join(timeout=600)
        self.assertFalse(thread.is_alive())
        # The node stops: on its own for the full volume, with a failure status, or after the encryption as it
        # always does.
        status = node.wait_exit(timeout=120)
        self.assertEqual(status, 1 if "Error: Disk space is low!" in node.stderr else 0, node.stderr)
        # Encrypted, though the key pool's renewal and the removal of the clear keys did not complete: the
        # reply says so.
        reply = outcome[0]
        self.assertIsInstance(reply, str, reply)
        self.assertTrue(reply.startswith("Wallet encrypted; "), reply)
        self.assertIn(" The keypool could not be renewed: ", reply)
        self.assertIn(" the next start removes them before it loads the wallet.", reply)

        os.remove(filler)
        self.assert_clean_and_whole(node, secrets, "a nearly full volume (%s)" % reply)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
