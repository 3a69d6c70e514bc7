#!/usr/bin/env python3
"""What the wallet holds as abandoned is on the disk when the call answers. A payment the node's own pool refuses
(for the ancestor limits, as it spends the change of a payment still in the pool, or for an absurd fee) answers -4
from every paying command and is held as abandoned at once: its coins pay again, and a power cut at the answer
followed by a start without those options and a block leaves it neither in the pool nor in the block; when the
sync of that record fails, the answer says that the wallet's changes were not written. An abandontransaction cut
off by a power cut at its answer finds the payment abandoned after the start, where nothing sends it. The cuts
are replayed from the fault library's journal under strict names; the wallet's idle flush is off in the runs, so
that only what the calls synced themselves is on the disk at their answers."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError
from test_framework.faults import SYNCS, Fault, PowerCuts, TreeBefore
from test_framework.util import BLOCK_SPACING, wait_until
from test_framework.wallet_fault_runs import FOREIGN_ADDRESSES, NODE_ARGS, WALLET_FILES, FaultRun, funded_datadir

ZORVANED = None  # set from the command line

# A refused payment that could not be held as abandoned on the disk may go out after a restart.
WRITE_UNCERTAIN = (-4, "Error: The wallet's changes may not have reached the disk; check them after the restart")
REFUSED_TEXT = ("Error: The transaction was rejected! This might happen if some of the coins in your wallet were "
                "already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not "
                "marked as spent here.")
# A pool that takes no transaction with an ancestor or a descendant in it.
POOL_LIMITS = ["-limitancestorcount=1", "-limitdescendantcount=1"]
# Nothing of the wallet reaches the disk after a call but what the call synced itself.
NO_IDLE_FLUSH = ["-flushwallet=0"]
# The funded wallet holds seven coins of 2 QVX; paying 1 leaves six of them and the change in the pool, so a
# payment of 12 needs that change.
FIRST_AMOUNT = 1
SECOND_AMOUNT = 12
# A fee rate whose fee, capped at "-maxtxfee", is far above the relay fee: the pool calls it absurd. SwiftLock
# takes only coins of six confirmations, never a change in the pool.
ABSURD_FEE = ["-paytxfee=1"]
# Each paying caller of the commit: its parameters, its answer to a refusal, and the pool's options that refuse
# it (the ancestor limits after a first payment of FIRST_AMOUNT).
REFUSED_CALLS = [
    ("sendtoaddress", (FOREIGN_ADDRESSES[1], SECOND_AMOUNT), REFUSED_TEXT, POOL_LIMITS),
    ("sendfrom", ("", FOREIGN_ADDRESSES[1], SECOND_AMOUNT, 0), REFUSED_TEXT, POOL_LIMITS),
    ("sendmany", ("", {FOREIGN_ADDRESSES[0]: SECOND_AMOUNT / 2, FOREIGN_ADDRESSES[1]: SECOND_AMOUNT / 2}, 0),
     "Transaction commit failed", POOL_LIMITS),
    ("swiftlocktoaddress", (FOREIGN_ADDRESSES[1], SECOND_AMOUNT), REFUSED_TEXT, ABSURD_FEE),
]

def sends(node):
    """The wallet's payments: txid -> whether it is held as abandoned."""
    return {entry["txid"]: entry["abandoned"] for entry in node.rpc("listtransactions", "*", 1000)
            if entry["category"] == "send"}


class JournaledRun:
    """A node on a copy of base whose every sync is journaled: cut_at_answer() gives the data directory a power
    cut leaves just after the last answer, and the node is then killed."""

    def __init__(self, test, base, extra_args):
        self.test = test
        self.work = tempfile.mkdtemp(prefix="zorvane-abandoned-")
        test.addCleanup(shutil.rmtree, self.work, True)
        self.datadir = os.path.join(self.work, "run")
        shutil.copytree(base, self.datadir)
        self.before = TreeBefore(self.datadir, os.path.join(self.work, "before"))
        self.fault = Fault([self.datadir, self.datadir + "/*"], journal=True)
        test.addCleanup(self.fault.cleanup)
        self.node = Daemon(ZORVANED, datadir=self.datadir, wallet=True, extra_args=NODE_ARGS + list(extra_args))
        test.addCleanup(self.node.cleanup)
        self.node.start(timeout=60, env=self.fault.env())

    def cut_at_answer(self):
        """The tree of a power cut after the last sync made so far; the node is killed afterwards."""
        cuts = PowerCuts(self.before, self.fault.journal())
        self.node.cleanup()
        target = os.path.join(self.work, "cut")
        cuts.build(cuts.points()[-1], target)
        return target

    def start_on(self, datadir):
        """A node without the fault or the run's options on datadir, once its start-up is done."""
        node = Daemon(ZORVANED, datadir=datadir, wallet=True, extra_args=NODE_ARGS)
        self.test.addCleanup(node.cleanup)
        node.start(timeout=120)
        return node


def mine_one(node):
    """One block on node, its mock clock a block spacing past the tip; the block's txids."""
    node.rpc("setmocktime", node.rpc("getblock", node.rpc("getbestblockhash"))["time"] + BLOCK_SPACING)
    return node.rpc("getblock", node.rpc("generate", 1, timeout=120)[0])["tx"]


class AbandonedPaymentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = funded_datadir(cls.addClassCleanup, ZORVANED)

    def test_a_payment_the_pool_refuses_is_held_abandoned_on_the_disk_at_the_answer(self):
        for method, params, text, refusing in REFUSED_CALLS:
            with self.subTest(call=method):
                run = JournaledRun(self, self.base, refusing + NO_IDLE_FLUSH)
                node = run.node
                earlier = {}
                if refusing == POOL_LIMITS:
                    earlier[node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], FIRST_AMOUNT)] = False
                balance = node.rpc("getbalance")
                with self.assertRaises(RpcError) as refused:
                    node.rpc(method, *params)
                self.assertEqual((refused.exception.code, refused.exception.message), (-4, text))
                # At once: its coins pay again, and it is listed as abandoned.
                self.assertEqual(node.rpc("getbalance"), balance)
                payments = sends(node)
                refused_txids = set(payments) - set(earlier)
                self.assertEqual(len(refused_txids), 1, payments)
                refused_txid = refused_txids.pop()
                self.assertEqual(payments, dict(earlier, **{refused_txid: True}))
                self.assertEqual(node.rpc("getrawmempool"), list(earlier))

                # Without the options the pool would take it now.
                node = run.start_on(run.cut_at_answer())
                self.assertEqual(sends(node), payments)
                self.assertEqual(node.rpc("getbalance"), balance)
                # The start puts the wallet's other payments back into the pool; a block then puts back what is
                # missing.
                for txid in earlier:
                    self.assertTrue(wait_until(lambda: txid in node.rpc("getrawmempool"), 60))
                block = mine_one(node)
                self.assertLessEqual(set(earlier), set(block))
                self.assertNotIn(refused_txid, block)
                self.assertEqual(node.rpc("getrawmempool"), [])
                self.assertEqual(node.rpc("gettransaction", refused_txid)["confirmations"], 0)
                # Its coins pay: the refused amount goes out now.
                self.assertIn(node.rpc("sendtoaddress", FOREIGN_ADDRESSES[1], SECOND_AMOUNT),
                              node.rpc("getrawmempool"))
                self.assertEqual(node.stop(), 0, node.stderr)

    def test_a_refused_payment_whose_abandon_cannot_be_synced_answers_that(self):
        # The last checkpoint of the refused call is that of its abandoned record: the sync of the wallet file
        # there (the log's syncs vary in number, the file's do not) is counted on one run and failed on
        # another. The payment had been committed and may be sent after a restart: the answer says so.
        wallet_file = [WALLET_FILES[0]]
        counting = Fault(wallet_file, calls=SYNCS, nth=0, armed=False)
        run = FaultRun(self, ZORVANED, self.base, counting, extra_args=POOL_LIMITS + NO_IDLE_FLUSH)
        run.node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], FIRST_AMOUNT)
        self.assertEqual(run.call("sendtoaddress", FOREIGN_ADDRESSES[1], SECOND_AMOUNT)[0], "error")
        in_call = counting.count()
        self.assertEqual(run.end(), 0, run.node.stderr)

        fault = Fault(wallet_file, calls=SYNCS, nth=in_call, repeat=0, error="EIO", armed=False)
        run = FaultRun(self, ZORVANED, self.base, fault, extra_args=POOL_LIMITS + NO_IDLE_FLUSH)
        run.node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], FIRST_AMOUNT)
        outcome = run.call("sendtoaddress", FOREIGN_ADDRESSES[1], SECOND_AMOUNT)
        self.assertTrue(fault.failed(), (in_call, counting.trace(), fault.trace()))
        run.end()
        self.assertEqual(outcome[0], "error", outcome)
        self.assertEqual((outcome[1].code, outcome[1].message), WRITE_UNCERTAIN)
        self.assertTrue(run.stopped_naming_the_write(), run.node.stderr)

    def test_an_abandon_cut_off_at_its_answer_is_abandoned_after_the_start(self):
        # A payment that stays out of the pool (no broadcasting), on the disk before the journaled run.
        base = tempfile.mkdtemp(prefix="zorvane-abandon-base-")
        self.addCleanup(shutil.rmtree, base, True)
        shutil.copytree(self.base, base, dirs_exist_ok=True)
        node = Daemon(ZORVANED, datadir=base, wallet=True, extra_args=NODE_ARGS + ["-walletbroadcast=0"])
        self.addCleanup(node.cleanup)
        node.start(timeout=60)
        balance = node.rpc("getbalance")
        txid = node.rpc("sendtoaddress", FOREIGN_ADDRESSES[0], FIRST_AMOUNT)
        self.assertEqual(node.stop(), 0, node.stderr)

        run = JournaledRun(self, base, ["-walletbroadcast=0"] + NO_IDLE_FLUSH)
        self.assertIsNone(run.node.rpc("abandontransaction", txid))
        self.assertEqual(run.node.rpc("getbalance"), balance)

        # Broadcasting on: a payment found not abandoned would go back into the pool and into the block.
        node = run.start_on(run.cut_at_answer())
        self.assertEqual(sends(node), {txid: True})
        self.assertEqual(node.rpc("getbalance"), balance)
        self.assertEqual(node.rpc("getrawmempool"), [])
        self.assertNotIn(txid, mine_one(node))
        self.assertEqual(node.rpc("getrawmempool"), [])
        self.assertEqual(node.rpc("gettransaction", txid)["confirmations"], 0)
        self.assertEqual(node.stop(), 0, node.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
