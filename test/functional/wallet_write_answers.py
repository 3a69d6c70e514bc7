#!/usr/bin/env python3
"""What a wallet call answers when a sync fails under it, held against what the restart shows. Each sync point of
walletpassphrasechange and importprivkey fails once with an I/O error, and a spread of those of importaddress,
importwallet, setaccount, keypoolrefill, dumpwallet and backupwallet: an answer that the change was not written
never comes with the change there after the restart, a success always does, and a failed sync after the change
reached the database log or its file answers that the changes may not have reached the disk (for a passphrase
change: that either passphrase may unlock the wallet then), with a change of one record whole or not there at all.
A sync of the database log that fails during an encryption stops the node naming wallet.dat and the system's error,
not an internal error, and before the commit leaves the wallet plain."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import base58check, decode_base58check, key_hash_address
from test_framework.daemon import Daemon
from test_framework.ecdsa import Key
from test_framework.faults import SYNCS, Fault, sweep_points
from test_framework.fixture_blocks import fixture_key
from test_framework.wallet_fault_runs import STOP_TEXT, WALLET_FILES, FaultRun, funded_datadir

ZORVANED = None  # set from the command line

NOT_WRITTEN = "Error: The wallet's changes could not be written to the disk"
MAY_BE_WRITTEN = "Error: The wallet's changes may not have reached the disk; check them after the restart"
PASSPHRASE_MAY_BE_WRITTEN = MAY_BE_WRITTEN + " (the old or the new passphrase may unlock the wallet then)"
# The answers of the file commands when their file did not take its name.
DUMP_NOT_WRITTEN = "Error writing wallet dump file"
BACKUP_NOT_WRITTEN = "Error: Wallet backup failed!"
# How many sync points are tried of a call whose every point is not.
SPREAD = 3


def unlocks(node, passphrase):
    try:
        node.rpc("walletpassphrase", passphrase, 1)
    except Exception:
        return False
    node.rpc("walletlock")
    return True


def wif(key):
    """The regtest secret-key text of key (uncompressed)."""
    prefix = decode_base58check(fixture_key()["wif"])[0]
    return base58check(bytes([prefix]) + key.secret.to_bytes(32, "big"))


class Case:
    """One call: its name, the parameters a running node gives it (made before the fault is armed), how a restarted
    node shows the change (True, False, or None when only a part of it is there), whether every sync point is tried
    (a change of one record, never there in part), the answers that say it was not written, the answer for a change
    that may be there, and the files whose syncs count when they are not the wallet's."""

    def __init__(self, method, make_params, kept, every_point=False, not_written=(NOT_WRITTEN,),
                 uncertain=MAY_BE_WRITTEN, files=None):
        self.method = method
        self.make_params = make_params
        self.kept = kept
        self.every_point = every_point
        self.not_written = not_written
        self.uncertain = uncertain
        self.files = files


class UncertainWriteAnswerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)
        cls.outputs = tempfile.mkdtemp(prefix="zorvane-write-answers-")
        cls.addClassCleanup(shutil.rmtree, cls.outputs, True)
        # The same wallet, encrypted with "old".
        cls.encrypted = tempfile.mkdtemp(prefix="zorvane-write-answers-encrypted-")
        cls.addClassCleanup(shutil.rmtree, cls.encrypted, True)
        shutil.copytree(cls.base, cls.encrypted, dirs_exist_ok=True)
        node = Daemon(ZORVANED, datadir=cls.encrypted, wallet=True,
                      extra_args=["-keypool=3", "-algo=sha256d", "-listenonion=0", "-connect=0"])
        cls.addClassCleanup(node.cleanup)
        node.start(timeout=60)
        node.rpc("encryptwallet", "old", timeout=120)
        assert node.wait_exit(timeout=120) == 0, node.stderr

    def output(self, name):
        return os.path.join(self.outputs, name)

    def clear_outputs(self):
        for name in os.listdir(self.outputs):
            os.remove(self.output(name))

    def import_file(self, keys):
        path = self.output("import.txt")
        with open(path, "w", encoding="ascii") as f:
            for n, key in enumerate(keys):
                f.write("%s 2014-01-01T00:00:00Z label=imported%d # addr=%s\n" % (wif(key), n,
                                                                                key_hash_address(key.pubkey())))
        return path

    def cases(self):
        key = Key()
        watched = key_hash_address(Key().pubkey())
        batch = [Key() for _ in range(3)]

        def batch_kept(node, _):
            owned = [node.rpc("validateaddress", key_hash_address(k.pubkey()))["ismine"] for k in batch]
            return all(owned) if all(owned) or not any(owned) else None

        def file_kept(name):
            return lambda node, _: os.path.exists(self.output(name))

        return [
            Case("walletpassphrasechange", lambda node: ("old", "new"), every_point=True,
                 kept=lambda node, _: {(True, False): False, (False, True): True}.get(
                     (unlocks(node, "old"), unlocks(node, "new"))),
                 uncertain=PASSPHRASE_MAY_BE_WRITTEN),
            Case("importprivkey", lambda node: (wif(key), "imported", False), every_point=True,
                 kept=lambda node, _: node.rpc("validateaddress", key_hash_address(key.pubkey()))["ismine"]),
            Case("importaddress", lambda node: (watched, "watched", False),
                 kept=lambda node, _: node.rpc("validateaddress", watched)["iswatchonly"]),
            Case("importwallet", lambda node: (self.import_file(batch),), kept=batch_kept),
            Case("setaccount", lambda node: (node.rpc("getnewaddress"), "other"),
                 kept=lambda node, params: node.rpc("getaccount", params[0]) == "other"),
            Case("keypoolrefill", lambda node: (12,),
                 kept=lambda node, _: {3: False, 12: True}.get(node.rpc("getwalletinfo")["keypoolsize"])),
            Case("dumpwallet", lambda node: (self.output("dump.txt"),), kept=file_kept("dump.txt"),
                 not_written=(NOT_WRITTEN, DUMP_NOT_WRITTEN), files=[self.outputs, self.outputs + "/*"]),
            Case("backupwallet", lambda node: (self.output("copy.dat"),), kept=file_kept("copy.dat"),
                 not_written=(NOT_WRITTEN, BACKUP_NOT_WRITTEN), files=[self.outputs, self.outputs + "/*"]),
        ]

    def run_call(self, case, base, fault):
        """The call on a copy of base with fault armed before it, and what the node shows after a restart: the
        outcome, how many syncs the call made, the node's exit status and standard error, and whether the change
        is there."""
        run = FaultRun(self, ZORVANED, base, fault)
        params = case.make_params(run.node)
        outcome = run.call(case.method, *params)
        syncs = fault.count()
        status = run.end()
        stderr = run.node.stderr
        node = run.restart()
        kept = case.kept(node, params)
        self.assertEqual(node.stop(), 0, node.stderr)
        self.clear_outputs()
        return outcome, syncs, status, stderr, kept

    def test_no_answer_says_not_written_for_a_change_that_stays(self):
        for case in self.cases():
            base = self.encrypted if case.method == "walletpassphrasechange" else self.base
            patterns = case.files or WALLET_FILES
            counting = Fault(patterns, calls=SYNCS, nth=0, armed=False)
            outcome, syncs, _, _, kept = self.run_call(case, base, counting)
            self.assertEqual((outcome[0], kept), ("ok", True), (case.method, outcome))
            self.assertGreater(syncs, 0, case.method)
            points = range(1, syncs + 1) if case.every_point else sweep_points(syncs, SPREAD)
            answers = set()
            for nth in points:
                with self.subTest(call=case.method, sync=nth, of=syncs):
                    fault = Fault(patterns, calls=SYNCS, nth=nth, repeat=1, error="EIO", armed=False)
                    outcome, _, status, stderr, kept = self.run_call(case, base, fault)
                    self.assertTrue(fault.failed())
                    self.assertNotEqual(outcome[0], "lost", outcome)
                    # A failed sync of the wallet's own files stops the node, naming it; the node goes on when
                    # the file of a dump or a backup is concerned.
                    self.assertEqual(status, 0 if case.files else 1, stderr)
                    self.assertEqual("Error: " + STOP_TEXT in stderr, not case.files, stderr)
                    if outcome[0] == "ok":
                        self.assertIs(kept, True)
                        continue
                    message = outcome[1].message
                    answers.add(message)
                    self.assertEqual(outcome[1].code, -4, message)
                    if message in case.not_written:
                        self.assertIs(kept, False, message)
                    else:
                        self.assertEqual(message, case.uncertain)
                        if case.every_point:
                            self.assertIsNotNone(kept, "a part of the change is there")
            # The sync after the change reached the log or its file failed among them.
            with self.subTest(call=case.method):
                self.assertIn(case.uncertain, answers)


class EncryptionLogSyncTest(unittest.TestCase):
    """An encryption long enough that the database log is synced before its commit: a wallet of 4000 keys, in the
    database's 1 MiB cache, pushes pages of the unfinished encryption out, syncing the log first."""

    KEYS = ["-keypool=4000", "-algo=sha256d", "-listenonion=0", "-connect=0"]

    def test_a_failed_log_sync_before_the_commit_names_the_wallet_file_and_the_error(self):
        node = Daemon(ZORVANED, wallet=True, extra_args=self.KEYS)
        self.addCleanup(node.cleanup)
        node.start(timeout=120)
        self.assertEqual(node.stop(), 0, node.stderr)
        log_syncs = ["*/regtest/database/log.*"]
        counting = Fault(log_syncs, calls=SYNCS, nth=0, armed=False)
        run = FaultRun(self, ZORVANED, node.datadir, counting, extra_args=self.KEYS[:1])
        self.assertEqual(run.call("encryptwallet", "secret", timeout=300)[0], "ok")
        syncs = counting.count()
        self.assertEqual(run.node.wait_exit(timeout=120), 0, run.node.stderr)
        self.assertGreater(syncs, 2)
        plain_stops = 0
        # The node stops by itself after the answer: the last syncs counted may be of the stop, after every file
        # was detached, when the log is no longer needed.
        for nth in sweep_points(syncs * 3 // 4, 6):
            with self.subTest(sync=nth, of=syncs):
                fault = Fault(log_syncs, calls=SYNCS, nth=nth, repeat=1, error="EIO", armed=False)
                run = FaultRun(self, ZORVANED, node.datadir, fault, extra_args=self.KEYS[:1])
                outcome = run.call("encryptwallet", "secret", timeout=300)
                self.assertEqual(run.node.wait_exit(timeout=120), 1, run.node.stderr)
                stderr = run.node.stderr
                self.assertNotIn("A fatal internal error occurred", stderr)
                self.assertTrue(run.stopped_naming_the_write(), stderr)
                self.assertRegex(stderr, r"Error: Failed to write to the wallet database \(.*wallet\.dat failed: "
                                         r"Input/output error\)")
                restarted = run.restart()
                encrypted = "unlocked_until" in restarted.rpc("getwalletinfo")
                self.assertEqual(restarted.stop(), 0, restarted.stderr)
                if outcome[0] == "ok":
                    self.assertTrue(encrypted)
                else:
                    self.assertEqual((outcome[1].code, outcome[1].message), (-4, NOT_WRITTEN))
                    self.assertFalse(encrypted)
                    plain_stops += 1
        # Some of the syncs came before the commit.
        self.assertGreater(plain_stops, 0)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
