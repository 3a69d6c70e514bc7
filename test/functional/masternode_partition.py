#!/usr/bin/env python3
"""A partition across a SwiftLock, on twelve masternodes and three wallet nodes of zorvane-testnet-node processes:
one side (the controller, the masternodes and the sender) locks a payment, the other (two wallet nodes) mines a
spend of the same coin and more work. After the heal the side holding the lock refuses the conflicting block
without marking it or what is built on it invalid; a restart alone lets a node follow the most-work chain, and
the others follow it on their own once the lock expires: its confirmation plus the keep-lock depth of blocks
mined on their side, seen by the next clean-up."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.masternode_network import EnabledMasternodesTestCase, wait_for
from test_framework.swiftlock_log import lock_complete, request_accepted

SWIFTLOCK_CONFIRMATIONS = 6
# nSwiftLockKeepLock of regtest: a lock confirmed at height h expires at the clean-up that sees h + 7.
KEEP_LOCK = 6
# The other side's blocks: more work than the lock side's branch at expiry (1 + KEEP_LOCK + 1 blocks), and that
# branch undoes no more than ChainGuard allows.
OTHER_SIDE_BLOCKS = 10
# The clean-up comes once a minute of the real clock.
CLEANUP_TIMEOUT = 150
CONFLICT_LINE = "conflicts with transaction lock %s"
CLEANUP_LINE = "CSwiftLock::CheckAndRemove -- Lock Candidates:"


class PartitionTest(EnabledMasternodesTestCase):
    def tip(self, node):
        return node.rpc("getbestblockhash")

    def chain_tip_status(self, node, block_hash):
        return next((tip["status"] for tip in node.rpc("getchaintips") if tip["hash"] == block_hash), None)

    def test_the_side_holding_a_lock_follows_the_most_work_chain_after_a_restart_or_the_lock_expiry(self):
        network = self.network
        sender, receiver, other = network.wallets
        network.controller.rpc("sendtoaddress", sender.rpc("getnewaddress"), 10)
        network.mine(SWIFTLOCK_CONFIRMATIONS)
        lock_side = [network.controller] + [mn.node for mn in network.masternodes] + [sender]
        other_side = [receiver, other]
        network.split(lock_side, other_side)

        txid = sender.rpc("swiftlocktoaddress", sender.rpc("getnewaddress"), 1)
        # A node that took votes before the request never counts them (see test_framework/swiftlock_log.py).
        for node in lock_side:
            wait_for(lambda node=node: lock_complete(node, txid) or
                     (request_accepted(node, txid) and txid in node.rpc("getrawmempool")),
                     "the request of %s on port %s" % (txid, node.port))
        wait_for(lambda: lock_complete(sender, txid), "the lock on the sender's node")
        spent = sender.rpc("getrawtransaction", txid, 1)["vin"][0]
        value = sender.rpc("getrawtransaction", spent["txid"], 1)["vout"][spent["vout"]]["value"]
        raw = sender.rpc("createrawtransaction", [{"txid": spent["txid"], "vout": spent["vout"]}],
                         {receiver.rpc("getnewaddress"): round(value - 0.001, 8)})
        conflict = sender.rpc("signrawtransaction", raw)
        self.assertTrue(conflict["complete"], conflict)
        conflict_id = receiver.rpc("sendrawtransaction", conflict["hex"])

        network.mine(1, miner=sender, nodes=lock_side)
        lock_tip = self.tip(sender)
        lock_height = sender.rpc("getblockcount")
        self.assertIn(txid, sender.rpc("getblock", lock_tip)["tx"])
        network.mine(OTHER_SIDE_BLOCKS, miner=receiver, nodes=other_side)
        best = self.tip(receiver)
        conflicting = receiver.rpc("getblockhash", receiver.rpc("getblockcount") - OTHER_SIDE_BLOCKS + 1)
        self.assertIn(conflict_id, receiver.rpc("getblock", conflicting)["tx"])

        network.mesh()
        locked = [node for node in lock_side if lock_complete(node, txid)]
        for node in locked:
            wait_for(lambda node=node: CONFLICT_LINE % txid in node.log() and
                     self.chain_tip_status(node, best) == "valid-headers",
                     "the conflicting chain stored on port %s" % node.port)
        network.wait_for_same_tip([node for node in network.nodes if node not in locked], best=best)
        for node in locked:
            self.assertEqual(self.tip(node), lock_tip, "the tip of port %s" % node.port)
            # Held back, not invalid: the other side's blocks are stored and nothing of them is marked failed.
            self.assertEqual(node.rpc("getblock", conflicting)["hash"], conflicting)

        # A restart alone: the locks live in memory, the stored chain with the most work is followed at once.
        restarted = next(node for node in locked if node is not sender)
        network.stop_node(restarted)
        network.start_node(restarted)
        wait_for(lambda: self.tip(restarted) == best, "the most-work chain on the restarted node")
        holding = [node for node in locked if node is not restarted]

        # The others mine on their side: within the keep-lock depth the lock holds at every clean-up.
        network.mine(KEEP_LOCK, miner=sender, nodes=holding)
        mark = sender.log().count(CLEANUP_LINE)
        wait_for(lambda: sender.log().count(CLEANUP_LINE) > mark, "a clean-up on the sender's node",
                 timeout=CLEANUP_TIMEOUT)
        self.assertEqual(sender.rpc("getblockcount"), lock_height + KEEP_LOCK)
        self.assertNotEqual(self.tip(sender), best)
        # Nor was the held-back block fetched and checked again meanwhile.
        self.assertEqual(sender.log().count(CONFLICT_LINE % txid), 1)

        # One block more and the lock expires: every node follows the most-work chain without a manual step. A
        # node may leave the sender's new block for that chain before it is seen there, so only the end is awaited.
        network.mine(1, miner=sender, nodes=[])
        network.wait_for_same_tip(network.running(), best=best, timeout=CLEANUP_TIMEOUT)
        for node in network.running():
            self.assertNotEqual(self.chain_tip_status(node, best), "invalid")
        self.assertIn(conflict_id, receiver.rpc("getblock", conflicting)["tx"])


if __name__ == "__main__":
    EnabledMasternodesTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
