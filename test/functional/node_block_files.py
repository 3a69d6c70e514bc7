#!/usr/bin/env python3
"""The block files under faults. A block file holding, past what the index knows, the start bytes of a record cut
short and then a whole record (one whose block ends in zero bytes): the next block stored goes after that record
and leaves its bytes as they were."""

import os
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.frames import NETWORK_MAGIC
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import BLOCK_SPACING

ZORVANED = None  # set from the command line

MINER_ARGS = ["-algo=sha256d", "-listenonion=0", "-keypool=3"]
MAGIC = NETWORK_MAGIC["regtest"]


def records(data):
    """The whole records at the start of a block file's bytes, one after the other: [(offset, length)]."""
    found = []
    at = 0
    while data[at:at + 4] == MAGIC:
        size = struct.unpack("<I", data[at + 4:at + 8])[0]
        if size == 0 or at + 8 + size > len(data):
            break
        found.append((at, 8 + size))
        at += 8 + size
    return found


class BlockFilesTest(unittest.TestCase):
    def miner(self, **kwargs):
        node = Daemon(ZORVANED, wallet=True, extra_args=MINER_ARGS, **kwargs)
        self.addCleanup(node.cleanup)
        return node

    def assert_blocks(self, node, hashes):
        for height, block_hash in enumerate(hashes, start=1):
            self.assertEqual(node.rpc("getblockhash", height), block_hash)

    def mine(self, node, count):
        """Mines count spaced blocks; their hashes."""
        hashes = []
        for _ in range(count):
            self.clock += BLOCK_SPACING
            node.rpc("setmocktime", self.clock)
            hashes += node.rpc("generate", 1, timeout=120)
        return hashes

    def setUp(self):
        self.clock = int(time.time()) - 50 * BLOCK_SPACING

    def test_a_whole_record_behind_a_broken_one_is_kept_when_the_next_block_is_stored(self):
        node = self.miner()
        node.start()
        reported = self.mine(node, 3)
        self.assertEqual(node.stop(), 0, node.stderr)

        # A record the index does not know, whose block ends in zero bytes (a coinbase's lock time 0).
        with open(FIXTURE_BLOCKS, "rb") as f:
            fixture = f.read()
        offset, length = records(fixture)[1]
        whole = fixture[offset:offset + length]
        self.assertEqual(whole[-4:], bytes(4))
        path = os.path.join(node.chaindir, "blocks", "blk00000.dat")
        with open(path, "rb") as f:
            stored = records(f.read())
        known_end = stored[-1][0] + stored[-1][1]
        self.assertEqual(len(stored), len(reported) + 1)  # the genesis block too
        # The start bytes of a record cut short right after the stored blocks, then the whole record.
        kept = MAGIC + whole
        with open(path, "r+b") as f:
            f.seek(known_end)
            f.write(kept)

        node.start()
        reported += self.mine(node, 1)
        self.assertIn("blk00000.dat holds data from %d to %d that the block index does not know"
                      % (known_end, known_end + len(kept)), node.log())
        self.assertEqual(node.stop(), 0, node.stderr)
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data[known_end:known_end + len(kept)], kept)
        # The new block follows it, whole.
        self.assertEqual(records(data[known_end + len(kept):])[0][0], 0)

        node.start()
        self.assert_blocks(node, reported)
        self.assertEqual(node.stop(), 0, node.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
