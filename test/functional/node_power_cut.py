#!/usr/bin/env python3
"""A power cut after a kill. Blocks arrive from a peer after the last flush (a block the node mines itself is
synced before the node names it; a peer's keeps the flush schedule), the node is killed with SIGKILL, and its
block and undo files are put back to the bytes they held at their last sync (seen through the preloaded
fault-injection library: no sync of them after that point), as a power cut leaves them, while the block index
keeps the entries the killed node wrote for those blocks (the index's log reached the disk before the files'
pages). The next start comes up, names each block whose bytes are gone, fetches them again from a peer, and
"verifychain 4" answers true. And a start after a kill syncs the newest block and undo files before the block
index database writes anything: opening it makes the entries the killed node left unsynced durable."""

import glob
import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.faults import SYNCS, WRITES, Fault
from test_framework.util import BLOCK_SPACING, loopback, mine_spaced, wait_until

ZORVANED = None  # set from the command line

MINER_ARGS = ["-algo=sha256d", "-listenonion=0", "-keypool=3"]
BLOCK_FILES = ["*/blocks/blk*.dat", "*/blocks/rev*.dat"]
FLUSHED_BLOCKS = 10
LOST_BLOCKS = 5
LOST_TEXT = ": its data in blk00000.dat cannot be read back; the block is taken as not stored and fetched again\n"


class PowerCutTest(unittest.TestCase):
    def setUp(self):
        self.clock = int(time.time()) - (FLUSHED_BLOCKS + LOST_BLOCKS + 10) * BLOCK_SPACING

    def daemon(self, **kwargs):
        node = Daemon(ZORVANED, **kwargs)
        self.addCleanup(node.cleanup)
        return node

    def kill(self, node):
        node.send_signal(signal.SIGKILL)
        self.assertEqual(node.wait_exit(), -signal.SIGKILL)

    @staticmethod
    def block_files(node):
        """The bytes of every block and undo file, by name."""
        contents = {}
        for path in sorted(glob.glob(os.path.join(node.chaindir, "blocks", "*.dat"))):
            with open(path, "rb") as f:
                contents[os.path.basename(path)] = f.read()
        return contents

    @staticmethod
    def put_back(node, contents):
        """Every block and undo file as contents holds it; one made later is gone."""
        for path in glob.glob(os.path.join(node.chaindir, "blocks", "*.dat")):
            if os.path.basename(path) not in contents:
                os.remove(path)
        for name, data in contents.items():
            with open(os.path.join(node.chaindir, "blocks", name), "wb") as f:
                f.write(data)

    def test_blocks_whose_bytes_a_power_cut_took_are_fetched_again(self):
        syncs = Fault(BLOCK_FILES, calls=SYNCS)
        self.addCleanup(syncs.cleanup)
        miner = self.daemon(wallet=True, extra_args=MINER_ARGS, env=syncs.env())
        peer = self.daemon(wallet=True, extra_args=MINER_ARGS)
        miner.start()
        # Listening too: the miner connects to it after its restart.
        peer.start(["-connect=" + loopback(miner.port), "-listen=1"])
        self.clock = mine_spaced(miner, self.clock, FLUSHED_BLOCKS)
        peer.wait_for_blocks(FLUSHED_BLOCKS)
        # Written down: the block files synced, then the index and the chain state.
        miner.rpc("gettxoutsetinfo", timeout=120)
        synced_files = self.block_files(miner)
        synced_count = syncs.count()
        self.assertGreater(synced_count, 0)

        self.clock = mine_spaced(peer, self.clock, LOST_BLOCKS)
        miner.wait_for_blocks(FLUSHED_BLOCKS + LOST_BLOCKS)
        chain = [peer.rpc("getblockhash", height) for height in range(FLUSHED_BLOCKS + LOST_BLOCKS + 1)]
        self.kill(miner)
        # Nothing was synced since: what the disk holds after a power cut.
        self.assertEqual(syncs.count(), synced_count)
        self.put_back(miner, synced_files)

        miner.start(["-connect=" + loopback(peer.port)], timeout=60)
        log = miner.log()
        for height in range(FLUSHED_BLOCKS + 1, FLUSHED_BLOCKS + LOST_BLOCKS + 1):
            self.assertIn("LoadBlockIndexDB: block %s at height %d%s" % (chain[height], height, LOST_TEXT), log)
        miner.wait_for_blocks(FLUSHED_BLOCKS + LOST_BLOCKS)
        self.assertEqual([miner.rpc("getblockhash", height) for height in range(len(chain))], chain)
        self.assertTrue(miner.rpc("verifychain", 4, 0, timeout=120))
        self.assertEqual(miner.stop(), 0, miner.stderr)

        # What the peer sent is stored for good: the next start has it without the peer.
        miner.start()
        self.assertEqual(miner.rpc("getblockcount"), FLUSHED_BLOCKS + LOST_BLOCKS)
        self.assertTrue(miner.rpc("verifychain", 4, 0, timeout=120))
        self.assertEqual(miner.stop(), 0, miner.stderr)
        self.assertEqual(peer.stop(), 0, peer.stderr)

    def test_a_start_after_a_kill_syncs_the_block_files_before_the_index_database_writes(self):
        node = self.daemon(wallet=True, extra_args=MINER_ARGS)
        node.start()
        mine_spaced(node, self.clock, 3)
        self.kill(node)

        calls = Fault(BLOCK_FILES + ["*/blocks/index/*"], calls=WRITES + SYNCS)
        self.addCleanup(calls.cleanup)
        node.start(env=calls.env())
        self.assertEqual(node.stop(), 0, node.stderr)
        trace = calls.trace()
        first_index_call = next(n for n, _, path, _ in trace if "/blocks/index/" in path)
        synced_first = {os.path.basename(path) for n, call, path, _ in trace
                        if call in SYNCS and n < first_index_call}
        self.assertTrue({"blk00000.dat", "rev00000.dat"} <= synced_first, trace[:first_index_call])


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
