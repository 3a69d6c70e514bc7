#!/usr/bin/env python3
"""The raw-transaction commands and the transaction-output proofs as zorvaned serves them on the regtest
chain fixture: coinbases spent with the fixture key through createrawtransaction, signrawtransaction and
sendrawtransaction, mined into a block built here; proofs of that block's transactions until it leaves the
chain; the merge of two halves of a 2-of-3 multisignature spend; and the parameter errors. Arguments:
zorvaned and zorvane-chainfixture (which finds the new block's nonce)."""

import base64
import hashlib
import http.client
import json
import os
import struct
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon, RpcError
from test_framework.fixture_blocks import coinbase, fixture_blocks, fixture_key
from test_framework.messages import compact_size, var_bytes

ZORVANED = None  # set from the command line
CHAINFIXTURE = None  # set from the command line

MULTISIG_KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "multisig_keys.txt")
# A block after its parent: at least the target spacing keeps the difficulty.
BLOCK_SPACING = 160
FEE = 100000
# Hash160 of the empty script.
EMPTY_SCRIPT_HASH = "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb"


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def amount(pilts):
    return "%d.%08d" % divmod(pilts, 100000000)


def multisig_keys():
    """(wif, pubkey hex) of each line of the project's multisignature test keys."""
    with open(MULTISIG_KEYS, encoding="utf-8") as f:
        return [tuple(line.split()) for line in f if line.strip() and not line.startswith("#")]


def merkle_root(txids):
    level = list(txids)
    while len(level) > 1:
        if len(level) % 2:
            level.append(level[-1])
        level = [sha256d(level[i] + level[i + 1]) for i in range(0, len(level), 2)]
    return level[0]


