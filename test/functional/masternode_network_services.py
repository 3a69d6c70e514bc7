#!/usr/bin/env python3
"""Twelve masternodes serving three wallet nodes across zorvane-testnet-node processes on loopback: a SwiftLock
payment locked by the quorum with a conflicting spend refused everywhere, bad messages from a raw peer scored as
each layer says while the network serves on, a proposal voted on by the twelve and carried with the lists over a
restart of every node by the cache files. A mixing round across processes is cloakpay_network.py."""

import os
import re
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.ecdsa import Key
from test_framework.governance_messages import MSG_GOVERNANCE_OBJECT, inv, signed_trigger
from test_framework.masternode_messages import announcement, lock_vote, ping
from test_framework.masternode_network import (MIN_PING_INTERVAL, EnabledMasternodesTestCase,
                                               MasternodeNetworkTestCase, key_from_wif, raw_peer, wait_for)
from test_framework.messages import read_reject
from test_framework.p2p_peer import read_until
from test_framework.rpc_errors import rpc_error
from test_framework.signing import spend_key_hash_outputs
from test_framework.swiftlock_log import lock_complete, votes_came_first

SWIFTLOCK_CONFIRMATIONS = 6
CACHE_FILES = ("mncache.dat", "mnpayments.dat", "governance.dat", "netfulfilled.dat")
# A wallet's session request: one denomination, the collateral's fee (its lowest) and the status answers.
DENOM_BITS = 2
COIN = 100000000
COLLATERAL_FEE = 100000
STATUS_REJECTED, STATUS_ACCEPTED = 0, 1
MSG_INVALID_COLLATERAL = 5
MSG_NO_ERROR = 19
# A payload cut short: answered "reject", "error parsing message".
UNREADABLE = "unreadable"

