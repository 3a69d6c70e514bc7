#!/usr/bin/env python3
"""A block index that lost entries (its newest log cut to half after a clean stop or a kill, a table that fails
its checksum, or the whole index gone with the chain state while the block files stay): the start says the
block database is corrupted (a damaged table or a lost index with -reindex alone as the remedy), writes not one
byte into the block files, and -reindex brings every stored block back. Where the chain state is still
on a block the cut index knows, the node goes on from there and stores new blocks after the ones it lost."""

import glob
import hashlib
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.util import BLOCK_SPACING, mine_spaced

ZORVANED = None  # set from the command line

BLOCKS_BEFORE = 60
BLOCKS_DAMAGED = 60
MINER_ARGS = ["-algo=sha256d", "-listenonion=0", "-keypool=5"]
CORRUPTED = ": Corrupted block database detected.\nPlease restart with -reindex or -reindex-chainstate to recover.\n"
# A table of the index that cannot be read, or an index that does not know the stored blocks: rebuilding the chain
# state alone would go on from the same index.
INDEX_DAMAGED = ": Corrupted block database detected.\nPlease restart with -reindex to recover.\n"


class BlockIndexDamageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A chain mined and stopped cleanly, copied for each case: its index is in tables by the next start.
        cls.template = tempfile.mkdtemp(prefix="zorvane-indexdamage-")
        miner = Daemon(ZORVANED, datadir=cls.template, wallet=True, extra_args=MINER_ARGS)
        try:
            miner.start()
            cls.clock = mine_spaced(miner, int(time.time()) - (BLOCKS_BEFORE + 2 * BLOCKS_DAMAGED) * BLOCK_SPACING,
                                    BLOCKS_BEFORE)
            assert miner.stop() == 0, miner.stderr
        except BaseException:
            miner.cleanup()
            shutil.rmtree(cls.template, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template, ignore_errors=True)

    def setUp(self):
        self.datadir = tempfile.mkdtemp(prefix="zorvane-indexdamage-")
        self.addCleanup(shutil.rmtree, self.datadir, True)
        shutil.rmtree(self.datadir)
        shutil.copytree(self.template, self.datadir)
        self.miner = Daemon(ZORVANED, datadir=self.datadir, wallet=True, extra_args=MINER_ARGS)
        self.addCleanup(self.miner.cleanup)
        # Without a wallet the refused start has nothing else to say.
        self.node = Daemon(ZORVANED, datadir=self.datadir)
        self.addCleanup(self.node.cleanup)

    def blocks_dir(self):
        return os.path.join(self.node.chaindir, "blocks")

    def block_file_hashes(self):
        hashes = {}
        for path in sorted(glob.glob(os.path.join(self.blocks_dir(), "*.dat"))):
            with open(path, "rb") as f:
                hashes[os.path.basename(path)] = hashlib.sha256(f.read()).hexdigest()
        self.assertIn("blk00000.dat", hashes)
        return hashes

    def run_to_end(self, args, timeout=120):
        self.node.start(args, wait=False)
        return self.node.wait_exit(timeout=timeout)

    def mine_more(self):
        """Mines on the copied chain (the index log then holds these blocks' entries); every block hash by
        height."""
        miner = self.miner
        miner.start()
        self.clock = mine_spaced(miner, self.clock, BLOCKS_DAMAGED)
        return [miner.rpc("getblockhash", height) for height in range(miner.rpc("getblockcount") + 1)]

    def kill_miner(self):
        self.miner.send_signal(signal.SIGKILL)
        self.assertEqual(self.miner.wait_exit(), -signal.SIGKILL)

    def stored_data(self):
        """What each block and undo file holds, without the zeros of its pre-allocated tail."""
        data = {}
        for path in sorted(glob.glob(os.path.join(self.blocks_dir(), "*.dat"))):
            with open(path, "rb") as f:
                data[os.path.basename(path)] = f.read().rstrip(b"\0")
        return data

    def cut_newest_index_log(self):
        logs = glob.glob(os.path.join(self.blocks_dir(), "index", "*.log"))
        self.assertTrue(logs)
        newest = max(logs, key=lambda path: int(os.path.basename(path).split(".")[0]))
        size = os.path.getsize(newest)
        self.assertGreater(size, 0)
        with open(newest, "r+b") as f:
            f.truncate(size // 2)

    def damage_index_entry(self, block_hash):
        """Flips a byte of the stored index entry of block_hash in the index's table files: the table block
        holding it fails its checksum."""
        key = bytes.fromhex(block_hash)[::-1]
        damaged = 0
        for path in glob.glob(os.path.join(self.blocks_dir(), "index", "*.ldb")):
            with open(path, "r+b") as f:
                data = f.read()
                # Keys share their first bytes with the key before them: the rest is stored whole.
                at = data.find(key[4:])
                if at < 0:
                    continue
                f.seek(at)
                f.write(bytes([data[at] ^ 0x55]))
                damaged += 1
        self.assertGreaterEqual(damaged, 1)

    def assert_refused_untouched_then_reindexed(self, chain, message=CORRUPTED, refused_with=([],)):
        before = self.block_file_hashes()
        for args in refused_with:
            self.assertEqual(self.run_to_end(args), 1, self.node.stderr)
            self.assertEqual(self.node.stderr, message, self.node.log()[-3000:])
            log = self.node.log()
            self.assertNotIn("Done loading", log)
            self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])
            self.assertEqual(self.block_file_hashes(), before)

        self.assertEqual(self.run_to_end(["-reindex", "-stopafterblockimport"]), 0, self.node.stderr)
        self.node.start()
        self.assertEqual(self.node.rpc("getblockcount"), len(chain) - 1)
        for height, block_hash in enumerate(chain):
            self.assertEqual(self.node.rpc("getblockhash", height), block_hash)
        self.assertTrue(self.node.rpc("verifychain", 4, 0, timeout=120))
        self.assertEqual(self.node.stop(), 0, self.node.stderr)

    def test_a_cut_index_log_after_a_clean_stop(self):
        chain = self.mine_more()
        self.assertEqual(self.miner.stop(), 0, self.miner.stderr)
        self.cut_newest_index_log()
        self.assert_refused_untouched_then_reindexed(chain)

    def test_a_cut_index_log_after_a_kill(self):
        chain = self.mine_more()
        # Written down first: the chain state stands on the tip.
        self.miner.rpc("gettxoutsetinfo", timeout=120)
        self.kill_miner()
        self.cut_newest_index_log()
        self.assert_refused_untouched_then_reindexed(chain)

    def test_a_cut_index_log_after_a_kill_with_the_chain_state_behind(self):
        # The chain state is still where the first run left it, a block the cut index knows: the node goes on
        # from the blocks the index still holds, and what it stores next goes after the blocks it lost.
        chain = self.mine_more()
        self.kill_miner()
        self.cut_newest_index_log()
        before = self.stored_data()
        self.miner.start(timeout=60)
        self.assertLess(self.miner.rpc("getblockcount"), len(chain) - 1)
        mine_spaced(self.miner, self.clock, 1)
        self.assertEqual(self.miner.stop(), 0, self.miner.stderr)
        after = self.stored_data()
        for name, data in before.items():
            self.assertEqual(after[name][:len(data)], data, name)

        self.assertEqual(self.run_to_end(["-reindex", "-stopafterblockimport"]), 0, self.node.stderr)
        self.node.start()
        self.assertEqual(self.node.rpc("getblockcount"), len(chain) - 1)
        for height, block_hash in enumerate(chain):
            self.assertEqual(self.node.rpc("getblockhash", height), block_hash)
        self.assertEqual(self.node.stop(), 0, self.node.stderr)

    def test_a_damaged_index_table(self):
        chain = self.mine_more()
        self.assertEqual(self.miner.stop(), 0, self.miner.stderr)
        # Opened once more, the index keeps every entry in tables.
        self.node.start()
        self.assertEqual(self.node.stop(), 0, self.node.stderr)
        self.damage_index_entry(chain[BLOCKS_BEFORE])
        # Rebuilding the chain state alone is refused the same way: the index stays damaged.
        self.assert_refused_untouched_then_reindexed(chain, INDEX_DAMAGED, ([], ["-reindex-chainstate"]))
        self.assertIn("the block index database cannot be read: Database corrupted", self.node.debug_log())

    def test_block_files_without_index_and_chain_state(self):
        chain = self.mine_more()
        self.assertEqual(self.miner.stop(), 0, self.miner.stderr)
        shutil.rmtree(os.path.join(self.blocks_dir(), "index"))
        shutil.rmtree(os.path.join(self.node.chaindir, "chainstate"))
        # A chain state built anew would stand on the same empty index.
        self.assert_refused_untouched_then_reindexed(chain, INDEX_DAMAGED, ([], ["-reindex-chainstate"]))


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
