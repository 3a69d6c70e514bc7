#!/usr/bin/env python3
"""generate on a fresh regression-test node started the way a newcomer starts one (-algo=sha256d,
-bind=127.0.0.1, its own data directory): 101 blocks, whatever the same-algorithm streak rule
refuses, then a payment mined into the next block; fee deltas that would leave the range of amounts
are refused and change nothing."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.rpc_errors import rpc_error

ZORVANED = None  # set from the command line

INT64_MAX = 9223372036854775807
OUT_OF_RANGE = (-8, "Fee delta out of range: the prioritised fee would leave the range of amounts")
# The mining of 101 blocks may take a while on a loaded machine; no timing is tested.
GENERATE_TIMEOUT = 500


class FreshNodeGenerateTest(unittest.TestCase):
    def test_generate_101_then_a_payment_is_mined(self):
        node = Daemon(ZORVANED, extra_args=["-algo=sha256d", "-bind=127.0.0.1", "-listenonion=0"], wallet=True)
        try:
            # A new wallet fills its key pool first.
            node.start(timeout=120)
            hashes = node.rpc("generate", 101, timeout=GENERATE_TIMEOUT)
            self.assertEqual(len(hashes), 101)
            self.assertEqual(node.rpc("getblockcount"), 101)
            self.assertEqual(node.rpc("getbestblockhash"), hashes[-1])
            # The first coinbase has matured.
            self.assertGreater(node.rpc("getbalance"), 0)

            address = node.rpc("getnewaddress")
            txid = node.rpc("sendtoaddress", address, 1.5)
            entry = node.rpc("getrawmempool", True)[txid]

            # A delta beyond the range of amounts, given twice, is refused both times; nothing changes.
            for _ in range(2):
                self.assertEqual(rpc_error(node, "prioritisetransaction", txid, 0, INT64_MAX), OUT_OF_RANGE)
            self.assertEqual(node.rpc("getrawmempool", True)[txid]["modifiedfee"], entry["modifiedfee"])
            self.assertEqual(entry["modifiedfee"], entry["fee"])

            mined = node.rpc("generate", 1, timeout=GENERATE_TIMEOUT)
            self.assertEqual(node.rpc("getrawmempool"), [])
            self.assertIn(txid, node.rpc("getblock", mined[0])["tx"])
            self.assertEqual(node.rpc("gettransaction", txid)["confirmations"], 1)
            self.assertEqual(node.stop(), 0, node.stderr)
        finally:
            if node.process is not None:
                node.stop()
            node.cleanup()


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
