#!/usr/bin/env python3
"""The mining commands as zorvaned serves them: bound into the command table at start-up, listed by
help, answering the calls that need no chain and refusing the others with their own errors; and a
"fee_estimates.dat" holding a value that is not a number, refused at start-up without harm."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError

ZORVANED = None  # set from the command line

MINING_INFO_KEYS = [
    "blocks", "currentblocksize", "currentblocktx", "pow_algo_id", "pow_algo", "difficulty", "difficulty_sha256d",
    "difficulty_scrypt", "difficulty_x11", "errors", "genproclimit", "networkhashps", "pooledtx", "testnet", "chain",
    "generate",
]


class MiningRpcTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-algo=x11"])
        cls.node.start()

    @classmethod
    def tearDownClass(cls):
        cls.node.stop()
        cls.node.cleanup()

    def error_of(self, method, *params):
        with self.assertRaises(RpcError) as caught:
            self.node.rpc(method, *params)
        return caught.exception.code, caught.exception.message

    def test_rows_are_bound_and_listed(self):
        listing = self.node.rpc("help")
        synopses = {line.split(" ")[0] for line in listing.split("\n")}
        for heading, commands in [
            ("== Mining ==", ["getblocktemplate", "getmininginfo", "getnetworkhashps", "prioritisetransaction",
                              "submitblock", "createauxblock", "submitauxblock"]),
            ("== Generating ==", ["getgenerate", "setgenerate", "generate"]),
        ]:
            self.assertIn(heading, listing)
            for command in commands:
                self.assertIn(command, synopses)
        self.assertTrue(self.node.rpc("help", "setmocktime").startswith("setmocktime timestamp\n"))
        self.assertNotIn("setmocktime", listing)

    def test_mining_information(self):
        info = self.node.rpc("getmininginfo")
        self.assertEqual(list(info.keys()), MINING_INFO_KEYS)
        self.assertEqual(info["pow_algo_id"], 2)
        self.assertEqual(info["pow_algo"], "x11")
        self.assertEqual(info["chain"], "regtest")
        self.assertFalse(info["testnet"])
        self.assertFalse(info["generate"])
        self.assertEqual(info["genproclimit"], 1)
        self.assertEqual(info["networkhashps"], self.node.rpc("getnetworkhashps"))

    def test_estimates_without_data(self):
        self.assertEqual(self.node.rpc("estimatefee", 6), -1)
        self.assertEqual(self.node.rpc("estimatepriority", 6), -1)
        self.assertEqual(self.node.rpc("estimatesmartfee", 0), {"feerate": -1, "blocks": 0})
        self.assertEqual(self.node.rpc("estimatesmartpriority", 0), {"priority": -1, "blocks": 0})
        self.assertEqual(self.error_of("estimatefee", "6"), (-3, "Expected type number, got string"))

    def test_refusals(self):
        # No wallet answers the request for a payout script.
        self.assertEqual(self.error_of("generate", 1), (-12, "Error: Keypool ran out, please call keypoolrefill first"))
        self.assertEqual(self.error_of("setgenerate", True),
                         (-32601, "Use the generate method instead of setgenerate on this network"))
        self.assertEqual(self.error_of("submitblock", "00"), (-22, "Block decode failed"))
        self.assertEqual(self.error_of("createauxblock", "nonsense"), (-5, "Invalid coinbase payout address"))
        self.assertEqual(self.error_of("submitauxblock", "00" * 32, "00"), (-8, "block hash unknown"))
        self.assertEqual(self.error_of("prioritisetransaction", "zz", 0, 0),
                         (-1, "txid must be hexadecimal string (not 'zz')"))
        code, message = self.error_of("getmininginfo", 1)
        self.assertEqual(code, -1)
        self.assertTrue(message.startswith("getmininginfo\n"), message)

    def test_prioritisation_and_the_test_clock(self):
        self.assertTrue(self.node.rpc("prioritisetransaction", "ab" * 32, 0.5, 1000))
        # A total beyond the range of amounts is refused; the record stays as it was.
        out_of_range = (-8, "Fee delta out of range: the prioritised fee would leave the range of amounts")
        max_money = 200000000 * 100000000
        self.assertEqual(self.error_of("prioritisetransaction", "cd" * 32, 0, 9223372036854775807), out_of_range)
        self.assertTrue(self.node.rpc("prioritisetransaction", "cd" * 32, 0, max_money))
        self.assertEqual(self.error_of("prioritisetransaction", "cd" * 32, 0, 1), out_of_range)
        self.assertTrue(self.node.rpc("prioritisetransaction", "cd" * 32, 0, -max_money))
        self.assertIsNone(self.node.rpc("setmocktime", 1500000000))
        self.assertIsNone(self.node.rpc("setmocktime", 0))
        self.assertEqual(self.error_of("setmocktime", "1")[0], -3)


def compact_size(n):
    return bytes([n]) if n < 253 else b"\xfd" + struct.pack("<H", n)


def doubles(values):
    return compact_size(len(values)) + b"".join(struct.pack("<d", v) for v in values)


def statistics_record(bounds, values):
    """One statistics record of the estimates file: decay, bounds, value averages, count averages and
    one row of confirmation averages."""
    zeros = [0.0] * len(bounds)
    return struct.pack("<d", 0.998) + doubles(bounds) + doubles(values) + doubles(zeros) + compact_size(1) + \
        doubles(zeros)


class CorruptFeeEstimatesTest(unittest.TestCase):
    def test_a_value_that_is_not_a_number_is_refused_and_the_node_runs_on(self):
        node = Daemon(ZORVANED)
        try:
            os.makedirs(node.chaindir)
            fee = statistics_record([1000.0, 2e16], [float("nan"), 0.0])
            priority = statistics_record([57600000.0, 2e25], [0.0, 0.0])
            with open(os.path.join(node.chaindir, "fee_estimates.dat"), "wb") as f:
                f.write(struct.pack("<iiI", 120000, 5020200, 4) + fee + priority)
            node.start()
            log = node.log()
            self.assertIn("CTxMemPool::ReadFeeEstimates(): Corrupt estimates file. Values must be finite, not "
                          "negative and in range\n", log)
            self.assertIn("CTxMemPool::ReadFeeEstimates(): unable to read policy estimator data (non-fatal)\n", log)
            # The estimator started empty; the node serves.
            for blocks in (1, 2, 25):
                self.assertEqual(node.rpc("estimatefee", blocks), -1)
            self.assertEqual(node.rpc("getblockcount"), 0)
            # Shutdown writes a sound file, which the next start reads.
            self.assertEqual(node.stop(), 0, node.stderr)
            node.start()
            self.assertNotIn("CTxMemPool::ReadFeeEstimates()", node.log())
            self.assertEqual(node.stop(), 0, node.stderr)
        finally:
            if node.process is not None:
                node.stop()
            node.cleanup()


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
