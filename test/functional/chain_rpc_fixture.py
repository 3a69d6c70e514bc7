#!/usr/bin/env python3
"""The chain commands and the REST interface of zorvaned over the regtest chain fixture, with blocks
mined here on top and a parent and child transaction in the pool: heights, hashes, blocks and headers
in JSON and hex, the chain summary, outputs of the chain and the pool, the REST paths in every format
and the unspent-output query; the chain tips after two nodes mined apart and were joined, and after a
block is invalidated and reconsidered. Arguments: zorvaned, zorvane-tx (signs the transactions) and
zorvane-chainfixture (finds the nonces)."""

import hashlib
import http.client
import json
import os
import signal
import struct
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon, DaemonTestCase, RpcError
from test_framework.fixture_blocks import coinbase, fixture_blocks, fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import compact_size, read_compact_size
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.rest import rest
from test_framework.util import loopback, run_in_slices, wait_until

ZORVANED = None
TX_TOOL = None
NONCE_TOOL = None
MAGIC = NETWORK_MAGIC["regtest"]
BLOCKS = fixture_blocks()
MERGED_MINED_HEIGHT = 50
# A sha256d block as the fixture's last ones are; 160 seconds apart keeps the fixture's target.
MINED_VERSION = 0x30000205
SPACING = 160
MEMPOOL_HEIGHT = 0x7FFFFFFF
FEE = 100000  # 0.001 in pilts


