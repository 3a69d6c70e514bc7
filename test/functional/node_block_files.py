#!/usr/bin/env python3
"""The block files under faults. When every sync of the block files fails (EIO, through the preloaded
fault-injection library), the stop that meets it names the file, ends with a failure status, and neither the
block index nor the chain state writes anything after it; the next start still has every block that was
reported. And a block file holding, past what the index knows, the start bytes of a record cut short and then
whole records (blocks ending in zero bytes, of 70,000 and 200,000 bytes, one behind a size field claiming more
than its block holds): the next block stored goes after those records and leaves their bytes as they were."""

import os
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.faults import SYNCS, Fault
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import compact_size
from test_framework.mining import header, transaction
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import BLOCK_SPACING

ZORVANED = None  # set from the command line

MINER_ARGS = ["-algo=sha256d", "-listenonion=0", "-keypool=3"]
MAGIC = NETWORK_MAGIC["regtest"]
BLOCK_FILES = ["*/blocks/blk*.dat", "*/blocks/rev*.dat"]
DATABASES = ("blocks/index", "chainstate")
FATAL_TEXT = "Error: A fatal internal error occurred, see debug.log for details"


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


def block_of_size(size):
    """The bytes of a block (one that parses, not a valid one) of size bytes, from about 150 on: a header and a
    coinbase whose output script makes up the size; it ends in zero bytes, its lock time."""
    head = header(0x20000000, "00" * 32, bytes(32), 0, 0x207FFFFF) + compact_size(1)
    script_length = 0
    for _ in range(3):
        raw = head + transaction([("00" * 32, 0xFFFFFFFF, b"\x01", 0xFFFFFFFF)], [(50, b"a" * script_length)])
        if len(raw) == size:
            return raw
        script_length += size - len(raw)
    raise AssertionError("no block of %d bytes" % size)


def record(block, extra=0):
    """A block record as the block files hold it; its size field claims extra bytes more than the block has."""
    return MAGIC + struct.pack("<I", len(block) + extra) + block


def database_files(chaindir):
    """The bytes of every file the block index and the chain state keep their records in (not their own info
    logs), by path."""
    contents = {}
    for name in DATABASES:
        directory = os.path.join(chaindir, name)
        for entry in sorted(os.listdir(directory)):
            if entry.startswith("LOG") or entry == "LOCK":
                continue
            with open(os.path.join(directory, entry), "rb") as f:
                contents[os.path.join(name, entry)] = f.read()
    return contents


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

    def test_failing_syncs_of_the_block_files_stop_the_node_before_the_databases_record_the_blocks(self):
        fault = Fault(BLOCK_FILES, calls=SYNCS, nth=1, repeat=0, armed=False)
        self.addCleanup(fault.cleanup)
        node = self.miner(env=fault.env())
        node.start()
        reported = self.mine(node, 5)
        before = database_files(node.chaindir)

        # The stop's flush syncs the block files first: every sync of them fails from here on.
        fault.arm()
        status = node.stop(timeout=120)
        self.assertNotEqual(status, 0, node.stderr)
        self.assertIn(FATAL_TEXT, node.stderr)
        log = node.log()
        self.assertIn("*** Failed to flush block file blk00000.dat to disk\n", log)
        self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])
        failed = [(call, path) for _, call, path, was_failed in fault.trace() if was_failed]
        self.assertTrue(failed, fault.trace())
        self.assertEqual(os.path.basename(failed[0][1]), "blk00000.dat")
        # Neither the index nor the chain state took a record after it, in that flush or a later one.
        self.assertEqual(database_files(node.chaindir), before)

        # The bytes did reach this disk: the next start has every block reported.
        again = self.miner(datadir=node.datadir)
        again.start()
        again.wait_for_blocks(len(reported))
        self.assert_blocks(again, reported)
        self.assertEqual(again.stop(), 0, again.stderr)

    def test_records_behind_a_broken_one_are_kept_when_the_next_block_is_stored(self):
        # A record the index does not know, whose block ends in zero bytes (a coinbase's lock time 0).
        with open(FIXTURE_BLOCKS, "rb") as f:
            fixture = f.read()
        offset, length = records(fixture)[1]
        whole = fixture[offset:offset + length]
        self.assertEqual(whole[-4:], bytes(4))
        plantings = [
            ("the start bytes of a record cut short, then a whole record", MAGIC + whole),
            # A record whose size field claims 20 bytes more than its block holds, the start bytes of a record
            # cut short, zeros a power cut left between written pages, then records larger than a read of the
            # look past the recorded size, the last one ending in zeros.
            ("a record behind a size field too large, then records of 200,000 and 70,000 bytes behind a break",
             record(block_of_size(5000), extra=20) + whole + MAGIC + bytes(4096) + record(block_of_size(200000))
             + record(block_of_size(70000))),
        ]
        for name, kept in plantings:
            with self.subTest(name):
                self.check_kept_when_the_next_block_is_stored(kept)

    def check_kept_when_the_next_block_is_stored(self, kept):
        node = self.miner()
        node.start()
        reported = self.mine(node, 3)
        self.assertEqual(node.stop(), 0, node.stderr)

        path = os.path.join(node.chaindir, "blocks", "blk00000.dat")
        with open(path, "rb") as f:
            stored = records(f.read())
        known_end = stored[-1][0] + stored[-1][1]
        self.assertEqual(len(stored), len(reported) + 1)  # the genesis block too
        # Right after the stored blocks.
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