def new_coinbase(height, outputs):
    """A coinbase of the height (pushed first, as the consensus rules ask) with the given outputs."""
    number = height.to_bytes((height.bit_length() + 8) // 8, "little")
    script = bytes([len(number)]) + number + b"\x01\x2a"
    tx = struct.pack("<i", 1) + compact_size(1) + bytes(32) + struct.pack("<I", 0xFFFFFFFF) + var_bytes(script)
    tx += struct.pack("<I", 0xFFFFFFFF) + compact_size(len(outputs))
    tx += b"".join(struct.pack("<q", value) + var_bytes(script) for value, script in outputs)
    return tx + struct.pack("<I", 0)


def next_block(parent, transactions):
    """A block on parent holding a new coinbase and the transactions (bytes), its nonce found by the fixture
    tool; the height is the fixture tip's next."""
    txs = [new_coinbase(FIXTURE_HEIGHT + 1, coinbase(parent)[1])] + list(transactions)
    version, _, _, time_, bits, _ = struct.unpack_from("<i32s32sIII", parent, 0)
    header = struct.pack("<i32s32sIII", version, sha256d(parent[:80]), merkle_root([sha256d(tx) for tx in txs]),
                         time_ + BLOCK_SPACING, bits, 0)
    found = subprocess.run([CHAINFIXTURE, "nonce", header.hex()], stdout=subprocess.PIPE, text=True, check=True,
                           timeout=240)
    return bytes.fromhex(found.stdout.split()[1]) + compact_size(len(txs)) + b"".join(txs)


class RawTransactionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=FIXTURE_ARGS + ["-txindex"])
        cls.node.start()
        cls.node.wait_for_blocks(FIXTURE_HEIGHT)
        cls.blocks = fixture_blocks()
        cls.key = fixture_key()

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.node.stop() != 0:
                raise AssertionError("unclean stop: %r" % cls.node.stderr)
        finally:
            cls.node.cleanup()

    def rpc(self, method, *params):
        return self.node.rpc(method, *params)

    def error_of(self, method, *params):
        with self.assertRaises(RpcError) as caught:
            self.rpc(method, *params)
        return caught.exception.code, caught.exception.message

    def coin(self, height):
        """Output 0 of the fixture coinbase at height: its outpoint object and value in pilts."""
        txid, outputs = coinbase(self.blocks[height])
        return {"txid": txid, "vout": 0}, outputs[0][0]

    def spend(self, height, fee=FEE, to=None):
        """The unsigned hex of a spend of the coinbase at height, less fee, to the fixture key (or to)."""
        outpoint, value = self.coin(height)
        return self.rpc("createrawtransaction", [outpoint], {to or self.key["address"]: amount(value - fee)})

    def signed(self, hex_tx, *rest):
        result = self.rpc("signrawtransaction", hex_tx, None, [self.key["wif"]], *rest)
        self.assertTrue(result["complete"], result)
        return result["hex"]

    def test_spend_mine_and_prove(self):
        # A 2-of-3 multisignature address to fund; its spend comes after the block.
        keys = multisig_keys()
        multisig = self.rpc("createmultisig", 2, [pubkey for _, pubkey in keys])

        first = self.signed(self.spend(1))
        second = self.signed(self.spend(2))
        funding = self.signed(self.spend(3, to=multisig["address"]))
        ids = [self.rpc("sendrawtransaction", tx) for tx in (first, second, funding)]
        for tx, txid in zip((first, second, funding), ids):
            self.assertEqual(txid, sha256d(bytes.fromhex(tx))[::-1].hex())

        pooled = self.rpc("getrawtransaction", ids[0], 1)
        self.assertEqual(pooled["hex"], first)
        self.assertEqual(list(pooled.keys()), ["hex", "txid", "size", "version", "locktime", "vin", "vout"])
        self.assertEqual(self.error_of("gettxoutproof", [ids[0]]), (-5, "Transaction not yet in block"))

        block = next_block(self.blocks[-1], [bytes.fromhex(tx) for tx in (first, second, funding)])
        block_hash = sha256d(block[:80])[::-1].hex()
        self.assertIsNone(self.rpc("submitblock", block.hex()))
        self.node.wait_for_blocks(FIXTURE_HEIGHT + 1)
        self.assertEqual(self.rpc("getbestblockhash"), block_hash)
        self.assertFalse(set(ids) & set(self.rpc("getrawmempool")))

        mined = self.rpc("getrawtransaction", ids[0], 1)
        self.assertEqual(mined["hex"], first)
        self.assertEqual(mined["blockhash"], block_hash)
        self.assertEqual(mined["confirmations"], 1)
        # Its output is unspent in the chain now.
        self.assertEqual(self.error_of("sendrawtransaction", first), (-27, "transaction already in block chain"))

        one = self.rpc("gettxoutproof", [ids[0]])
        self.assertEqual(self.rpc("verifytxoutproof", one), [ids[0]])
        two = self.rpc("gettxoutproof", [ids[1], ids[0]], block_hash)
        self.assertEqual(self.rpc("verifytxoutproof", two), ids[:2])  # in block order

        # The two halves of the multisignature spend, one hex string, merge without keys.
        funding_vout = next(out["n"] for out in self.rpc("decoderawtransaction", funding)["vout"]
                            if out["scriptPubKey"]["addresses"] == [multisig["address"]])
        prevtxs = [{"txid": ids[2], "vout": funding_vout,
                    "scriptPubKey": self.rpc("validateaddress", multisig["address"])["scriptPubKey"],
                    "redeemScript": multisig["redeemScript"]}]
        _, funded = self.coin(3)
        unsigned = self.rpc("createrawtransaction", [{"txid": ids[2], "vout": funding_vout}],
                            {self.key["address"]: amount(funded - 2 * FEE)})
        halves = [self.rpc("signrawtransaction", unsigned, prevtxs, [keys[i][0]]) for i in (0, 2)]
        self.assertEqual([half["complete"] for half in halves], [False, False])
        merged = self.rpc("signrawtransaction", halves[0]["hex"] + halves[1]["hex"], prevtxs, [])
        self.assertEqual(merged["complete"], True, merged)
        self.assertNotIn("errors", merged)
        spend_id = self.rpc("sendrawtransaction", merged["hex"])
        self.assertIn(spend_id, self.rpc("getrawmempool"))
        # Sent again from the pool: the same hash.
        self.assertEqual(self.rpc("sendrawtransaction", merged["hex"]), spend_id)

        self.assertIsNone(self.rpc("invalidateblock", block_hash))
        self.assertEqual(self.rpc("getblockcount"), FIXTURE_HEIGHT)
        self.assertEqual(self.error_of("verifytxoutproof", one), (-5, "Block not found in chain"))
        self.assertEqual(self.error_of("verifytxoutproof", two), (-5, "Block not found in chain"))
        self.assertIsNone(self.rpc("reconsiderblock", block_hash))
        self.node.wait_for_blocks(FIXTURE_HEIGHT + 1)
        self.assertEqual(self.rpc("verifytxoutproof", two), ids[:2])

    def test_signing_cases(self):
        # SINGLE, three inputs, two outputs: the third input has no output of its index and stays unsigned.
        inputs = [self.coin(h) for h in (4, 5, 6)]
        address = self.key["address"]
        other = self.rpc("createmultisig", 1, [multisig_keys()[0][1]])["address"]
        unsigned = self.rpc("createrawtransaction", [outpoint for outpoint, _ in inputs],
                            {address: amount(inputs[0][1] - FEE), other: amount(inputs[1][1] - FEE)})
        single = self.rpc("signrawtransaction", unsigned, None, [self.key["wif"]], "SINGLE")
        self.assertFalse(single["complete"])
        self.assertEqual([(e["txid"], e["vout"]) for e in single["errors"]], [(inputs[2][0]["txid"], 0)])
        scripts = [txin["scriptSig"]["hex"] for txin in self.rpc("decoderawtransaction", single["hex"])["vin"]]
        self.assertNotEqual(scripts[0], "")
        self.assertNotEqual(scripts[1], "")
        self.assertEqual(scripts[2], "")

        # An input no one knows; the other one is still signed.
        unknown = {"txid": "ee" * 32, "vout": 1}
        tx = self.rpc("createrawtransaction", [unknown, self.coin(7)[0]], {address: 1})
        result = self.rpc("signrawtransaction", tx, None, [self.key["wif"]])
        self.assertFalse(result["complete"])
        self.assertEqual([(e["txid"], e["vout"], e["error"]) for e in result["errors"]],
                         [("ee" * 32, 1, "Input not found or already spent")])
        self.assertNotEqual(self.rpc("decoderawtransaction", result["hex"])["vin"][1]["scriptSig"]["hex"], "")

    def test_signing_parameter_errors(self):
        tx = self.spend(8)
        outpoint, _ = self.coin(8)
        known_script = coinbase(self.blocks[8])[1][0][1].hex()
        p2sh = self.rpc("validateaddress", self.rpc("createmultisig", 1, [multisig_keys()[0][1]])["address"])
        wif = [self.key["wif"]]
        mismatch = {"txid": outpoint["txid"], "vout": 0, "scriptPubKey": p2sh["scriptPubKey"]}
        code, message = self.error_of("signrawtransaction", tx, [mismatch], wif)
        self.assertEqual(code, -22)
        known_asm = self.rpc("decodescript", known_script)["asm"]
        given_asm = self.rpc("decodescript", p2sh["scriptPubKey"])["asm"]
        self.assertEqual(message, "Previous output scriptPubKey mismatch:\n%s\nvs:\n%s" % (known_asm, given_asm))

        other = {"txid": "dd" * 32, "vout": 0, "scriptPubKey": p2sh["scriptPubKey"]}
        for params, expected in [
            ((tx, [{"txid": outpoint["txid"], "vout": 0}]), (-3, "Missing scriptPubKey")),
            ((tx, [dict(outpoint, scriptPubKey=1)]), (-3, "Expected type string for scriptPubKey, got number")),
            ((tx, [other], wif), (-3, "Missing redeemScript")),
            ((tx, None, None, "all"), (-8, "Invalid sighash param")),
            (("", ), (-8, "argument 1 must be hexadecimal string (not '')")),
            ((tx + tx[:20], ), (-22, "TX decode failed")),
            ((tx, ["x"]), (-22, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}")),
            ((tx, [dict(other, vout=-1)]), (-22, "vout must be positive")),
            ((tx, None, ["not a key"]), (-5, "Invalid private key")),
            ((tx, {}), (-3, "Expected type array, got object")),
        ]:
            self.assertEqual(self.error_of("signrawtransaction", *params), expected, params)
        # Without keys a script-hash entry needs no redeem script.
        self.assertFalse(self.rpc("signrawtransaction", tx, [other])["complete"])

    def test_creation_and_decoding_errors(self):
        address = self.key["address"]
        outpoint, _ = self.coin(9)
        sequences = lambda hex_tx: [txin["sequence"] for txin in self.rpc("decoderawtransaction", hex_tx)["vin"]]
        self.assertEqual(sequences(self.rpc("createrawtransaction", [outpoint], {address: 1})), [4294967295])
        self.assertEqual(sequences(self.rpc("createrawtransaction", [outpoint], {address: 1}, 0)), [4294967295])
        self.assertEqual(sequences(self.rpc("createrawtransaction", [outpoint], {address: 1}, 1)), [4294967294])

        data = self.rpc("decoderawtransaction", self.rpc("createrawtransaction", [], {"data": "00010203"}))["vout"]
        self.assertEqual([(out["value"], out["scriptPubKey"]["hex"]) for out in data], [(0, "6a0400010203")])

        for params, expected in [
            (([outpoint], {address: 1}, -1), (-8, "Invalid parameter, locktime out of range")),
            (([outpoint], {address: 1}, 4294967296), (-8, "Invalid parameter, locktime out of range")),
            (([{"txid": outpoint["txid"]}], {}), (-8, "Invalid parameter, missing vout key")),
            (([{"txid": outpoint["txid"], "vout": "0"}], {}), (-8, "Invalid parameter, missing vout key")),
            (([{"txid": outpoint["txid"], "vout": -1}], {}), (-8, "Invalid parameter, vout must be positive")),
            (([], {"nonsense": 1}), (-5, "Invalid Zorvane address: nonsense")),
            (([], {}, "1"), (-3, "Expected type number, got string")),
            ((None, {}), (-8, "Invalid parameter, arguments 1 and 2 must be non-null")),
        ]:
            self.assertEqual(self.error_of("createrawtransaction", *params), expected, params)
        # The same address twice: the request's text names it twice, which a dictionary cannot.
        body = '[[], {"%s": 1, "%s": 2}]' % (address, address)
        self.assertEqual(self.raw_error("createrawtransaction", body),
                         (-8, "Invalid parameter, duplicated address: " + address))

        for hex_text in ("", "0", "zz"):
            self.assertEqual(self.error_of("decoderawtransaction", hex_text), (-22, "TX decode failed"))

        empty = self.rpc("decodescript", "")
        self.assertEqual((empty["asm"], empty["type"]), ("", "nonstandard"))
        script_hash = "a914" + EMPTY_SCRIPT_HASH + "87"
        named = self.rpc("decodescript", script_hash)
        self.assertEqual(named["type"], "scripthash")
        self.assertNotIn("p2sh", named)
        self.assertEqual(empty["p2sh"], named["addresses"][0])

    def test_sending_errors(self):
        absurd = self.signed(self.spend(10, fee=self.coin(10)[1] // 2))
        code, message = self.error_of("sendrawtransaction", absurd)
        self.assertEqual(code, -26)
        self.assertRegex(message, r"^\d+: absurdly-high-fee$")
        self.assertNotIn(sha256d(bytes.fromhex(absurd))[::-1].hex(), self.rpc("getrawmempool"))
        self.assertEqual(self.error_of("sendrawtransaction", absurd, 1), (-3, "Expected type bool, got number"))

        # A fixture coinbase: its output is unspent in the chain.
        coinbase_hex = self.rpc("getrawtransaction", self.coin(40)[0]["txid"])
        self.assertEqual(self.error_of("sendrawtransaction", coinbase_hex), (-27, "transaction already in block chain"))

        pooled = self.signed(self.spend(11))
        txid = self.rpc("sendrawtransaction", pooled)
        self.assertEqual(self.rpc("sendrawtransaction", pooled), txid)

        # SwiftLock asks a fee of at least 10000 pilts per input.
        locked = self.signed(self.spend(12, fee=9999))
        self.assertEqual(self.error_of("sendrawtransaction", locked, False, True),
                         (-25, "Not a valid SwiftLock transaction, see debug.log for more info"))
        self.assertNotIn(sha256d(bytes.fromhex(locked))[::-1].hex(), self.rpc("getrawmempool"))
        locked = self.signed(self.spend(12))
        self.assertIn(self.rpc("sendrawtransaction", locked, False, True), self.rpc("getrawmempool"))

    def raw_error(self, method, params_json):
        """The error of a call whose parameters are given as JSON text (as a client may write them)."""
        with open(os.path.join(self.node.chaindir, ".cookie"), encoding="ascii") as f:
            login = f.read().split("\n")[0]
        body = '{"jsonrpc": "1.0", "id": "raw", "method": "%s", "params": %s}' % (method, params_json)
        connection = http.client.HTTPConnection("127.0.0.1", self.node.rpcport, timeout=30)
        try:
            connection.request("POST", "/", body, {"Authorization": "Basic " + base64.b64encode(login.encode()).decode()})
            reply = json.loads(connection.getresponse().read())
        finally:
            connection.close()
        return reply["error"]["code"], reply["error"]["message"]


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    CHAINFIXTURE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
