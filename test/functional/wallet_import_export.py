#!/usr/bin/env python3
"""Keys and scripts moved between wallet nodes on regtest: dumpprivkey on A and importprivkey on B with
and without a rescan, the watch-only imports of addresses, public keys and redeem scripts, dumpwallet's
file and its import into C (addresses, labels, balance), the wallet file refused as a dump target,
exports of other wallets in .csv and .json, and a dump of a 10000-key pool imported whole."""

import json
import os
import re
import stat
import sys
import tempfile
import time
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import base58check, decode_base58check, key_hash_address, multisig_script
from test_framework.addresses import script_hash_address
from test_framework.daemon import Daemon
from test_framework.ecdsa import Key
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import amount, loopback, wait_until

ZORVANED = None  # set from the command line

NODE_ARGS = ["-keypool=5", "-listenonion=0", "-algo=sha256d"]
BIG_POOL = 10000



class ImportExportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.a = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        cls.b = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        cls.c = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        cls.nodes = [cls.a, cls.b, cls.c]
        cls.files = tempfile.mkdtemp(prefix="zorvane-dumps-")
        cls.a.start()
        for node in (cls.b, cls.c):
            node.start(["-connect=" + loopback(cls.a.port)])
        cls.clock = int(time.time())
        if not wait_until(lambda: cls.a.handshaken_peers() == 2, timeout=60):
            stop_nodes(cls.nodes)
            raise AssertionError("B and C did not connect to A")
        cls.generate(101)
        # The network's private-key prefix, from a key text the node wrote.
        some_address = cls.coinbase_outputs(cls.a, 1)[0][0]
        cls.secret_prefix = decode_base58check(cls.a.rpc("dumpprivkey", some_address))[0]

    @classmethod
    def tearDownClass(cls):
        try:
            stop_nodes(cls.nodes)
        finally:
            for name in os.listdir(cls.files):
                os.remove(os.path.join(cls.files, name))
            os.rmdir(cls.files)

    @classmethod
    def generate(cls, count):
        """Mines count blocks on A, every clock a block spacing further before each; waits until B and C
        hold them."""
        for _ in range(count):
            cls.clock += 160
            for node in cls.nodes:
                node.rpc("setmocktime", cls.clock)
            cls.a.rpc("generate", 1, timeout=120)
        height = cls.a.rpc("getblockcount")
        for node in cls.nodes:
            node.wait_for_blocks(height, timeout=120)
        return height

    @staticmethod
    def coinbase_outputs(node, height):
        """(address, value) of each output of the coinbase at height that node's wallet owns."""
        coinbase = node.rpc("getblock", node.rpc("getblockhash", height))["tx"][0]
        owned = []
        n = 0
        while True:
            out = node.rpc("gettxout", coinbase, n)
            if out is None:
                break
            for address in out["scriptPubKey"].get("addresses", []):
                if node.rpc("validateaddress", address)["ismine"]:
                    owned.append((address, amount(out["value"])))
            n += 1
        return owned

    def mature_paid_to(self, address):
        """What the mature coinbases pay to address (A mines, so heights 1 to tip - 5)."""
        tip = self.a.rpc("getblockcount")
        return sum((value for h in range(1, tip - 4) for owner, value in self.coinbase_outputs(self.a, h)
                    if owner == address), Decimal(0))

    def wif(self, key):
        return base58check(bytes([self.secret_prefix]) + key.secret.to_bytes(32, "big"))

    def path(self, name):
        return os.path.join(self.files, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="ascii") as f:
            f.write(text)
        return self.path(name)

    def test_a_private_keys_from_a_to_b(self):
        a, b = self.a, self.b
        first = self.coinbase_outputs(a, 1)[0][0]
        second = self.coinbase_outputs(a, 2)[0][0]
        self.assertNotEqual(first, second)
        self.assertEqual(amount(b.rpc("getbalance")), 0)

        self.assertIsNone(b.rpc("importprivkey", a.rpc("dumpprivkey", first), "from a", False))
        self.assertTrue(b.rpc("validateaddress", first)["ismine"])
        self.assertEqual(amount(b.rpc("getbalance")), 0)  # no rescan: the coins are not seen yet

        self.assertIsNone(b.rpc("importprivkey", a.rpc("dumpprivkey", second)))
        self.assertEqual(amount(b.rpc("getbalance")), self.mature_paid_to(first) + self.mature_paid_to(second))
        self.assertEqual(b.rpc("dumpprivkey", first), a.rpc("dumpprivkey", first))

        foreign = key_hash_address(Key().pubkey())
        for node in (a, b):
            self.assertIsNone(node.rpc("dumphdinfo"))
        self.assertEqual(rpc_error(b, "importprivkey", "notakey"), (-5, "Invalid private key encoding"))
        self.assertEqual(rpc_error(a, "dumpprivkey", script_hash_address(b"\x51")),
                         (-3, "Address does not refer to a key"))
        self.assertEqual(rpc_error(a, "dumpprivkey", "notanaddress"), (-5, "Invalid Zorvane address"))
        self.assertEqual(rpc_error(a, "dumpprivkey", foreign), (-4, "Private key for address %s is not known" % foreign))
        self.assertEqual(rpc_error(a, "importprivkey", [1])[0], -1)

    def test_b_watch_only_imports(self):
        a, b = self.a, self.b
        watched = self.coinbase_outputs(a, 3)[0][0]
        self.assertIsNone(b.rpc("importaddress", watched, "watched"))
        shown = b.rpc("validateaddress", watched)
        self.assertFalse(shown["ismine"])
        self.assertTrue(shown["iswatchonly"])
        self.assertEqual(shown["account"], "watched")
        pubkey_address = self.coinbase_outputs(a, 4)[0][0]
        pubkey = a.rpc("validateaddress", pubkey_address)["pubkey"]
        self.assertIsNone(b.rpc("importpubkey", pubkey, "by key"))
        shown = b.rpc("validateaddress", pubkey_address)
        self.assertTrue(shown["iswatchonly"])
        self.assertEqual(shown["account"], "by key")
        # The public key's import watches its pay-to-key coinbases: counted with watch-only coins only, listed
        # as not spendable. (The address alone watches the key-hash form, which these coinbases do not pay.)
        spendable = amount(b.rpc("getbalance", "*", 1, False, False))
        self.assertEqual(amount(b.rpc("getbalance", "*", 1, False, True)) - spendable,
                         self.mature_paid_to(pubkey_address))
        listed = [u for u in b.rpc("listunspent", 1, 9999999, [pubkey_address])]
        self.assertTrue(listed)
        self.assertTrue(all(u["spendable"] is False for u in listed))
        redeem = multisig_script(1, [Key().pubkey()])
        p2sh = script_hash_address(redeem)
        self.assertIsNone(b.rpc("importaddress", redeem.hex(), "multi", False, True))
        shown = b.rpc("validateaddress", p2sh)
        self.assertTrue(shown["iswatchonly"])
        self.assertEqual(shown["account"], "multi")

        own = a.rpc("validateaddress", watched)
        contains = (-4, "The wallet already contains the private key for this address or script")
        self.assertEqual(rpc_error(a, "importaddress", watched, "", False), contains)
        self.assertEqual(rpc_error(a, "importpubkey", own["pubkey"], "", False), contains)
        self.assertEqual(rpc_error(b, "importaddress", watched, "", False, True),
                         (-5, "Cannot use the p2sh flag with an address - use a script instead"))
        self.assertEqual(rpc_error(b, "importaddress", "notanaddress"), (-5, "Invalid Zorvane address or script"))
        self.assertEqual(rpc_error(b, "importpubkey", "zz"), (-5, "Pubkey must be a hex string"))
        self.assertEqual(rpc_error(b, "importpubkey", "04" + pubkey[2:]), (-5, "Pubkey is not a valid public key"))

    def dump(self, node, name):
        path = self.path(name)
        self.assertIsNone(node.rpc("dumpwallet", path))
        with open(path, encoding="ascii") as f:
            return path, f.read().split("\n")

    def test_c_dump_file_restores_on_c(self):
        a, c = self.a, self.c
        savings, sale = Key(), Key()
        a.rpc("importprivkey", self.wif(savings), "my savings", False)
        a.rpc("importprivkey", self.wif(sale), "50% off", False)
        old_mask = os.umask(0)
        try:
            path, lines = self.dump(a, "a.dump")
        finally:
            os.umask(old_mask)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)

        self.assertTrue(lines[0].startswith("# Wallet dump created by Zorvane Core "))
        self.assertTrue(re.fullmatch(r"# \* Created on \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", lines[1]), lines[1])
        tip = a.rpc("getblockcount")
        self.assertEqual(lines[2], "# * Best block at time of backup was %d (%s)," % (tip, a.rpc("getbestblockhash")))
        self.assertTrue(lines[3].startswith("#   mined on "))
        self.assertEqual(lines[4], "")
        self.assertEqual(lines[-3:], ["", "# End of dump", ""])
        key_lines = [line.split(" ") for line in lines[5:-3]]
        self.assertTrue(all(len(fields) >= 5 and fields[3] == "#" for fields in key_lines), "no HD section")
        self.assertEqual([f[1] for f in key_lines], sorted(f[1] for f in key_lines))
        roles = {f[4][len("addr="):]: f[2] for f in key_lines}
        self.assertEqual(roles[key_hash_address(savings.pubkey())], "label=my%20savings")
        self.assertEqual(roles[key_hash_address(sale.pubkey())], "label=50%25%20off")
        self.assertIn("reserve=1", roles.values())

        self.assertIsNone(c.rpc("importwallet", path))
        for address in roles:
            self.assertTrue(c.rpc("validateaddress", address)["ismine"], address)
        self.assertEqual(c.rpc("validateaddress", key_hash_address(savings.pubkey()))["account"], "my savings")
        self.assertEqual(c.rpc("validateaddress", key_hash_address(sale.pubkey()))["account"], "50% off")
        self.assertEqual(amount(c.rpc("getbalance")), amount(a.rpc("getbalance")))

        # The wallet file itself is refused and stays a loadable wallet.
        wallet_file = os.path.abspath(os.path.join(c.chaindir, "wallet.dat"))
        size = os.path.getsize(wallet_file)
        self.assertEqual(rpc_error(c, "dumpwallet", wallet_file), (-8, "Cannot open wallet dump file"))
        self.assertEqual(os.path.getsize(wallet_file), size)
        balance = c.rpc("getbalance")
        c.stop()
        c.start(["-connect=" + loopback(a.port), "-mocktime=%d" % self.clock])
        self.assertEqual(c.rpc("getbalance"), balance)
        self.assertEqual(c.rpc("validateaddress", key_hash_address(savings.pubkey()))["account"], "my savings")

    def test_d_other_wallets_exports(self):
        b = self.b
        csv_keys, json_keys = [Key(), Key()], [Key(), Key()]
        csv = self.write("keys.csv", "address,private_key\n" +
                         "".join("%s,%s\n" % (key_hash_address(k.pubkey()), self.wif(k)) for k in csv_keys))
        self.assertIsNone(b.rpc("importelectrumwallet", csv, -3))
        exported = json.dumps({key_hash_address(k.pubkey()): self.wif(k) for k in json_keys})
        self.assertIsNone(b.rpc("importelectrumwallet", self.write("keys.json", exported), 5))
        for key in csv_keys + json_keys:
            shown = b.rpc("validateaddress", key_hash_address(key.pubkey()))
            self.assertTrue(shown["ismine"])
            self.assertNotIn("account", shown)

        self.assertEqual(rpc_error(b, "importelectrumwallet", self.write("keys.CSV", "")),
                         (-8, "File has wrong extension, should be .json or .csv"))
        self.assertEqual(rpc_error(b, "importelectrumwallet", self.write("keys", "")),
                         (-8, "File has no extension, should be .json or .csv"))
        self.assertEqual(rpc_error(b, "importelectrumwallet", self.write("array.json", json.dumps([self.wif(Key())]))),
                         (-1, "JSON value is not an object as expected"))

    def test_e_a_big_key_pool_restores_whole(self):
        big = Daemon(ZORVANED, extra_args=["-keypool=%d" % BIG_POOL, "-listenonion=0"], wallet=True)
        self.nodes.append(big)
        started = time.monotonic()
        big.start(timeout=600)
        path, lines = self.dump(big, "big.dump")
        dumped = time.monotonic()
        keys = {line.split(" ")[0] for line in lines if line and not line.startswith("#")}
        self.assertGreaterEqual(len(keys), BIG_POOL)
        self.assertIsNone(self.c.rpc("importwallet", path, timeout=600))
        imported = time.monotonic()
        _, after = self.dump(self.c, "c-after.dump")
        self.assertLessEqual(keys, {line.split(" ")[0] for line in after if line and not line.startswith("#")})
        print("\n%d keys: pool and dump %.1f s, import %.1f s" % (len(keys), dumped - started, imported - dumped),
              file=sys.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