class ServicesTest(EnabledMasternodesTestCase):
    def test_a_swiftlock_payment_is_locked_on_every_node(self):
        """The quorum's votes lock the payment on every node that had the request before any vote: a node that
        takes votes first keeps them apart as orphans and never counts them into the lock, so it may stay
        short of the six it needs (the sender's node never does)."""
        network = self.network
        sender, receiver, other = network.wallets
        network.controller.rpc("sendtoaddress", sender.rpc("getnewaddress"), 10)
        network.mine(SWIFTLOCK_CONFIRMATIONS)
        txid = sender.rpc("swiftlocktoaddress", receiver.rpc("getnewaddress"), 1)
        for node in network.nodes:
            wait_for(lambda node=node: lock_complete(node, txid) or votes_came_first(node, txid),
                     "the lock of %s on port %s" % (txid, node.port))
        locked = [node for node in network.nodes if lock_complete(node, txid)]
        self.assertIn(sender, locked)
        # A node that took votes first may still lock on the later ones, so only a lock its log shows is asserted.
        for wallet in (sender, receiver):
            if wallet in locked:
                self.assertIs(wallet.rpc("gettransaction", txid)["instantlock"], True)
        # The same input spent elsewhere, sent to a node that locked it but did not make the request: refused by
        # every pool.
        target = next(node for node in [other, network.controller] + [mn.node for mn in network.masternodes]
                      if node in locked)
        spent = sender.rpc("getrawtransaction", txid, 1)["vin"][0]
        raw = sender.rpc("createrawtransaction", [{"txid": spent["txid"], "vout": spent["vout"]}],
                         {other.rpc("getnewaddress"): 5})
        conflict = sender.rpc("signrawtransaction", raw)
        self.assertTrue(conflict["complete"], conflict)
        self.assertEqual(rpc_error(target, "sendrawtransaction", conflict["hex"]), (-26, "16: tx-txlock-conflict"))
        conflict_id = target.rpc("decoderawtransaction", conflict["hex"])["txid"]
        for node in network.nodes:
            pool = node.rpc("getrawmempool")
            self.assertIn(txid, pool, "the locked payment on port %s" % node.port)
            self.assertNotIn(conflict_id, pool, "the conflicting spend on port %s" % node.port)
        network.mine(1)
        self.assertEqual(receiver.rpc("gettransaction", txid)["confirmations"], 1)
        if receiver in locked:
            self.assertIs(receiver.rpc("gettransaction", txid)["instantlock"], True)

    def test_bad_messages_are_scored_and_the_network_serves_on(self):
        """Truncated messages are dropped unscored. An announcement and a ping of a listed masternode re-signed
        by a key not its own score 33 each (the ping dated past the interval that would refuse it unchecked); a
        vote with a bad signature is dropped unscored; a requested trigger of a listed masternode signed by a key
        not its own is invalid and scores 20. A wallet's session request costs nothing: one whose collateral
        spends an unknown output, or whose collateral is signed by a key not its own, is refused as an invalid
        collateral, and the same collateral signed by its owner opens a session. Lists, chain and the masternode's
        own state go on."""
        network = self.network
        target, victim = network.masternodes[1], network.masternodes[2]
        prev = bytes.fromhex(victim.txid)[::-1]
        tip = bytes.fromhex(network.controller.rpc("getbestblockhash"))[::-1]
        forger = Key()
        resigned_mnb = announcement(forger, victim.key, prev, index=victim.index, sig_time=network.clock,
                                    ip="127.0.0.1", port=victim.port)
        resigned_mnp = ping(prev, victim.index, tip, network.clock + MIN_PING_INTERVAL, key=forger)
        bad_vote = lock_vote(b"\x42" * 32, (b"\x43" * 32, 0), (prev, victim.index))
        trigger = [["trigger", {"event_block_height": network.controller.rpc("getblockcount") + 10,
                                "payment_addresses": network.controller.rpc("getnewaddress"),
                                "payment_amounts": "1", "type": 2}]]
        resigned_govobj, govobj_hash = signed_trigger(trigger, network.clock, (prev, victim.index), forger)
        collateral, resigned_collateral, unknown_collateral = self.session_collaterals(forger)
        peer = raw_peer(self, target.node)
        before = {node.port: self.statuses(node) for node in network.nodes}
        nxa = lambda tx: struct.pack("<i", DENOM_BITS) + tx
        cut = lambda command, payload, size: (command, payload[:size], 0, None, UNREADABLE)
        # (command, payload, score added, the object hash to announce first, the answer expected)
        cases = [cut("mnb", resigned_mnb, 60), ("mnb", resigned_mnb, 33, None, None),
                 cut("mnp", resigned_mnp, 30), ("mnp", resigned_mnp, 33, None, None),
                 cut("txlvote", bad_vote, 50), ("txlvote", bad_vote, 0, None, None),
                 cut("govobj", resigned_govobj, 70), ("govobj", resigned_govobj, 20, govobj_hash, None),
                 cut("nxa", nxa(resigned_collateral), 40),
                 ("nxa", nxa(unknown_collateral), 0, None, (STATUS_REJECTED, MSG_INVALID_COLLATERAL)),
                 ("nxa", nxa(resigned_collateral), 0, None, (STATUS_REJECTED, MSG_INVALID_COLLATERAL)),
                 ("nxa", nxa(collateral), 0, None, (STATUS_ACCEPTED, MSG_NO_ERROR))]
        score = 0
        for command, payload, added, announced, answer in cases:
            with self.subTest(command=command, size=len(payload)):
                if announced:  # an object is taken only when requested
                    peer.send_frame("inv", inv(MSG_GOVERNANCE_OBJECT, announced))
                    self.assertEqual(read_until(peer, "getdata")[-1].payload, inv(MSG_GOVERNANCE_OBJECT, announced))
                peer.send_frame(command, payload)
                peer.send_frame("ping", b"\x00" * 8)
                frames = read_until(peer, "pong")  # handled in order: the message before it is done
                rejects = [read_reject(f.payload) for f in frames if f.command == "reject"]
                self.assertEqual([(r[0], r[2]) for r in rejects],
                                 [(command, "error parsing message")] if answer is UNREADABLE else [])
                updates = [struct.unpack("<iiiii", f.payload) for f in frames if f.command == "nxsu"]
                self.assertEqual([u[3:] for u in updates], [answer] if answer and answer is not UNREADABLE else [])
                if answer == (STATUS_ACCEPTED, MSG_NO_ERROR):
                    self.assertNotEqual(updates[0][0], 0, "a session identifier")
                score += added
                self.assertEqual(self.raw_peer_score(target.node), score)
        self.assertIn("Governance object is invalid - Invalid masternode signature for: ", target.node.log())
        self.assertNotIn(govobj_hash[::-1].hex(), target.node.rpc("gobject", "list", "all"))
        self.assertEqual(target.node.rpc("getpoolinfo")["state"], "QUEUE")
        network.mine(1)
        self.assertEqual({node.port: self.statuses(node) for node in network.nodes}, before)
        self.assertEqual(target.node.rpc("masternode", "status")["status"], "Masternode successfully started")

    def session_collaterals(self, forger):
        """A wallet's collateral for a mixing session: one of the controller's outputs (not a masternode's)
        paid back to its own script less the lowest fee a collateral may pay. Signed by its owner, by `forger`,
        and (by its owner) spending an output that does not exist."""
        controller = self.network.controller
        taken = {mn.outpoint for mn in self.network.masternodes}
        coin = max((c for c in controller.rpc("listunspent") if "%s:%d" % (c["txid"], c["vout"]) not in taken),
                   key=lambda c: c["amount"])
        script = bytes.fromhex(coin["scriptPubKey"])
        spent = [(coin["txid"], coin["vout"], script)]
        outputs = [(round(coin["amount"] * COIN) - COLLATERAL_FEE, script)]
        owner = key_from_wif(controller.rpc("dumpprivkey", coin["address"]))
        unknown = [(os.urandom(32).hex(), 0, script)]
        return (spend_key_hash_outputs(owner, spent, outputs), spend_key_hash_outputs(forger, spent, outputs),
                spend_key_hash_outputs(owner, unknown, outputs))

    @staticmethod
    def raw_peer_score(node):
        return next(p["banscore"] for p in node.rpc("getpeerinfo") if p["subver"].startswith("/raw-peer"))

    def test_a_proposal_voted_on_by_the_twelve_and_the_caches_carry_it_over_a_restart(self):
        """A wallet pays a proposal's collateral and submits it once the collateral is deep enough; every node
        holds it, the twelve vote yes from the controller's "masternode.conf" and every node counts twelve. Then
        every node stops and starts again: each reads its four cache files back, and lists and governance
        objects are what they were."""
        network = self.network
        digest, data = network.submit_proposal(network.wallets[0], "network-test")

        votes = network.controller.rpc("gobject", "vote-many", digest, "funding", "yes")
        self.assertEqual(votes["overall"], "Voted successfully %d time(s) and failed 0 time(s)."
                         % len(network.masternodes), votes)
        tally = {"AbsoluteYesCount": len(network.masternodes), "YesCount": len(network.masternodes), "NoCount": 0,
                 "AbstainCount": 0}
        funding = lambda node: node.rpc("gobject", "get", digest)["FundingResult"]
        for node in network.nodes:
            wait_for(lambda node=node: funding(node) == tally,
                     lambda node=node: "twelve yes votes on port %s (%s)" % (node.port, funding(node)))
            self.assertEqual(node.rpc("gobject", "get", digest)["DataHex"], data)

        # The flags derived from the votes are not stored: a loaded object computes them again later.
        stored = lambda objects: {name: {key: value for key, value in entry.items() if not key.startswith("fCached")}
                                  for name, entry in objects.items()}
        held = lambda: [(self.statuses(node), stored(node.rpc("gobject", "list"))) for node in network.nodes]
        before = held()
        network.restart_all()
        for node in network.nodes:
            for name in CACHE_FILES:
                self.assertIn("Loaded info from %s " % name, node.log(), "%s on port %s" % (name, node.port))
            # The proposal comes from the file, before any peer could send it again (the summary follows the
            # load, other threads' lines may come between).
            loaded = re.search(r"Loaded info from governance\.dat .*?Governance Objects: (\d+) \(Proposals: (\d+),",
                               node.log(), re.S)
            self.assertEqual(loaded and loaded.groups(), ("1", "1"), "governance.dat on port %s" % node.port)
        self.assertEqual(held(), before)
        self.assertEqual({str(funding(node)) for node in network.nodes}, {str(tally)})


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