def dsha(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def txid_of(raw):
    return dsha(raw)[::-1].hex()


def height_push(height):
    """The script push of a height as a coinbase starts with it (heights above 16)."""
    number = b""
    while height:
        number += bytes([height & 0xFF])
        height >>= 8
    if number[-1] & 0x80:
        number += b"\x00"
    return bytes([len(number)]) + number


def coinbase_tx(height, tag):
    """A coinbase of one coin to the fixture key; `tag` makes blocks of one height differ."""
    script = coinbase(BLOCKS[1])[1][0][1]
    script_sig = height_push(height) + bytes([1, tag])
    return (struct.pack("<i", 1) + compact_size(1) + b"\x00" * 32 + b"\xff" * 4 + compact_size(len(script_sig)) +
            script_sig + b"\xff" * 4 + compact_size(1) + struct.pack("<q", 100000000) + compact_size(len(script)) +
            script + struct.pack("<I", 0))


def build_block(node, tag=0):
    """A block with a coinbase alone on the node's tip, its nonce found; its bytes."""
    tip = node.rpc("getblockheader", node.rpc("getbestblockhash"))
    tx = coinbase_tx(tip["height"] + 1, tag)
    header = (struct.pack("<i", MINED_VERSION) + bytes.fromhex(tip["hash"])[::-1] + dsha(tx) +
              struct.pack("<II", tip["time"] + SPACING, int(tip["bits"], 16)) + b"\x00" * 4)
    found = subprocess.run([NONCE_TOOL, "nonce", header.hex()], check=True, capture_output=True, text=True)
    return bytes.fromhex(found.stdout.split()[1]) + compact_size(1) + tx


def mine_block(node, tag=0):
    """Mines a block on the node's tip and submits it; its bytes."""
    block = build_block(node, tag)
    if node.rpc("submitblock", block.hex()) is not None:
        raise AssertionError("block refused")
    return block


def spend(txid, vout, value, script):
    """A signed transaction paying the output, less the fee, to the fixture key: its bytes."""
    key = fixture_key()
    prevtxs = [{"txid": txid, "vout": vout, "scriptPubKey": script.hex()}]
    amount = "%d.%08d" % divmod(value - FEE, 100000000)
    args = [TX_TOOL, "-regtest", "-create", "in=%s:%d" % (txid, vout), "outaddr=%s:%s" % (amount, key["address"]),
            "set=privatekeys:" + json.dumps([key["wif"]]), "set=prevtxs:" + json.dumps(prevtxs), "sign=ALL"]
    return bytes.fromhex(subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip())


def outpoint_path(txid, vout):
    return "/%s-%d" % (txid, vout)


def decode_utxos(data):
    """The binary unspent-output answer: (height, tip hash, bitmap bytes, [(height, value, script)])."""
    height = struct.unpack_from("<i", data, 0)[0]
    tip = data[4:36][::-1].hex()
    size, pos = read_compact_size(data, 36)
    bitmap = data[pos:pos + size]
    count, pos = read_compact_size(data, pos + size)
    outs = []
    for _ in range(count):
        _, coin_height, value = struct.unpack_from("<IIq", data, pos)
        length, pos = read_compact_size(data, pos + 16)
        outs.append((coin_height, value, data[pos:pos + length]))
        pos += length
    if pos != len(data):
        raise AssertionError("trailing bytes")
    return height, tip, bitmap, outs


def error_of(node, method, *params):
    try:
        node.rpc(method, *params)
    except RpcError as e:
        return e.code, e.message
    raise AssertionError("%s answered" % method)


class ChainOnTheFixtureTest(unittest.TestCase):
    """One node: the fixture, two blocks mined on it, and a parent and child in the pool."""

    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=FIXTURE_ARGS + ["-rest", "-debug=mempool"])
        cls.node.start()
        cls.node.wait_for_blocks(FIXTURE_HEIGHT)
        cls.mined = [mine_block(cls.node), mine_block(cls.node)]
        cls.height = FIXTURE_HEIGHT + 2

        cls.spent_txid, outputs = coinbase(BLOCKS[1])
        value, script = outputs[0]
        cls.parent = spend(cls.spent_txid, 0, value, script)
        cls.parent_txid = txid_of(cls.parent)
        cls.child = spend(cls.parent_txid, 0, value - FEE, script)
        cls.child_txid = txid_of(cls.child)
        peer = RawPeer(cls.node.port, MAGIC)
        try:
            handshake(peer)
            for tx in (cls.parent, cls.child):
                peer.send_frame("tx", tx)
            if not wait_until(lambda: len(cls.node.rpc("getrawmempool")) == 2, timeout=60):
                raise AssertionError("pool: %r" % cls.node.log()[-3000:])
        finally:
            peer.close()

    @classmethod
    def tearDownClass(cls):
        cls.node.stop()
        cls.node.cleanup()

    def test_heights_and_hashes(self):
        node = self.node
        self.assertEqual(node.rpc("getblockcount"), self.height)
        tip_hash = dsha(self.mined[-1][:80])[::-1].hex()
        self.assertEqual(node.rpc("getbestblockhash"), tip_hash)
        self.assertEqual(node.rpc("getblockhash", 0), dsha(BLOCKS[0][:80])[::-1].hex())
        self.assertEqual(node.rpc("getblockhash", self.height), tip_hash)
        self.assertEqual(error_of(node, "getblockhash", self.height + 1), (-8, "Block height out of range"))
        self.assertEqual(error_of(node, "getblockhash", -1), (-8, "Block height out of range"))

    def test_blocks_in_json_and_hex(self):
        node = self.node
        chain = BLOCKS[:] + self.mined
        for height in (0, 1, 15, MERGED_MINED_HEIGHT, self.height):
            block_hash = node.rpc("getblockhash", height)
            block = node.rpc("getblock", block_hash)
            raw = node.rpc("getblock", block_hash, False)
            self.assertEqual(raw, chain[height].hex(), height)
            self.assertEqual(len(raw), 2 * block["size"], height)
            self.assertEqual((block["hash"], block["height"], block["confirmations"]),
                             (block_hash, height, self.height - height + 1))
        # The merged-mined block's hex carries the parent's proof, which commits to the block's hash; its
        # own header's hash is the one its algorithm hashes.
        merged_hash = node.rpc("getblockhash", MERGED_MINED_HEIGHT)
        merged = node.rpc("getblock", merged_hash)
        self.assertIn("fabe6d6d" + merged_hash, node.rpc("getblock", merged_hash, False)[160:])
        self.assertEqual(merged["pow_hash"], merged["hash"])
        self.assertEqual(node.rpc("getblock", node.rpc("getblockhash", self.height))["pow_algo"], "sha256d")
        # A text without hex digits names no block.
        for text in ("no digits here", "", "zz" * 32):
            self.assertEqual(error_of(node, "getblock", text), (-5, "Block not found"), text)
            self.assertEqual(error_of(node, "getblockheader", text), (-5, "Block not found"), text)

    def test_headers(self):
        node = self.node
        genesis = node.rpc("getblockhash", 0)
        header = node.rpc("getblockheader", node.rpc("getblockhash", 1))
        self.assertEqual((header["height"], header["previousblockhash"]), (1, genesis))
        self.assertEqual(node.rpc("getblockheader", header["hash"], False), BLOCKS[1][:80].hex())
        self.assertEqual([h["height"] for h in node.rpc("getblockheaders", genesis, 1)], [0])
        self.assertEqual([h["height"] for h in node.rpc("getblockheaders", genesis, 2000)],
                         list(range(self.height + 1)))
        self.assertEqual(node.rpc("getblockheaders", header["hash"], 2, False),
                         [BLOCKS[1][:80].hex(), BLOCKS[2][:80].hex()])
        self.assertEqual(error_of(node, "getblockheaders", genesis, 2001), (-8, "Count is out of range"))
        self.assertEqual(error_of(node, "getblockheaders", genesis, 0), (-8, "Count is out of range"))

    def test_chain_summary(self):
        info = self.node.rpc("getblockchaininfo")
        self.assertEqual(list(info.keys()), ["chain", "blocks", "headers", "bestblockhash", "difficulty",
                                             "mediantime", "verificationprogress", "chainwork", "pruned",
                                             "softforks", "bip9_softforks"])
        self.assertEqual((info["chain"], info["blocks"], info["headers"]), ("regtest", self.height, self.height))
        self.assertTrue(self.node.rpc("verifychain", 4, 0))

    def test_outputs_of_the_chain_and_the_pool(self):
        node = self.node
        chain_txid = coinbase(BLOCKS[2])[0]
        out = node.rpc("gettxout", chain_txid, 0)
        self.assertEqual((out["confirmations"], out["coinbase"]), (self.height - 1, True))
        self.assertEqual(node.rpc("gettxout", chain_txid, 0, False), out)
        # Spent in the pool: gone with the pool, there without it.
        self.assertIsNone(node.rpc("gettxout", self.spent_txid, 0))
        self.assertEqual(node.rpc("gettxout", self.spent_txid, 0, False)["confirmations"], self.height)
        # An output of the pool.
        self.assertEqual(node.rpc("gettxout", self.child_txid, 0)["confirmations"], 0)
        self.assertIsNone(node.rpc("gettxout", self.child_txid, 0, False))
        self.assertIsNone(node.rpc("gettxout", chain_txid, 1))

        pool = node.rpc("getrawmempool", True)
        self.assertEqual(sorted(node.rpc("getrawmempool")), sorted([self.parent_txid, self.child_txid]))
        self.assertEqual(pool[self.child_txid]["depends"], [self.parent_txid])
        self.assertEqual(pool[self.parent_txid]["depends"], [])
        self.assertEqual(pool[self.parent_txid]["descendantfees"], 2 * FEE)
        self.assertEqual(pool[self.child_txid]["descendantfees"], FEE)
        self.assertEqual(pool[self.parent_txid]["descendantcount"], 2)

        first = node.rpc("gettxoutsetinfo")
        self.assertEqual(node.rpc("gettxoutsetinfo"), first)
        self.assertEqual((first["height"], first["bestblock"]), (self.height, node.rpc("getbestblockhash")))
        self.assertEqual(len(first["hash_serialized_2"]), 64)

    def test_rest_formats(self):
        node = self.node
        tip_hash = node.rpc("getbestblockhash")
        genesis = node.rpc("getblockhash", 0)
        cases = [
            ("/rest/tx/" + self.parent_txid, self.parent),
            ("/rest/block/" + tip_hash, self.mined[-1]),
            ("/rest/block/notxdetails/" + tip_hash, self.mined[-1]),
            ("/rest/headers/2/" + genesis, BLOCKS[0][:80] + BLOCKS[1][:80]),
        ]
        for path, raw in cases:
            self.assertEqual(rest(node, path + ".bin"), (200, "application/octet-stream", raw), path)
            self.assertEqual(rest(node, path + ".hex"), (200, "text/plain", (raw.hex() + "\n").encode()), path)
            status, content_type, body = rest(node, path + ".json")
            self.assertEqual((status, content_type), (200, "application/json"), path)
            self.assertTrue(body.endswith(b"\n"), path)

        tx = json.loads(rest(node, "/rest/tx/%s.json" % self.child_txid)[2])
        self.assertEqual((tx["txid"], tx["size"], tx["vin"][0]["txid"]), (self.child_txid, len(self.child),
                                                                            self.parent_txid))
        full = json.loads(rest(node, "/rest/block/%s.json" % tip_hash)[2])
        bare = json.loads(rest(node, "/rest/block/notxdetails/%s.json" % tip_hash)[2])
        self.assertEqual(bare, node.rpc("getblock", tip_hash))
        self.assertEqual([t["txid"] for t in full["tx"]], bare["tx"])
        headers = json.loads(rest(node, "/rest/headers/2/%s.json" % genesis)[2])
        self.assertEqual(headers, node.rpc("getblockheaders", genesis, 2))
        self.assertEqual(json.loads(rest(node, "/rest/chaininfo.json")[2]), node.rpc("getblockchaininfo"))
        self.assertEqual(json.loads(rest(node, "/rest/mempool/info.json")[2]), node.rpc("getmempoolinfo"))
        self.assertEqual(json.loads(rest(node, "/rest/mempool/contents.json")[2]), node.rpc("getrawmempool", True))

    def test_rest_unspent_outputs(self):
        node = self.node
        tip_hash = node.rpc("getbestblockhash")
        found_a, found_b = coinbase(BLOCKS[2])[0], coinbase(BLOCKS[3])[0]
        path = outpoint_path(found_a, 0) + outpoint_path("ab" * 32, 0) + outpoint_path(found_b, 0)

        status, _, body = rest(node, "/rest/getutxos%s.bin" % path)
        height, tip, bitmap, outs = decode_utxos(body)
        self.assertEqual((status, height, tip, bitmap), (200, self.height, tip_hash, b"\x05"))
        self.assertEqual([(h, v) for h, v, _ in outs], [(2, 200000000), (3, 200000000)])
        self.assertEqual(rest(node, "/rest/getutxos%s.hex" % path)[2], (body.hex() + "\n").encode())
        answer = json.loads(rest(node, "/rest/getutxos%s.json" % path)[2])
        self.assertEqual((answer["chainHeight"], answer["chaintipHash"], answer["bitmap"]),
                         (self.height, tip_hash, "101"))
        self.assertEqual([u["height"] for u in answer["utxos"]], [2, 3])

        # The pool: its outputs at the pool's height, and what it spends gone.
        pool_path = "/checkmempool" + outpoint_path(self.child_txid, 0) + outpoint_path(self.spent_txid, 0)
        answer = json.loads(rest(node, "/rest/getutxos%s.json" % pool_path)[2])
        self.assertEqual((answer["bitmap"], [u["height"] for u in answer["utxos"]]), ("10", [MEMPOOL_HEIGHT]))
        # Without the flag the pool's outputs are missing, and what it spends still is.
        answer = json.loads(rest(node, "/rest/getutxos%s.json" % pool_path[len("/checkmempool"):])[2])
        self.assertEqual((answer["bitmap"], answer["utxos"]), ("00", []))

        # The same query as a body, binary and hex.
        request = b"\x00" + compact_size(3) + b"".join(
            bytes.fromhex(txid)[::-1] + struct.pack("<I", 0) for txid in (found_a, "ab" * 32, found_b))
        self.assertEqual(rest(node, "/rest/getutxos.bin", "POST", request)[2], body)
        self.assertEqual(rest(node, "/rest/getutxos.hex", "POST", request.hex().encode())[2],
                         (body.hex() + "\n").encode())
        pool_request = b"\x01" + compact_size(1) + bytes.fromhex(self.child_txid)[::-1] + struct.pack("<I", 0)
        self.assertEqual(decode_utxos(rest(node, "/rest/getutxos.bin", "POST", pool_request)[2])[3][0][0],
                         MEMPOOL_HEIGHT)

        # Fifteen outpoints are answered, sixteen refused; the URI and a body together are refused.
        status, _, body = rest(node, "/rest/getutxos" + outpoint_path(found_a, 0) * 15 + ".bin")
        self.assertEqual((status, decode_utxos(body)[2]), (200, b"\xff\x7f"))
        self.assertEqual(rest(node, "/rest/getutxos" + outpoint_path(found_a, 0) * 16 + ".bin"),
                         (500, "text/plain", b"Error: max outpoints exceeded (max: 15, tried: 16)\r\n"))
        self.assertEqual(rest(node, "/rest/getutxos%s.bin" % path, "POST", request),
                         (500, "text/plain", b"Combination of URI scheme inputs and raw post data is not allowed\r\n"))


