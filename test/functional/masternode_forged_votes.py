#!/usr/bin/env python3
"""Forged votes from a raw peer on twelve masternodes and three wallet nodes across zorvane-testnet-node
processes: payment votes ("mnw") under every masternode's collateral for the next height the masternodes vote
on, naming every masternode as payee (one of them the payee the masternodes then choose) and a stranger, leave
the node that got them counting the masternodes' own votes like every other node; SwiftLock votes ("txlvote")
under every masternode's collateral for a payment not yet sent leave the node that got them locking it."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.masternode_messages import lock_vote, payee_script, payment_vote
from test_framework.masternode_network import (EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer,
                                               vote_count, wait_for)
from test_framework.message_signing import compressed_pubkey
from test_framework.p2p_peer import read_until
from test_framework.swiftlock_log import votes_came_first

# On a new tip at height t the masternodes vote on the payee of t + 10.
PAYMENT_VOTE_LEAD = 10
# The masternodes ranked within this many vote on each height.
PAYMENT_VOTE_RANKS = 10
# A forged vote for a height ahead costs its sender 20 points and 100 disconnect it: four per connection.
VOTES_PER_CONNECTION = 4
SWIFTLOCK_CONFIRMATIONS = 6
BAD_PAYMENT_SIGNATURE_LINE = "MASTERNODEPAYMENTVOTE -- ERROR: invalid signature"
BAD_LOCK_SIGNATURE_LINE = "CTxLockVote::IsValid -- Signature invalid"


def wire_hash(hex_text):
    return bytes.fromhex(hex_text)[::-1]


def collateral(mn):
    return wire_hash(mn.txid), mn.index


class ForgedVotesTest(EnabledMasternodesTestCase):
    def send_all(self, node, command, payloads, per_connection):
        """Sends the payloads to the node from raw peers, `per_connection` on each, each peer waiting until the
        node has handled them (a "ping" after them is answered in order)."""
        for first in range(0, len(payloads), per_connection):
            peer = raw_peer(self, node)
            for payload in payloads[first:first + per_connection]:
                peer.send_frame(command, payload)
            peer.send_frame("ping", b"\x00" * 8)
            read_until(peer, "pong", timeout=30)
            peer.close()

    def test_forged_payment_votes_leave_the_genuine_ones_counted(self):
        network = self.network
        target = network.wallets[0]
        # The payment queue takes a masternode once its collateral has as many confirmations as the list has
        # entries.
        first = network.masternodes[0]
        confirmations = network.controller.rpc("gettxout", first.txid, first.index)["confirmations"]
        network.mine(max(0, len(network.masternodes) - confirmations))
        height = network.controller.rpc("getblockcount") + 1 + PAYMENT_VOTE_LEAD
        payees = [payee_script(compressed_pubkey(mn.collateral_key)) for mn in network.masternodes]
        payees.append(payee_script(os.urandom(33)))
        forged = [payment_vote(collateral(voter), height, payee)[0]
                  for voter in network.masternodes for payee in payees]
        refused = target.log().count(BAD_PAYMENT_SIGNATURE_LINE)
        self.send_all(target, "mnw", forged, VOTES_PER_CONNECTION)
        self.assertGreater(target.log().count(BAD_PAYMENT_SIGNATURE_LINE) - refused, 0,
                           "forged votes reach the signature check")

        network.mine(1)
        winners = lambda: [node.rpc("masternode", "winners") for node in network.nodes]
        counted = lambda: "; ".join("port %s: %s" % (node.port, w.get(str(height)))
                                    for node, w in zip(network.nodes, winners()))

        def alike():
            every = winners()
            return (all(w == every[0] for w in every)
                    and vote_count(every[0][str(height)]) == PAYMENT_VOTE_RANKS)
        wait_for(alike, lambda: "%d votes for height %d alike on every node (%s)"
                 % (PAYMENT_VOTE_RANKS, height, counted()))
        self.assertNotIn("masternode already voted", target.log())

    def test_forged_lock_votes_before_the_request_leave_the_lock_complete(self):
        network = self.network
        sender, receiver, _ = network.wallets
        network.controller.rpc("sendtoaddress", sender.rpc("getnewaddress"), 10)
        network.mine(SWIFTLOCK_CONFIRMATIONS)
        coin = next(c for c in sender.rpc("listunspent") if c["amount"] == 10)
        raw = sender.rpc("createrawtransaction", [{"txid": coin["txid"], "vout": coin["vout"]}],
                         {receiver.rpc("getnewaddress"): 9.99})
        signed = sender.rpc("signrawtransaction", raw)
        self.assertTrue(signed["complete"], signed)
        txid = sender.rpc("decoderawtransaction", signed["hex"])["txid"]

        # The forged votes go to both wallet nodes: the sender's, which has the request before any genuine vote
        # exists, must lock; the receiver's must lock too unless a genuine vote beat the request there (it never
        # counts such a vote, see test_framework/swiftlock_log.py).
        forged = [lock_vote(wire_hash(txid), (wire_hash(coin["txid"]), coin["vout"]), collateral(voter))
                  for voter in network.masternodes]
        for wallet in (sender, receiver):
            refused = wallet.log().count(BAD_LOCK_SIGNATURE_LINE)
            self.send_all(wallet, "txlvote", forged, len(forged))
            self.assertGreater(wallet.log().count(BAD_LOCK_SIGNATURE_LINE) - refused, 0,
                               "forged votes reach the signature check on port %s" % wallet.port)

        self.assertEqual(sender.rpc("sendrawtransaction", signed["hex"], False, True), txid)
        locked = lambda wallet: wallet.rpc("gettransaction", txid)["instantlock"]
        lock_lines = lambda wallet: lambda: "the lock of %s on port %s (%s)" % (
            txid, wallet.port, re.findall(r".*%s.*" % txid, wallet.log())[-5:])
        wait_for(lambda: locked(sender), lock_lines(sender))
        wait_for(lambda: locked(receiver) or votes_came_first(receiver, txid), lock_lines(receiver))


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
