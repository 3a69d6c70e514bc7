#!/usr/bin/env python3
"""zorvane-tx as a table of runs: arguments (and standard input) -> standard output or error, status."""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

TX_TOOL = None  # set from the command line

B58_ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def base58check(payload):
    data = payload + sha256d(payload)[:4]
    n = int.from_bytes(data, "big")
    text = ""
    while n:
        n, r = divmod(n, 58)
        text = B58_ALPHABET[r] + text
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + text


def run_tx(args, stdin=""):
    proc = subprocess.run([TX_TOOL] + args, input=stdin.encode(), capture_output=True, timeout=60)
    return proc.stdout.decode(), proc.stderr.decode(), proc.returncode


TXID = "a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0"
EMPTY_TX = "01000000000000000000"
HASH20 = bytes(range(1, 21))
# Address prefixes: key hash 30, script hash 5 on every network; 111 belongs to none of them.
KEY_ADDRESS = base58check(bytes([30]) + HASH20)
SCRIPT_ADDRESS = base58check(bytes([5]) + HASH20)
FOREIGN_ADDRESS = base58check(bytes([111]) + HASH20)
# Secret 1 under the main network's prefix (128) and under the regression test network's (239).
SECRET = bytes(31) + b"\x01"
MAIN_SECRET = base58check(bytes([128]) + SECRET + b"\x01")
REGTEST_SECRET = base58check(bytes([239]) + SECRET + b"\x01")


