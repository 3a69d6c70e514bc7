#!/usr/bin/env python3
"""The wallet's protection and housekeeping commands on regtest nodes: encryption (the node stops and
comes back encrypted), the timed and the mixing-only unlock, walletlock, the passphrase change,
keypoolrefill (a size beyond the largest pool refused, a top-up ended by "stop" with what it wrote kept),
getwalletinfo's keys with and without HD, keepass genkey without a wallet, abandoning a payment that was
never broadcast, and backups to a file and a directory (restored on another node) and onto the wallet's
own directory (refused)."""

import base64
import os
import re
import shutil
import sys
import tempfile
import threading
import time
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import key_hash_address
from test_framework.daemon import Daemon, RpcError
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import mine_spaced, wait_until
from test_framework.wallet_secrets import dumped_secrets, files_holding

ZORVANED = None  # set from the command line

NODE_ARGS = ["-keypool=5", "-algo=sha256d", "-listenonion=0"]
LOCKED = (-13, "Error: Please enter the wallet passphrase with walletpassphrase first.")
WRONG_PASSPHRASE = (-14, "Error: The wallet passphrase entered was incorrect.")
NOTICE = ("Wallet encrypted; Zorvane Core server stopping, restart to run with encrypted wallet. The keypool has "
          "been flushed. You need to make a new backup.")
PLAIN_INFO_KEYS = ["walletversion", "balance", "unconfirmed_balance", "immature_balance", "txcount",
                   "keypoololdest", "keypoolsize", "keys_left", "paytxfee"]
HD_INFO_KEYS = ["walletversion", "balance", "unconfirmed_balance", "immature_balance", "txcount", "keypoololdest",
                "keypoolsize", "keypoolsize_hd_internal", "keys_left", "paytxfee", "hdchainid", "hdaccountcount",
                "hdaccounts"]


def foreign_address():
    """An address of a key no wallet holds."""
    return key_hash_address(b"\x02" + os.urandom(32))


def own_address(node):
    """The wallet's default key: the one entry of its fresh address book."""
    return node.rpc("listreceivedbyaddress", 0, False, True)[0]["address"]


def book(node):
    """The addresses of the wallet's address book."""
    return sorted(entry["address"] for entry in node.rpc("listreceivedbyaddress", 0, False, True))


def help_names(node):
    """The command names of the help listing."""
    return {line.split(" ")[0] for line in node.rpc("help").split("\n") if line and not line.startswith("==")}


class WithoutWalletTest(unittest.TestCase):
    def test_keepass_genkey_needs_no_wallet(self):
        node = Daemon(ZORVANED)
        try:
            node.start()
            generated = node.rpc("keepass", "genkey")
            self.assertTrue(generated.startswith("Generated Key: "), generated)
            self.assertEqual(len(base64.b64decode(generated[len("Generated Key: "):], validate=True)), 32)
            self.assertIn("keepass", help_names(node))
            self.assertEqual(rpc_error(node, "keepass"), (-1, "keepass <genkey|init|setpassphrase>\n"))
            for command in ("walletpassphrase", "encryptwallet", "getwalletinfo", "backupwallet"):
                self.assertEqual(rpc_error(node, command), (-32601, "Method not found (disabled)"), command)
        finally:
            stop_nodes([node])


class EncryptionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A pool of one key, so that a locked wallet soon runs out.
        cls.node = Daemon(ZORVANED, extra_args=["-keypool=1", "-algo=sha256d", "-listenonion=0"], wallet=True)
        cls.node.start()
        cls.scratch = tempfile.mkdtemp(prefix="zorvane-encrypt-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)
        stop_nodes([cls.node])

    def test_encrypt_unlock_lock_change(self):
        node = self.node
        for call in (("walletlock",), ("walletpassphrase",), ("walletpassphrase", "x", 10),
                     ("walletpassphrasechange", "a", "b")):
            self.assertEqual(rpc_error(node, *call),
                             (-15, "Error: running with an unencrypted wallet, but %s was called." % call[0]), call)
        names = help_names(node)
        self.assertIn("encryptwallet", names)
        for command in ("walletlock", "walletpassphrase", "walletpassphrasechange"):
            self.assertNotIn(command, names)
        info = node.rpc("getwalletinfo")
        self.assertEqual(list(info), PLAIN_INFO_KEYS)
        self.assertNotIn("unlocked_until", node.rpc("getinfo"))
        own = own_address(node)

        self.assertEqual(rpc_error(node, "encryptwallet", ""),
                         (-1, "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>."))
        self.assertEqual(rpc_error(node, "encryptwallet", "a\u0000b"),
                         (-8, "Invalid parameter, passphrase contains a NUL character"))
        # The automatic backups hold every key in the clear until the encryption; a file the user
        # put among them, under a name close to theirs, is never touched.
        backups = os.path.join(node.chaindir, "backups")
        automatic = re.compile(r"^wallet\.dat\.\d{4}-\d{2}-\d{2}-\d{2}-\d{2}$")
        secrets = dumped_secrets(node.rpc, self.scratch)
        plain = files_holding(backups, secrets)
        self.assertTrue(plain)
        self.assertTrue(all(automatic.match(name) for name in plain), plain)
        users_file = os.path.join(backups, "wallet.dat.my-notes")
        with open(users_file, "wb") as f:
            f.write(b"my own notes, not a wallet\n")

        reply = node.rpc("encryptwallet", "first secret")
        self.assertTrue(reply.startswith(NOTICE + " "), reply)
        fresh = re.search(r" %d automatic backups made before encryption were overwritten and removed\. A new "
                          r"automatic backup of the encrypted wallet was made: (.+)\.$" % len(plain), reply)
        self.assertIsNotNone(fresh, reply)
        self.assertEqual(node.wait_exit(timeout=120), 0)
        self.assertEqual(files_holding(backups, secrets), {})
        self.assertEqual(os.path.dirname(fresh.group(1)), backups)
        self.assertTrue(automatic.match(os.path.basename(fresh.group(1))), fresh.group(1))
        self.assertEqual(set(os.listdir(backups)), {os.path.basename(fresh.group(1)), "wallet.dat.my-notes"})
        with open(fresh.group(1), "rb") as f:
            self.assertIn(b"\x04mkey", f.read())
        with open(users_file, "rb") as f:
            self.assertEqual(f.read(), b"my own notes, not a wallet\n")
        log = node.log()
        for name in plain:
            self.assertIn("Overwrote and removed %s: an automatic backup made before the wallet was encrypted"
                          % os.path.join(backups, name), log)
        self.assertIn("Made %s, an automatic backup of the encrypted wallet" % fresh.group(1), log)

        node.start()
        self.assertEqual(rpc_error(node, "encryptwallet", "again"),
                         (-15, "Error: running with an encrypted wallet, but encryptwallet was called."))
        names = help_names(node)
        self.assertNotIn("encryptwallet", names)
        for command in ("walletlock", "walletpassphrase", "walletpassphrasechange"):
            self.assertIn(command, names)
        self.assertEqual(node.rpc("getinfo")["unlocked_until"], 0)
        self.assertEqual(node.rpc("getwalletinfo")["unlocked_until"], 0)

        self.assertEqual(rpc_error(node, "sendtoaddress", own, 1), LOCKED)
        self.assertEqual(rpc_error(node, "signmessage", own, "hello"), LOCKED)
        self.assertEqual(rpc_error(node, "dumpprivkey", own), LOCKED)
        self.assertEqual(rpc_error(node, "dumphdinfo")[0], LOCKED[0])
        self.assertEqual(rpc_error(node, "keypoolrefill"), LOCKED)
        self.assertEqual(rpc_error(node, "walletpassphrase", "wrong", 60), WRONG_PASSPHRASE)
        node.rpc("getnewaddress")
        self.assertEqual(rpc_error(node, "getnewaddress"),
                         (-12, "Error: Keypool ran out, please call keypoolrefill first"))

        # A short unlock: shown in both reports, refused again, ended by the timer.
        self.assertIsNone(node.rpc("walletpassphrase", "first secret", 2))
        until = node.rpc("getwalletinfo")["unlocked_until"]
        self.assertGreater(until, 0)
        self.assertEqual(node.rpc("getinfo")["unlocked_until"], until)
        self.assertEqual(rpc_error(node, "walletpassphrase", "first secret", 60),
                         (-17, "Error: Wallet is already fully unlocked."))
        self.assertTrue(wait_until(lambda: node.rpc("getwalletinfo")["unlocked_until"] == 0, timeout=120))
        self.assertEqual(rpc_error(node, "keypoolrefill"), LOCKED)

        self.assertIsNone(node.rpc("walletpassphrase", "first secret", 600))
        self.assertIsNone(node.rpc("walletlock"))
        self.assertEqual(node.rpc("getwalletinfo")["unlocked_until"], 0)
        self.assertEqual(rpc_error(node, "keypoolrefill"), LOCKED)

        # Mixing only: no sending; a full unlock on top of it.
        self.assertIsNone(node.rpc("walletpassphrase", "first secret", 600, True))
        self.assertGreater(node.rpc("getwalletinfo")["unlocked_until"], 0)
        self.assertEqual(rpc_error(node, "sendtoaddress", own, 1), LOCKED)
        self.assertEqual(rpc_error(node, "walletpassphrase", "first secret", 600, True),
                         (-17, "Error: Wallet is already unlocked for mixing only."))
        self.assertIsNone(node.rpc("walletpassphrase", "first secret", 600))
        self.assertEqual(rpc_error(node, "keypoolrefill", -1), (-8, "Invalid parameter, expected valid size."))
        self.assertIsNone(node.rpc("keypoolrefill", 8))
        self.assertEqual(node.rpc("getwalletinfo")["keypoolsize"], 8)
        self.assertEqual(rpc_error(node, "sendtoaddress", own, 1), (-6, "Insufficient funds"))
        self.assertIsNone(node.rpc("walletlock"))

        usage = ("walletpassphrasechange <oldpassphrase> <newpassphrase>\nChanges the wallet passphrase from "
                 "<oldpassphrase> to <newpassphrase>.")
        self.assertEqual(rpc_error(node, "walletpassphrasechange", "first secret", ""), (-1, usage))
        self.assertEqual(rpc_error(node, "walletpassphrasechange", "wrong", "second"), WRONG_PASSPHRASE)
        self.assertIsNone(node.rpc("walletpassphrasechange", "first secret", "second secret"))
        self.assertEqual(rpc_error(node, "walletpassphrase", "first secret", 60), WRONG_PASSPHRASE)
        self.assertIsNone(node.rpc("walletpassphrase", "second secret", 60))
        self.assertIsNone(node.rpc("walletlock"))


class HDWalletInfoTest(unittest.TestCase):
    def test_hd_keys(self):
        node = Daemon(ZORVANED, extra_args=NODE_ARGS + ["-usehd=1"], wallet=True)
        try:
            node.start()
            info = node.rpc("getwalletinfo")
            self.assertEqual(list(info), HD_INFO_KEYS)
            self.assertEqual(len(info["hdchainid"]), 64)
            self.assertEqual(info["hdaccountcount"], len(info["hdaccounts"]))
            self.assertEqual(list(info["hdaccounts"][0]), ["hdaccountindex", "hdexternalkeyindex",
                                                           "hdinternalkeyindex"])
            self.assertIsNone(node.rpc("keypoolrefill", 7))
            info = node.rpc("getwalletinfo")
            self.assertEqual((info["keypoolsize"], info["keypoolsize_hd_internal"]), (7, 7))

            # The HD chain in the export commands: dumphdinfo's seed and words, the dump's HD section and
            # key paths.
            hd = node.rpc("dumphdinfo")
            self.assertEqual(list(hd), ["hdseed", "mnemonic", "mnemonicpassphrase"])
            scratch = tempfile.mkdtemp(prefix="zorvane-hd-dump-")
            try:
                path = os.path.join(scratch, "dump")
                self.assertIsNone(node.rpc("dumpwallet", path))
                with open(path, encoding="ascii") as f:
                    lines = f.read().split("\n")
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
            self.assertIn("# HD seed: " + hd["hdseed"], lines)
            self.assertIn("# mnemonic: " + hd["mnemonic"], lines)
            self.assertTrue(any(line.startswith("# extended private masterkey: ") for line in lines))
            self.assertTrue(any(line.startswith("# external chain counter: ") for line in lines))
            keys = [line for line in lines if line and not line.startswith("#")]
            self.assertGreaterEqual(len(keys), 14)  # the 7 external and 7 internal pool keys, the default key
            self.assertTrue(all(" hdkeypath=m/44'/" in line for line in keys))
        finally:
            stop_nodes([node])


class KeyPoolRefillTest(unittest.TestCase):
    def test_refill_is_bounded_and_ends_at_shutdown(self):
        node = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        try:
            node.start()
            pool = node.rpc("getwalletinfo")["keypoolsize"]
            too_large = (-8, "Invalid parameter, a key pool holds at most 100000 keys.")
            for size in (4000000000, 100001):
                self.assertEqual(rpc_error(node, "keypoolrefill", size), too_large, size)
            self.assertEqual(node.rpc("getwalletinfo")["keypoolsize"], pool)

            # The largest top-up, under way, ends with the node soon after a stop; what it wrote stays.
            def refill_to_the_largest():
                try:
                    node.rpc("keypoolrefill", 100000, timeout=600)
                except (RpcError, OSError, ValueError):
                    pass  # the node stops during the call
            start = len(node.log())
            refill = threading.Thread(target=refill_to_the_largest)
            refill.start()
            self.assertTrue(wait_until(lambda: node.log()[start:].count("keypool added key") >= 100, timeout=120))
            self.assertEqual(node.rpc("stop"), "Zorvane Core server stopping")
            self.assertEqual(node.wait_exit(timeout=30), 0, node.stderr)
            refill.join(timeout=60)
            self.assertIn("TopUpKeyPool: stopped by the shutdown after", node.log())
            node.start()
            self.assertTrue(100 <= node.rpc("getwalletinfo")["keypoolsize"] < 100000)
            self.assertEqual(node.rpc("keypoolrefill", 10), None)
        finally:
            stop_nodes([node])


class MaintenanceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=NODE_ARGS + ["-walletbroadcast=0"], wallet=True)
        cls.node.start()
        cls.clock = int(time.time())
        cls.scratch = tempfile.mkdtemp(prefix="zorvane-backups-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)
        stop_nodes([cls.node])

    def generate(self, count):
        """Mines count blocks, the mock clock a block spacing further before each."""
        self.clock = mine_spaced(self.node, self.clock, count)

    def test_abandon_and_backups(self):
        node = self.node
        self.generate(8)
        balance = Decimal(str(node.rpc("getbalance")))
        self.assertGreater(balance, 0)

        txid = node.rpc("sendtoaddress", foreign_address(), 1)
        self.assertNotIn(txid, node.rpc("getrawmempool"))
        self.assertLess(Decimal(str(node.rpc("getbalance"))), balance)
        self.assertEqual(node.rpc("resendwallettransactions"), [])
        self.assertIsNone(node.rpc("abandontransaction", txid))
        self.assertEqual(Decimal(str(node.rpc("getbalance"))), balance)

        coinbase = node.rpc("getblock", node.rpc("getblockhash", 1))["tx"][0]
        self.assertEqual(rpc_error(node, "abandontransaction", coinbase),
                         (-5, "Transaction not eligible for abandonment"))
        self.assertEqual(rpc_error(node, "abandontransaction", "not hex"),
                         (-5, "Invalid or non-wallet transaction id"))

        as_file = os.path.join(self.scratch, "copy.dat")
        self.assertIsNone(node.rpc("backupwallet", as_file))
        self.assertIsNone(node.rpc("backupwallet", self.scratch + os.sep))
        self.assertTrue(os.path.getsize(os.path.join(self.scratch, "wallet.dat")) > 0)

        wallet_file = os.path.join(node.chaindir, "wallet.dat")
        size = os.path.getsize(wallet_file)
        for target in (node.chaindir, wallet_file):
            self.assertEqual(rpc_error(node, "backupwallet", target), (-4, "Error: Wallet backup failed!"), target)
        self.assertGreaterEqual(os.path.getsize(wallet_file), size)
        self.assertEqual(Decimal(str(node.rpc("getbalance"))), balance)
        info = node.rpc("getwalletinfo")

        # The copy opens as a wallet of its own, with the same transactions and keys.
        restored = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        try:
            os.makedirs(restored.chaindir)
            shutil.copy(as_file, os.path.join(restored.chaindir, "wallet.dat"))
            restored.start()
            copy_info = restored.rpc("getwalletinfo")
            self.assertEqual(copy_info["txcount"], info["txcount"])
            self.assertEqual(copy_info["keypoololdest"], info["keypoololdest"])
            self.assertEqual(book(restored), book(node))
        finally:
            stop_nodes([restored])


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
