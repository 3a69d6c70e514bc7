"""The blocks of the committed regtest chain fixture, read from its block file (records of the network's
start bytes, a little-endian size and the block's bytes, in height order from the genesis block), and
the coinbase transaction of a block: every fixture coinbase pays the fixture key."""

import hashlib
import json
import os
import struct
import subprocess

from .frames import NETWORK_MAGIC
from .messages import read_compact_size
from .test_node import FIXTURE_BLOCKS

# The key every fixture coinbase pays, committed beside the block file.
FIXTURE_KEY_FILE = os.path.join(os.path.dirname(FIXTURE_BLOCKS), "coinbase_key.txt")
MERGED_MINING_BIT = 0x100


def fixture_blocks(path=FIXTURE_BLOCKS, magic=NETWORK_MAGIC["regtest"]):
    """Each block's serialized bytes; element h is the block at height h."""
    with open(path, "rb") as f:
        data = f.read()
    blocks = []
    pos = 0
    while pos < len(data):
        if data[pos:pos + 4] != magic:
            raise AssertionError("no block record at offset %d" % pos)
        size = struct.unpack_from("<I", data, pos + 4)[0]
        blocks.append(data[pos + 8:pos + 8 + size])
        pos += 8 + size
    return blocks


def fixture_key():
    """The fields of the fixture key file: wif, secret, pubkey, address."""
    fields = {}
    with open(FIXTURE_KEY_FILE, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                name, value = line.strip().split("=", 1)
                fields[name] = value
    return fields


def coinbase(block):
    """The coinbase of a block that is not merged-mined: its txid (hex, as the node shows it) and its
    outputs as (value, script bytes)."""
    if struct.unpack_from("<i", block, 0)[0] & MERGED_MINING_BIT:
        raise AssertionError("a merged-mined block")
    count, start = read_compact_size(block, 80)
    if count < 1:
        raise AssertionError("a block without transactions")
    pos = start + 4
    inputs, pos = read_compact_size(block, pos)
    for _ in range(inputs):
        size, pos = read_compact_size(block, pos + 36)
        pos += size + 4
    outputs = []
    n, pos = read_compact_size(block, pos)
    for _ in range(n):
        value = struct.unpack_from("<q", block, pos)[0]
        size, pos = read_compact_size(block, pos + 8)
        outputs.append((value, block[pos:pos + size]))
        pos += size
    pos += 4
    txid = hashlib.sha256(hashlib.sha256(block[start:pos]).digest()).digest()[::-1].hex()
    return txid, outputs


def spend_coinbase(block, tx_tool, fee=100000):
    """A transaction spending output 0 of the block's coinbase, less fee, to the fixture key, signed by
    zorvane-tx (tx_tool): its bytes and txid (hex)."""
    key = fixture_key()
    txid, outputs = coinbase(block)
    value, script = outputs[0]
    prevtxs = [{"txid": txid, "vout": 0, "scriptPubKey": script.hex()}]
    amount = "%d.%08d" % divmod(value - fee, 100000000)
    args = [tx_tool, "-regtest", "-create", "in=%s:0" % txid, "outaddr=%s:%s" % (amount, key["address"]),
            "set=privatekeys:" + json.dumps([key["wif"]]), "set=prevtxs:" + json.dumps(prevtxs), "sign=ALL"]
    raw = bytes.fromhex(subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip())
    return raw, hashlib.sha256(hashlib.sha256(raw).digest()).digest()[::-1].hex()
