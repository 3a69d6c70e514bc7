"""Mining a regtest block through the node's work interface: the test takes "getblocktemplate", builds the
coinbase and the merkle root itself, the fixture tool finds the nonce, and "submitblock" hands the block
back. The tool searches the nonce by the template version's algorithm: start the nodes with
-algo=sha256d (about 2^20 hashes a block at the start bits) or -algo=x11; scrypt takes minutes.

The difficulty of an algorithm stays at its start bits while its blocks come at least 160 s apart, so
TemplateMiner first moves the nodes' clocks with "setmocktime" to that spacing after the tip."""

import hashlib
import struct
import subprocess

from .messages import compact_size, var_bytes
from .test_node import FIXTURE_TIP_TIME

OP_TRUE = b"\x51"
# The spacing that keeps an algorithm's target at its start bits.
BLOCK_SPACING = 160
NONCE_THREADS = 2


def double_sha256(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def hash_text(digest):
    """The text form of a 32-byte hash: most significant byte first."""
    return digest[::-1].hex()


def script_number(n):
    """The script that pushes the integer n, as the node writes a coinbase height: OP_0, OP_1..OP_16, or
    the minimal little-endian bytes with a sign bit."""
    if n == 0:
        return b"\x00"
    if 1 <= n <= 16:
        return bytes([0x50 + n])
    magnitude = abs(n)
    raw = bytearray()
    while magnitude:
        raw.append(magnitude & 0xFF)
        magnitude >>= 8
    if raw[-1] & 0x80:
        raw.append(0x80 if n < 0 else 0)
    elif n < 0:
        raw[-1] |= 0x80
    return bytes([len(raw)]) + bytes(raw)


def transaction(inputs, outputs, version=1, lock_time=0):
    """A serialized transaction. inputs: (prevout txid text, index, script bytes, sequence); outputs:
    (value in pilts, script bytes)."""
    raw = struct.pack("<i", version) + compact_size(len(inputs))
    for txid, index, script, sequence in inputs:
        raw += bytes.fromhex(txid)[::-1] + struct.pack("<I", index) + var_bytes(script) + struct.pack("<I", sequence)
    raw += compact_size(len(outputs))
    for value, script in outputs:
        raw += struct.pack("<q", value) + var_bytes(script)
    return raw + struct.pack("<I", lock_time)


def txid(raw):
    return hash_text(double_sha256(raw))


def template_payments(template):
    """The outputs a template asks the coinbase to pay besides the miner: the masternode-layer payee and
    the superblock payees, as (value, script bytes)."""
    payments = []
    if template.get("masternode"):
        payments.append((template["masternode"]["amount"], bytes.fromhex(template["masternode"]["script"])))
    for payee in template.get("superblock", []):
        payments.append((payee["amount"], bytes.fromhex(payee["script"])))
    return payments


def coinbase_transaction(template, script=OP_TRUE, extra=b""):
    """The coinbase a template asks for: the height first in its input script (then extra, to make it
    unique), the template's value less its payments to script, then the payments."""
    payments = template_payments(template)
    value = template["coinbasevalue"] - sum(v for v, _ in payments)
    script_sig = script_number(template["height"]) + b"\x00" + extra
    return transaction([("00" * 32, 0xFFFFFFFF, script_sig, 0xFFFFFFFF)], [(value, script)] + payments)


def merkle_root(txids):
    """The merkle root of transaction ids given as text, in block order (the last hash of an odd level
    paired with itself); as raw bytes."""
    level = [bytes.fromhex(t)[::-1] for t in txids]
    while len(level) > 1:
        if len(level) % 2:
            level.append(level[-1])
        level = [double_sha256(level[i] + level[i + 1]) for i in range(0, len(level), 2)]
    return level[0]


def header(version, prev_hash, root, time, bits, nonce=0):
    """The 80 header bytes; prev_hash as text, root as raw bytes, bits as an integer."""
    return struct.pack("<i", version) + bytes.fromhex(prev_hash)[::-1] + root + struct.pack("<III", time, bits, nonce)


def block_hash(raw_header):
    return hash_text(double_sha256(raw_header[:80]))


def solve_header(tool, raw_header, algo=None, bits=None):
    """The header with the smallest nonce from its own that meets its bits (or the given bits, an integer)
    under its version's algorithm (or the given one: "sha256d", "scrypt", "x11"), found by the fixture
    tool."""
    args = [tool, "nonce", raw_header.hex(), "--threads=%d" % NONCE_THREADS]
    if algo is not None:
        args.append("--algo=" + algo)
    if bits is not None:
        args.append("--bits=%08x" % bits)
    found = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600)
    if found.returncode != 0:
        raise AssertionError("no nonce found (status %d): %s" % (found.returncode, found.stderr))
    return bytes.fromhex(found.stdout.split()[1])


def block_from_template(template, tool, script=OP_TRUE, extra=b"", time=None, transactions=None):
    """A solved block for the template: its coinbase (see coinbase_transaction), then the template's
    transactions or the given serialized ones. The block's bytes."""
    txs = [coinbase_transaction(template, script, extra)]
    txs += [bytes.fromhex(t["data"]) for t in template["transactions"]] if transactions is None else transactions
    unsolved = header(template["version"], template["previousblockhash"], merkle_root([txid(t) for t in txs]),
                      template["curtime"] if time is None else time, int(template["bits"], 16))
    return solve_header(tool, unsolved) + compact_size(len(txs)) + b"".join(txs)


def set_clock(nodes, time):
    for node in nodes:
        node.rpc("setmocktime", time)


class TemplateMiner:
    """Mines blocks on a node's tip with the fixture tool at `tool`, each `spacing` seconds after the one
    before: it keeps the time of the tip it built on (at first the given one, by default the regtest
    chain fixture's tip), as the nodes have no command that shows a block's time."""

    def __init__(self, tool, tip_time=FIXTURE_TIP_TIME, spacing=BLOCK_SPACING):
        self.tool = tool
        self.tip_time = tip_time
        self.spacing = spacing

    def next_block(self, node, script=OP_TRUE, extra=b"", clocks=(), transactions=None):
        """A solved block on the node's tip (not submitted): first the clocks of the node and of the nodes
        in clocks are set to its time. The block's bytes."""
        time = self.tip_time + self.spacing
        set_clock((node,) + tuple(clocks), time)
        return block_from_template(node.rpc("getblocktemplate"), self.tool, script, extra, time, transactions)

    def mine(self, node, script=OP_TRUE, extra=b"", clocks=(), transactions=None):
        """Mines one block as next_block does and submits it. Its hash; AssertionError when "submitblock"
        does not answer null."""
        block = self.next_block(node, script, extra, clocks, transactions)
        answer = node.rpc("submitblock", block.hex())
        if answer is not None:
            raise AssertionError("submitblock answered %r" % answer)
        self.tip_time += self.spacing
        return block_hash(block)