def listening(port):
    """Whether a socket of this machine listens on the TCP port (read from /proc, so the listener's process
    need not run)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table, encoding="ascii") as f:
                rows = [line.split() for line in f.readlines()[1:]]
        except FileNotFoundError:
            continue
        if any(int(row[1].rsplit(":", 1)[1], 16) == port and row[3] == "0A" for row in rows):
            return True
    return False


class WarmupTest(unittest.TestCase):
    def test_rest_answers_503_until_the_start_up_is_done(self):
        # With a wallet, whose key pool is filled at its first load, the start-up lasts a few hundred
        # milliseconds after the HTTP server listens.
        node = Daemon(ZORVANED, extra_args=FIXTURE_ARGS + ["-rest"], wallet=True)
        self.addCleanup(node.cleanup)
        node.start(wait=False)
        # The node runs in slices of a millisecond until its HTTP server listens; the first request is
        # sent while it is stopped, so that it finds the start-up at that point however slow the test is.
        deadline = time.monotonic() + 120
        self.assertTrue(run_in_slices(node.process, lambda: listening(node.rpcport), timeout=120))
        first = http.client.HTTPConnection("127.0.0.1", node.rpcport, timeout=30)
        self.addCleanup(first.close)
        first.request("GET", "/rest/chaininfo.json")
        node.send_signal(signal.SIGCONT)
        response = first.getresponse()
        status, content_type, body = response.status, response.getheader("Content-Type"), response.read()
        # The HTTP server starts long before the wallet is loaded, so the first answer is a refusal; then
        # polls until the first answer that is not one.
        answers = [status]
        self.assertEqual(status, 503)
        while status == 503:
            self.assertEqual(content_type, "text/plain")
            self.assertTrue(body.startswith(b"Service temporarily unavailable: ") and body.endswith(b"\r\n"), body)
            self.assertLess(time.monotonic(), deadline, answers[-3:])
            status, content_type, body = rest(node, "/rest/chaininfo.json")
            answers.append(status)
        self.assertEqual(status, 200)
        node.wait_ready()
        self.assertEqual(node.stop(), 0)


class ForksTest(DaemonTestCase):
    node_args = FIXTURE_ARGS

    def test_a_fork_an_invalidated_block_and_its_reconsideration(self):
        a = self.start_node(height=FIXTURE_HEIGHT)
        b = self.start_node(height=FIXTURE_HEIGHT)
        fork = dsha(mine_block(a, tag=1)[:80])[::-1].hex()
        mine_block(b, tag=2)
        tip = dsha(mine_block(b, tag=2)[:80])[::-1].hex()
        a.rpc("addnode", loopback(b.port), "onetry")
        a.wait_for_blocks(FIXTURE_HEIGHT + 2)
        self.assertTrue(wait_until(lambda: a.rpc("getbestblockhash") == tip, timeout=60))

        tips = {t["hash"]: t for t in a.rpc("getchaintips")}
        self.assertEqual(tips[tip]["status"], "active")
        self.assertEqual((tips[fork]["height"], tips[fork]["branchlen"], tips[fork]["status"]),
                         (FIXTURE_HEIGHT + 1, 1, "valid-fork"))
        # A header off the active chain is answered alone.
        self.assertEqual([h["hash"] for h in a.rpc("getblockheaders", fork, 10)], [fork])
        self.assertEqual(a.rpc("getblock", fork)["confirmations"], -1)

        # On a block of its own, so that its parent is the one best chain left.
        parent = tip
        tip = dsha(mine_block(a, tag=1)[:80])[::-1].hex()
        self.assertIsNone(a.rpc("invalidateblock", tip))
        self.assertEqual(a.rpc("getbestblockhash"), parent)
        tips = {t["hash"]: t["status"] for t in a.rpc("getchaintips")}
        self.assertEqual((tips[tip], tips[parent]), ("invalid", "active"))
        self.assertIsNone(a.rpc("reconsiderblock", tip))
        self.assertEqual(a.rpc("getbestblockhash"), tip)
        self.assertEqual({t["hash"]: t["status"] for t in a.rpc("getchaintips")}[tip], "active")

        # A header given alone, its block never sent.
        header = build_block(a, tag=3)[:80]
        peer = RawPeer(a.port, MAGIC)
        self.addCleanup(peer.close)
        handshake(peer)
        peer.send_frame("headers", compact_size(1) + header + compact_size(0))
        announced = dsha(header)[::-1].hex()
        self.assertTrue(wait_until(lambda: announced in {t["hash"] for t in a.rpc("getchaintips")}, timeout=60))
        tips = {t["hash"]: t for t in a.rpc("getchaintips")}
        self.assertEqual((tips[announced]["status"], tips[announced]["branchlen"]), ("headers-only", 1))
        self.assertEqual(tips[tip]["status"], "active")


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    TX_TOOL = os.path.abspath(sys.argv.pop(1))
    NONCE_TOOL = os.path.abspath(sys.argv.pop(1))
    ForksTest.binary = ZORVANED
    unittest.main()
