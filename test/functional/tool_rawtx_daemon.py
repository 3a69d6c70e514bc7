#!/usr/bin/env python3
"""A transaction made and signed by zorvane-tx, spending a coinbase of the regtest chain fixture with the
fixture key, sent to one zorvaned and relayed into the pool of another. Arguments: zorvane-tx, then
zorvaned."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.fixture_blocks import fixture_blocks, spend_coinbase
from test_framework.tools import require_commands
from test_framework.util import loopback, wait_until

TX_TOOL = None  # set from the command line


class RawTxRelayTest(DaemonTestCase):
    node_args = FIXTURE_ARGS

    def test_a_spend_sent_to_one_node_reaches_the_others_pool(self):
        raw, txid = spend_coinbase(fixture_blocks()[1], TX_TOOL)
        sender = self.start_node(height=FIXTURE_HEIGHT)
        require_commands(sender.rpc, "sendrawtransaction", "getrawmempool")
        receiver = self.start_node("-connect=" + loopback(sender.port), height=FIXTURE_HEIGHT)
        self.assertTrue(wait_until(lambda: len(sender.peers()) == 1 and len(receiver.peers()) == 1, timeout=60),
                        (sender.peers(), receiver.peers()))

        self.assertEqual(sender.rpc("sendrawtransaction", raw.hex()), txid)
        self.assertEqual(sender.rpc("getrawmempool"), [txid])
        self.assertTrue(wait_until(lambda: receiver.rpc("getrawmempool") == [txid], timeout=120),
                        receiver.rpc("getrawmempool"))


if __name__ == "__main__":
    TX_TOOL = os.path.abspath(sys.argv.pop(1))
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
