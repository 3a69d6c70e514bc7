#!/usr/bin/env python3
"""zorvaned as a relaying full node: node B, told to connect to node A only, syncs A's copy of the regtest
chain fixture; a new block and a transaction spending a fixture coinbase, which a raw peer hands to A,
reach a raw peer on B, and both run their -blocknotify command for their new tips. Arguments: zorvaned,
zorvane-tx (which signs the transaction) and zorvane-chainfixture (which finds the new block's nonce)."""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.fixture_blocks import coinbase, fixture_blocks, spend_coinbase
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import compact_size, inventory, read_compact_size, var_bytes
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.util import loopback, wait_until

ZORVANE_TX = None  # set from the command line
CHAINFIXTURE = None  # set from the command line

MAGIC = NETWORK_MAGIC["regtest"]
MSG_TX = 1
MSG_BLOCK = 2
# A block after its parent: at least the target spacing keeps the difficulty.
BLOCK_SPACING = 160


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def new_coinbase(height, outputs):
    """A coinbase of the height (pushed first, as the consensus rules ask) with the given outputs."""
    number = height.to_bytes((height.bit_length() + 8) // 8, "little")
    script = bytes([len(number)]) + number + b"\x01\x2a"
    tx = struct.pack("<i", 1) + compact_size(1) + bytes(32) + struct.pack("<I", 0xFFFFFFFF) + var_bytes(script)
    tx += struct.pack("<I", 0xFFFFFFFF) + compact_size(len(outputs))
    tx += b"".join(struct.pack("<q", value) + var_bytes(script) for value, script in outputs)
    return tx + struct.pack("<I", 0)


def next_block(parent, coinbase_tx):
    """A block on parent holding coinbase_tx alone, its nonce found by the fixture tool."""
    version, _, _, time_, bits, _ = struct.unpack_from("<i32s32sIII", parent, 0)
    header = struct.pack("<i32s32sIII", version, sha256d(parent[:80]), sha256d(coinbase_tx), time_ + BLOCK_SPACING,
                         bits, 0)
    found = subprocess.run([CHAINFIXTURE, "nonce", header.hex()], stdout=subprocess.PIPE, text=True, check=True,
                           timeout=240)
    return bytes.fromhex(found.stdout.split()[1]) + compact_size(1) + coinbase_tx


def announced(frame):
    """The inventory items an "inv" announces, or the hashes (as blocks) of the headers of "headers"."""
    if frame.command == "inv":
        count, pos = read_compact_size(frame.payload, 0)
        return [(struct.unpack_from("<I", frame.payload, pos + 36 * i)[0],
                 frame.payload[pos + 36 * i + 4:pos + 36 * i + 36]) for i in range(count)]
    if frame.command == "headers":
        count, pos = read_compact_size(frame.payload, 0)
        return [(MSG_BLOCK, sha256d(frame.payload[pos + 81 * i:pos + 81 * i + 80])) for i in range(count)]
    return []


def fetch(peer, kind, item_hash, command, timeout=90):
    """Waits for the node to announce the item, asks for it, and returns the payload it sends."""
    while (kind, item_hash) not in announced(peer.read_frame(timeout=timeout)):
        pass
    peer.send_frame("getdata", inventory([(kind, item_hash)]))
    while True:
        frame = peer.read_frame(timeout=timeout)
        if frame.command == command:
            return frame.payload


def notified_tips(path):
    """The hashes a -blocknotify command appended to path, one a line (none while there is no file)."""
    try:
        with open(path, encoding="ascii") as f:
            return f.read().split()
    except FileNotFoundError:
        return []


class RelayTest(DaemonTestCase):
    node_args = ["-debug=net", "-listenonion=0"]

    def notify_args(self, name):
        """A -blocknotify option appending each tip's hash to a file of a temporary directory; the file."""
        directory = tempfile.mkdtemp(prefix="zorvane-blocknotify-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        path = os.path.join(directory, name)
        return "-blocknotify=echo %%s >> '%s'" % path, path

    def test_a_second_node_syncs_and_relays_a_new_block_and_a_transaction(self):
        blocks = fixture_blocks()
        self.assertEqual(len(blocks), FIXTURE_HEIGHT + 1)
        hashes = [sha256d(block[:80])[::-1].hex() for block in blocks]
        notify_a, tips_a = self.notify_args("a")
        notify_b, tips_b = self.notify_args("b")

        a = self.start_node(*FIXTURE_ARGS, notify_a, height=FIXTURE_HEIGHT)
        # -connect alone would turn listening off; the raw peer on B needs it.
        b = self.start_node("-connect=" + loopback(a.port), "-listen=1", "-maxtipage=2000000000", notify_b)
        b.wait_for_blocks(FIXTURE_HEIGHT, timeout=120)
        # Out of initial download at once (the tip age allowed is large): each step of the sync that moved
        # B's tip ran the command, the last one for the fixture's tip.
        self.assertTrue(wait_until(lambda: hashes[-1] in notified_tips(tips_b), 30), notified_tips(tips_b))

        giver = RawPeer(a.port, MAGIC)
        self.addCleanup(giver.close)
        handshake(giver)
        taker = RawPeer(b.port, MAGIC)
        self.addCleanup(taker.close)
        handshake(taker)

        block = next_block(blocks[-1], new_coinbase(FIXTURE_HEIGHT + 1, coinbase(blocks[-1])[1]))
        block_hash = sha256d(block[:80])
        giver.send_frame("block", block)
        self.assertEqual(fetch(taker, MSG_BLOCK, block_hash, "block"), block)
        b.wait_for_blocks(FIXTURE_HEIGHT + 1)
        new_tip = block_hash[::-1].hex()
        for tips in (tips_a, tips_b):
            self.assertTrue(wait_until(lambda: new_tip in notified_tips(tips), 30), notified_tips(tips))
            # Each tip once, and only the chain's blocks.
            notified = notified_tips(tips)
            self.assertEqual(len(set(notified)), len(notified))
            self.assertLessEqual(set(notified), set(hashes[1:] + [new_tip]))

        tx, _ = spend_coinbase(blocks[1], ZORVANE_TX)
        giver.send_frame("tx", tx)
        self.assertEqual(fetch(taker, MSG_TX, sha256d(tx), "tx"), tx)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    ZORVANE_TX = os.path.abspath(sys.argv.pop(1))
    CHAINFIXTURE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
