#!/usr/bin/env python3
"""Every wallet write of four steps under a fault: a payment, a new address, a block paying the wallet and an
encryption. For each step the wallet's writes and syncs are counted once, then a spread of them is failed with
an I/O error, and a few are where the node is killed. At each point the call fails, or the node stops in order
naming the failed write, or everything the node reported is there after a restart; after every point the
wallet starts again and is whole (an encryption is done or not done, never half)."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.faults import Fault, sweep_points
from test_framework.wallet_fault_runs import (FOREIGN_ADDRESSES, WALLET_FILES, FaultRun, funded_datadir,
                                             wallet_writes_of)

ZORVANED = None  # set from the command line

PASSPHRASE = "sweep passphrase"


def check_payment(test, node, outcome):
    if outcome[0] != "ok":
        return
    payment = node.rpc("gettransaction", outcome[1])
    spent = {(i["txid"], i["vout"]) for i in node.rpc("decoderawtransaction", payment["hex"])["vin"]}
    unspent = {(u["txid"], u["vout"]) for u in node.rpc("listunspent", 0)}
    test.assertFalse(spent & unspent)


def check_address(test, node, outcome):
    if outcome[0] == "ok":
        test.assertTrue(node.rpc("validateaddress", outcome[1])["ismine"], outcome[1])


def check_block(test, node, outcome):
    if outcome[0] != "ok":
        return
    block = node.rpc("getblock", outcome[1][0])
    test.assertGreaterEqual(block["confirmations"], 1)
    test.assertEqual(node.rpc("gettransaction", block["tx"][0])["txid"], block["tx"][0])


def check_encryption(test, node, outcome, address):
    """Encrypted when the call said so; either way the wallet's keys open, with the passphrase when it is
    encrypted."""
    encrypted = "unlocked_until" in node.rpc("getwalletinfo")
    if outcome[0] == "ok":
        test.assertTrue(encrypted)
    if encrypted:
        node.rpc("walletpassphrase", PASSPHRASE, 60)
    test.assertTrue(node.rpc("dumpprivkey", address))


class WriteSweepTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)

    def sweep(self, steps, check, io_points, kill_points):
        """steps: (method, params) of the step, check(test, node, outcome) after the restart."""
        method, params = steps
        total = wallet_writes_of(self, ZORVANED, self.base, method, *params)
        points = [("EIO", nth) for nth in sweep_points(total, io_points)]
        points += [("kill", nth) for nth in sweep_points(total, kill_points)]
        for error, nth in points:
            with self.subTest(step=method, error=error, nth=nth, of=total):
                fault = Fault(WALLET_FILES, nth=nth, repeat=0, error=error, armed=False)
                run = FaultRun(self, ZORVANED, self.base, fault)
                outcome = run.call(method, *params)
                status = run.end()
                if error == "kill" and fault.failed():
                    self.assertEqual(status, -9)
                elif outcome[0] != "ok":
                    # The call met the disk: the node stopped, saying which write failed.
                    self.assertTrue(run.stopped_naming_the_write(), run.node.stderr)
                node = run.restart()
                check(self, node, outcome)
                self.assertEqual(node.stop(), 0, node.stderr)

    def test_a_payment(self):
        self.sweep(("sendtoaddress", (FOREIGN_ADDRESSES[0], 1)), check_payment, 6, 4)

    def test_a_new_address(self):
        self.sweep(("getnewaddress", ()), check_address, 5, 3)

    def test_a_block_paying_the_wallet(self):
        self.sweep(("generate", (1,)), check_block, 5, 3)

    def test_an_encryption(self):
        # A key the wallet held before: it must open after every point.
        run = FaultRun(self, ZORVANED, self.base, Fault(WALLET_FILES, nth=0))
        address = run.node.rpc("getaccountaddress", "")
        run.end()
        self.base = run.datadir
        self.sweep(("encryptwallet", (PASSPHRASE,)),
                   lambda test, node, outcome: check_encryption(test, node, outcome, address), 5, 4)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
