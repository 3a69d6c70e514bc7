#!/usr/bin/env python3
"""A block below the tip made while the node's clock was three hours ahead, the clock set right afterwards:
the next start's verification says the block database holds a block from the future (a clock to check), not
that it is corrupted. And the same blocks when the node is killed before its chain state is written: the next
start connects them all again, none of them marked invalid."""

import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.util import BLOCK_SPACING, mine_spaced

ZORVANED = None  # set from the command line

AHEAD = 3 * 60 * 60
FROM_THE_FUTURE = (": The block database contains a block which appears to be from the future. This may be due to "
                   "your computer's date and time being set incorrectly. Only rebuild the block database if you are "
                   "sure that your computer's date and time are correct.\nPlease restart with -reindex or "
                   "-reindex-chainstate to recover.\n")


class FutureBlockTest(unittest.TestCase):
    def miner_with_the_clock_ahead(self):
        """A wallet node with five blocks on the real clock, its clock then set AHEAD: (the node, the real time)."""
        miner = Daemon(ZORVANED, wallet=True, extra_args=["-algo=sha256d", "-listenonion=0", "-keypool=3"])
        self.addCleanup(miner.cleanup)
        miner.start()
        now = int(time.time())
        mine_spaced(miner, now - 10 * BLOCK_SPACING, 5)
        miner.rpc("setmocktime", now + AHEAD)
        return miner, now

    def test_a_block_from_a_clock_ahead_below_the_tip_is_a_clock_question(self):
        miner, now = self.miner_with_the_clock_ahead()
        ahead = miner.rpc("generate", 1, timeout=120)[0]
        # The clock set right again: later blocks take the time after the median of their predecessors.
        mine_spaced(miner, now, 2)
        self.assertNotEqual(miner.rpc("getbestblockhash"), ahead)
        self.assertEqual(miner.rpc("getblock", ahead)["confirmations"], 3)
        self.assertEqual(miner.stop(), 0, miner.stderr)

        # The start with the real clock, without the wallet (nothing else to say).
        node = Daemon(ZORVANED, datadir=miner.datadir)
        self.addCleanup(node.cleanup)
        node.start(wait=False)
        self.assertEqual(node.wait_exit(timeout=120), 1, node.stderr)
        self.assertEqual(node.stderr, FROM_THE_FUTURE)
        self.assertNotIn("Corrupted block database", node.log())
        self.assertTrue(node.log().endswith("Shutdown: done\n"), node.log()[-300:])

    def test_blocks_made_with_the_clock_ahead_are_connected_again_after_a_kill(self):
        miner, now = self.miner_with_the_clock_ahead()
        miner.rpc("generate", 1, timeout=120)
        # The clock set right, one more block; the chain state still stands where the start left it.
        miner.rpc("setmocktime", now)
        miner.rpc("generate", 1, timeout=120)
        reported = [miner.rpc("getblockhash", height) for height in range(1, 8)]
        miner.send_signal(signal.SIGKILL)
        self.assertEqual(miner.wait_exit(), -signal.SIGKILL)

        # The start on the real clock connects the stored blocks again: the one from the future too.
        miner.start()
        miner.wait_for_blocks(len(reported))
        self.assertEqual([miner.rpc("getblockhash", height) for height in range(1, 8)], reported)
        tips = [(tip["hash"], tip["status"]) for tip in miner.rpc("getchaintips")]
        self.assertEqual(tips, [(reported[-1], "active")])
        self.assertNotIn("time-too-new", miner.log())
        self.assertEqual(miner.stop(), 0, miner.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