def tx_hex(inputs=(), outputs=(), locktime="00000000"):
    """Hex of a version-1 transaction; inputs are (txid display hex, vout), outputs (value, script hex)."""
    out = "01000000" + "%02x" % len(inputs)
    for txid, vout in inputs:
        out += bytes.fromhex(txid)[::-1].hex() + vout.to_bytes(4, "little").hex() + "00" + "ffffffff"
    out += "%02x" % len(outputs)
    for value, script in outputs:
        out += value.to_bytes(8, "little").hex() + "%02x" % (len(script) // 2) + script
    return out + locktime


class RawTxTable(unittest.TestCase):
    def check(self, rows):
        for args, stdin, expected_out, expected_err, expected_status in rows:
            with self.subTest(args=args, stdin=stdin):
                out, err, status = run_tx(args, stdin)
                self.assertEqual(status, expected_status, err)
                if expected_out is not None:
                    self.assertEqual(out, expected_out)
                self.assertEqual(err, expected_err)

    def test_source_and_output_forms(self):
        empty_txid = sha256d(bytes.fromhex(EMPTY_TX))[::-1].hex()
        self.check([
            (["-create"], "", EMPTY_TX + "\n", "", 0),
            (["-create", "-txid"], "", empty_txid + "\n", "", 0),
            (["-json"], "", "", "error: too few parameters\n", 1),
            (["-"], EMPTY_TX + "\n", EMPTY_TX + "\n", "", 0),
            (["-"], EMPTY_TX + " \t\r\n\n", EMPTY_TX + "\n", "", 0),
            (["-"], "\n" + EMPTY_TX, "", "error: invalid transaction encoding\n", 1),
            (["-"], "", "", "error: invalid transaction encoding\n", 1),
            (["0100"], "", "", "error: invalid transaction encoding\n", 1),
            (["-create", "-"], "", "", "error: unknown command\n", 1),
            ([EMPTY_TX, "-json"], "", "", "error: unknown command\n", 1),
            (["-create", "NVERSION=1"], "", "", "error: unknown command\n", 1),
            (["-create", "nversion"], "", "", "error: Invalid TX version requested\n", 1),
            (["-regtest", "-testnet", "-create"], "", "", "Error: Invalid combination of -regtest and -testnet.\n", 1),
        ])

    def test_json_wins_over_txid(self):
        out, err, status = run_tx(["-json", "-txid", "-create", "outdata=00"])
        self.assertEqual((err, status), ("", 0))
        self.assertTrue(out.startswith('{\n    "txid": "'), out)
        tx = json.loads(out)
        self.assertEqual(list(tx), ["txid", "version", "locktime", "vin", "vout", "hex"])
        self.assertEqual(tx["vout"][0]["scriptPubKey"]["hex"], "6a0100")

    def test_help(self):
        out, err, status = run_tx([])
        self.assertEqual((err, status), ("Error: too few parameters\n", 1))
        self.assertTrue(out.startswith("Zorvane zorvane-tx utility version v"), out)
        self.assertIn("\n\nUsage:\n  zorvane-tx [options] <hex-tx> [commands]  Update hex-encoded zorvane transaction\n"
                      "  zorvane-tx [options] -create [commands]   Create hex-encoded zorvane transaction\n\n"
                      "Options:\n\n", out)
        for heading in ("Chain selection options:\n\n", "Commands:\n\n", "Register Commands:\n\n"):
            self.assertIn(heading, out)
        # A help option shows the help and applies nothing.
        for args in (["-?"], ["-h", "-create", "nversion=2"], ["-help", "bogus"]):
            with self.subTest(args=args):
                self.assertEqual(run_tx(args), (out, "", 0))

    def test_inputs(self):
        one_input = tx_hex(inputs=[(TXID, 222222)])
        self.check([
            (["-create", "in=%s:222222" % TXID], "", one_input + "\n", "", 0),
            (["-create", "in=%s:222223" % TXID], "", "", "error: invalid TX input vout\n", 1),
            (["-create", "in=%s:-1" % TXID], "", "", "error: invalid TX input vout\n", 1),
            (["-create", "in=%s:abc" % TXID], "", tx_hex(inputs=[(TXID, 0)]) + "\n", "", 0),
            (["-create", "in=%s:5" % TXID[2:]], "", "", "error: invalid TX input txid\n", 1),
            (["-create", "in=%s:5" % ("g" + TXID[1:])], "", "", "error: invalid TX input txid\n", 1),
            (["-create", "in=%s:" % TXID], "", "", "error: TX input missing separator\n", 1),
            (["-create", "in=%s" % TXID], "", "", "error: TX input missing separator\n", 1),
            (["-create", "in=:5"], "", "", "error: TX input missing separator\n", 1),
            ([one_input, "delin"], "", EMPTY_TX + "\n", "", 0),
            (["-create", "delin"], "", "", "error: Invalid TX input index ''\n", 1),
            ([one_input, "delin=1"], "", "", "error: Invalid TX input index '1'\n", 1),
        ])

    def test_version_and_locktime(self):
        self.check([
            (["-create", "nversion=1"], "", EMPTY_TX + "\n", "", 0),
            (["-create", "nversion=2"], "", "", "error: Invalid TX version requested\n", 1),
            (["-create", "nversion=0"], "", "", "error: Invalid TX version requested\n", 1),
            (["-create", "locktime=4294967295"], "", tx_hex(locktime="ffffffff") + "\n", "", 0),
            (["-create", "locktime=4294967296"], "", "", "error: Invalid TX locktime requested\n", 1),
            (["-create", "locktime=-1"], "", "", "error: Invalid TX locktime requested\n", 1),
            # The first error ends the run: nothing is printed.
            (["-create", "locktime=7", "nversion=9", "locktime=8"], "", "", "error: Invalid TX version requested\n", 1),
        ])

    def test_outputs(self):
        p2pkh = "76a914" + HASH20.hex() + "88ac"
        p2sh = "a914" + HASH20.hex() + "87"
        self.check([
            (["-create", "outdata=00"], "", tx_hex(outputs=[(0, "6a0100")]) + "\n", "", 0),
            (["-create", "outdata=1.5:beef"], "", tx_hex(outputs=[(150000000, "6a02beef")]) + "\n", "", 0),
            (["-create", "outdata=:00"], "", "", "error: TX output value not specified\n", 1),
            (["-create", "outdata="], "", "", "error: invalid TX output data\n", 1),
            (["-create", "outdata=1:"], "", "", "error: invalid TX output data\n", 1),
            (["-create", "outdata=x:00"], "", "", "error: invalid TX output value\n", 1),
            (["-create", "outscript=1:"], "", tx_hex(outputs=[(100000000, "")]) + "\n", "", 0),
            (["-create", "outscript=0.00000001:DUP HASH160 0x14 0x%s EQUALVERIFY CHECKSIG" % HASH20.hex()], "",
             tx_hex(outputs=[(1, p2pkh)]) + "\n", "", 0),
            (["-create", "outscript=:1"], "", "", "error: TX output missing separator\n", 1),
            (["-create", "outscript=1"], "", "", "error: TX output missing separator\n", 1),
            (["-create", "outscript=1:NOSUCHOP"], "", "", "error: script parse error\n", 1),
            (["-create", "outaddr=1:"], "", "", "error: TX output missing separator\n", 1),
            (["-create", "outaddr=1:" + KEY_ADDRESS], "", tx_hex(outputs=[(100000000, p2pkh)]) + "\n", "", 0),
            (["-regtest", "-create", "outaddr=2:" + SCRIPT_ADDRESS], "", tx_hex(outputs=[(200000000, p2sh)]) + "\n",
             "", 0),
            (["-regtest", "-create", "outaddr=1:" + FOREIGN_ADDRESS], "", "", "error: invalid TX output address\n", 1),
            (["-create", "outaddr=1:" + KEY_ADDRESS[:-1]], "", "", "error: invalid TX output address\n", 1),
            (["-create", "outaddr=-1:" + KEY_ADDRESS], "", "", "error: invalid TX output value\n", 1),
            (["-create", "delout=0"], "", "", "error: Invalid TX output index '0'\n", 1),
            (["-create", "outdata=00", "delout=0"], "", EMPTY_TX + "\n", "", 0),
        ])

    def test_network_selects_the_secret_prefix(self):
        with tempfile.TemporaryDirectory() as tmp:
            prevtxs = os.path.join(tmp, "prevtxs.json")
            with open(prevtxs, "w") as f:
                f.write("[]\n")
            sign = ["load=prevtxs:" + prevtxs, "sign"]
            self.check([
                (["-create", 'set=privatekeys:["%s"]' % MAIN_SECRET] + sign, "", EMPTY_TX + "\n", "", 0),
                (["-regtest", "-create", 'set=privatekeys:["%s"]' % MAIN_SECRET] + sign, "", "",
                 "error: privatekey not valid\n", 1),
                (["-regtest", "-create", 'set=privatekeys:["%s"]' % REGTEST_SECRET] + sign, "", EMPTY_TX + "\n", "",
                 0),
                (["-create", "load=prevtxs:" + prevtxs + ".missing"], "", "",
                 "error: Cannot open file " + prevtxs + ".missing\n", 1),
            ])


if __name__ == "__main__":
    TX_TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
