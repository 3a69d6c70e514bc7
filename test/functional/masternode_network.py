#!/usr/bin/env python3
"""The masternode network end to end: zorvane-testnet-node processes on loopback, each with its own data
directory, wallet or masternode, peers and clock, their collaterals funded on the regtest chain and read as
10000 QVX through the collateral file: an announcement of one accepted by every node, sporks set by the node
holding the test spork key, two groups split and healed, a node killed while it syncs, and the seams refused
where they do not belong. Then twelve masternodes and three wallet nodes: the masternodes enabled on every node
(loopback counts as routable, "-testloopbackaddresses"), ranked alike, one stopped expiring and needing a new
start, a SwiftLock payment locked by the quorum with a conflicting spend refused everywhere, a proposal voted on
by the twelve and carried with the lists over a restart of every node by the cache files, and bad messages from
a raw peer scored while the network serves on. Mixing, a layer still to come, and proof-of-service, whose
verification runs on the real clock's five-minute beat, are skipped."""

import json
import os
import re
import struct
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_HEIGHT, run_daemon
from test_framework.ecdsa import Key
from test_framework.frames import NETWORK_MAGIC
from test_framework.masternode_messages import announcement, lock_vote, ping, whole_list_count
from test_framework.governance_messages import MSG_GOVERNANCE_OBJECT, inv, signed_trigger
from test_framework.masternode_network import (COLLATERAL_CONFIRMATIONS, MIN_PING_INTERVAL, MasternodeNetworkTestCase,
                                               key_from_wif, wait_for)
from test_framework.messages import read_reject
from test_framework.p2p_peer import handshake, read_until
from test_framework.raw_peer import RawPeer
from test_framework.rpc_errors import rpc_error
from test_framework.signing import spend_key_hash_outputs
from test_framework.util import free_port

MAGIC = NETWORK_MAGIC["regtest"]
OFF = 4070908800
SPORK = "SPORK_9_SUPERBLOCKS_ENABLED"
# Blocks mined while a node is down: their download takes long enough to kill the node in its midst.
BLOCKS_MISSED = 40
# The list checks an entry at most this often by its clock; a step a little longer lets each poll see a check.
LIST_CHECK_STEP = 6
MASTERNODE_EXPIRATION_TIME = 3900
MASTERNODE_NEW_START_TIME = 10800
SWIFTLOCK_CONFIRMATIONS = 6
LOCK_COMPLETE_LINE = "CSwiftLock::TryToFinalizeLockCandidate -- Transaction Lock is ready to complete, txid=%s"
GOVERNANCE_FEE_CONFIRMATIONS = 6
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
IGNORED_LINE = "CSporkManager::ProcessSpork -- ignored: sporks are fixed in QVX Original"


def raw_peer(testcase, node):
    peer = RawPeer(node.port, MAGIC)
    testcase.addCleanup(peer.close)
    handshake(peer)
    return peer


class NetworkTest(MasternodeNetworkTestCase):
    network_options = {"masternodes": 3, "wallets": 1, "spork_signer": True}

    def listed(self, node):
        """How many entries the node's masternode list serves a raw peer."""
        return whole_list_count(raw_peer(self, node))[1]

    def test_the_network_starts_synced_on_one_chain(self):
        network = self.network
        height = FIXTURE_HEIGHT + COLLATERAL_CONFIRMATIONS
        for node in network.nodes:
            self.assertEqual(node.rpc("getblockcount"), height)
            self.assertEqual(node.rpc("mnsync", "status")["AssetName"], "MASTERNODE_SYNC_FINISHED")
            self.assertEqual(node.handshaken_peers(), len(network.nodes) - 1)
        # Every other reader of coins sees the real value of the collateral outputs.
        for mn in network.masternodes:
            for node in network.nodes:
                self.assertEqual(node.rpc("gettxout", mn.txid, mn.index)["value"], 1)

    def test_a_listed_collateral_is_accepted_by_every_node(self):
        network = self.network
        mn = network.masternodes[0]
        payload = announcement(mn.collateral_key, mn.key, bytes.fromhex(mn.txid)[::-1], index=mn.index,
                               sig_time=network.clock, ip="1.2.3.4", port=mn.port)
        raw_peer(self, network.masternodes[1].node).send_frame("mnb", payload)
        for node in network.nodes:
            wait_for(lambda node=node: self.listed(node) == 1, "one listed masternode on port %s" % node.port)
        # An announcement of an output the file does not list is refused.
        other = announcement(Key(), Key(), bytes.fromhex(mn.txid)[::-1], index=mn.index ^ 1,
                             sig_time=network.clock, ip="1.2.3.5", port=mn.port)
        raw_peer(self, network.controller).send_frame("mnb", other)
        wait_for(lambda: "Rejected Masternode entry: %s-%d" % (mn.txid, mn.index ^ 1) in network.controller.log(),
                 "the refusal of an unlisted output")
        self.assertEqual(self.listed(network.controller), 1)

    def test_the_spork_signer_alone_follows_its_sporks(self):
        network = self.network
        signer, others = network.controller, [mn.node for mn in network.masternodes]
        for value, active in ((0, True), (OFF, False)):
            self.assertEqual(signer.rpc("spork", SPORK, value), "success")
            self.assertEqual(signer.rpc("spork", "show")[SPORK], value)
            self.assertEqual(signer.rpc("spork", "active")[SPORK], active)
            for node in others:
                wait_for(lambda node=node, active=active: node.log().count(IGNORED_LINE) >= (1 if active else 2),
                         "the received spork logged as ignored on port %s" % node.port)
                self.assertEqual(node.rpc("spork", "show")[SPORK], OFF)
                self.assertFalse(node.rpc("spork", "active")[SPORK])
        # A node without the signing key cannot set one.
        self.assertEqual(others[0].rpc("spork", SPORK, 0), "failure")

    def test_a_node_killed_while_it_syncs_restarts_and_catches_up(self):
        network = self.network
        late = network.masternodes[-1].node
        network.kill_node(late)
        network.mine(BLOCKS_MISSED)
        tip = network.controller.rpc("getblockcount")
        network.start_node(late)
        start = late.rpc("getblockcount")
        network.connect(late, network.controller)
        seen = []
        wait_for(lambda: seen.append(late.rpc("getblockcount")) or seen[-1] > start,
                 "the first block the restarted node downloads", interval=0)
        height = seen[-1]
        network.kill_node(late)
        self.assertLess(height, tip, "the node was killed after its download, not during it")

        network.start_node(late)
        network.connect(late, network.controller)
        network.wait_for_same_tip()
        network.wait_for_sync([late])
        self.assertEqual(late.rpc("getblockcount"), tip)
        self.assertEqual(late.handshaken_peers(), 1)

    def test_two_groups_without_a_connection_go_on_and_converge_after_the_heal(self):
        network = self.network
        nodes = network.nodes
        group, other = nodes[:2], nodes[2:]
        network.split(group, other)
        # One block against three: the heavier side's blocks then reach the other side in time for ChainGuard,
        # which holds off a chain whose blocks arrive behind the tip unless it is heavier by their lateness.
        network.mine(1, nodes=group)
        network.mine(3, miner=network.wallets[0], nodes=other)
        self.assertNotEqual(group[0].rpc("getbestblockhash"), other[0].rpc("getbestblockhash"))
        network.mesh()
        network.wait_for_same_tip(best=other[0].rpc("getbestblockhash"))
        network.wait_for_sync()
        self.assertEqual(network.controller.rpc("getblockcount"), FIXTURE_HEIGHT + COLLATERAL_CONFIRMATIONS + 3)


class SeamRefusalTest(unittest.TestCase):
    """The seams outside regtest, and a collateral file the node cannot take: a clear error, no start."""

    def run_node(self, *args):
        with tempfile.TemporaryDirectory(prefix="zorvane-seams-") as datadir:
            bad_file = os.path.join(datadir, "bad.txt")
            with open(bad_file, "w", encoding="ascii") as f:
                f.write("%s:0\nnot an outpoint\n" % ("ab" * 32))
            args = [arg.replace("BAD_FILE", bad_file) for arg in args]
            return run_daemon(MasternodeNetworkTestCase.binary, ["-datadir=" + datadir, "-disablewallet"] + args)

    def test_refused_off_regtest_and_for_a_malformed_file(self):
        cases = [
            (["-testsporkkey"], "Error: -testsporkkey is only for -regtest, not for the main network"),
            (["-testnet", "-testcollaterals=BAD_FILE"],
             "Error: -testcollaterals is only for -regtest, not for the test network"),
            (["-testnet", "-testloopbackaddresses"],
             "Error: -testloopbackaddresses is only for -regtest, not for the test network"),
            (["-regtest", "-testcollaterals=BAD_FILE"], "line 2: \"not an outpoint\" is not <txid>:<n>"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                result = self.run_node(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(error, result.stderr)


class SecondTierTest(MasternodeNetworkTestCase):
    """Twelve masternodes and three wallet nodes, started from the controller's "masternode.conf" and enabled by
    their first pings. A masternode pings again only on the real clock's ten-minute beat, so once the clocks move
    by the hour every entry ages alike: a case that moves them looks at the masternode it stopped."""

    network_options = {"masternodes": 12, "wallets": 3}

    def setUp(self):
        super().setUp()
        self.network.start_masternodes()
        self.wait_for_list("ENABLED")

    def statuses(self, node):
        return self.network.statuses(node)

    def wait_for_status(self, mn, status, nodes):
        """Moves every clock a little past the list's check interval at a time until each of `nodes` lists `mn`
        with `status`."""
        network = self.network

        def listed():
            network.advance(LIST_CHECK_STEP)
            return all(self.statuses(node).get(mn.listed_as) == status for node in nodes)
        seen = lambda: ", ".join("port %s: %s" % (node.port, self.statuses(node).get(mn.listed_as, "unlisted"))
                                 for node in nodes)
        wait_for(listed, lambda: "%s %s on every node (%s)" % (mn.alias, status, seen()), timeout=60, interval=0.5)

    def wait_for_list(self, status):
        """Until every running node lists every masternode with `status`."""
        for mn in self.network.masternodes:
            self.wait_for_status(mn, status, self.network.running())

    def test_the_controller_sees_each_test_collateral(self):
        outputs = self.network.controller.rpc("masternode", "outputs")
        self.assertEqual(sorted("%s:%s" % item for item in outputs.items()),
                         sorted(mn.outpoint for mn in self.network.masternodes))

    def test_every_node_lists_the_twelve_enabled_and_ranks_them_alike(self):
        network = self.network
        nodes = network.nodes
        expected = {mn.listed_as: "ENABLED" for mn in network.masternodes}
        for node in nodes:
            self.assertEqual(self.statuses(node), expected, "the list of the node on port %s" % node.port)
            self.assertEqual(node.rpc("masternode", "count", "enabled"), len(network.masternodes))
        height = network.controller.rpc("getblockcount")
        ranks = [node.rpc("masternodelist", "rank") for node in nodes]
        self.assertEqual(sorted(ranks[0].values()), list(range(1, len(network.masternodes) + 1)))
        self.assertEqual([r for r in ranks if r != ranks[0]], [])
        winners = [node.rpc("masternode", "winners") for node in nodes]
        self.assertEqual([w for w in winners if w != winners[0]], [])
        self.assertEqual({node.rpc("getblockcount") for node in nodes}, {height})
        for mn in network.masternodes:
            self.assertEqual(mn.node.rpc("masternode", "status")["status"], "Masternode successfully started")

    def test_a_stopped_masternode_expires_then_needs_a_new_start(self):
        network = self.network
        stopped = network.masternodes[0]
        network.stop_node(stopped.node)
        others = network.running()
        previous = "ENABLED"
        for status, age in (("EXPIRED", MASTERNODE_EXPIRATION_TIME), ("NEW_START_REQUIRED", MASTERNODE_NEW_START_TIME)):
            self.assertEqual({self.statuses(node)[stopped.listed_as] for node in others}, {previous})
            # The clocks jump to the age since its last ping that the status needs.
            network.set_clock(network.controller.rpc("masternodelist", "lastseen")[stopped.listed_as] + age)
            self.wait_for_status(stopped, status, others)
            previous = status

    @unittest.skip("proof-of-service verification runs on the real clock's five-minute beat")
    def test_a_low_ranked_masternode_announcing_a_wrong_address_is_found(self):
        """Ranked 11 or lower and announcing a port nothing listens on: the verifiers (ranks 1-10) find it by
        proof of service and every node scores it."""
        network = self.network
        ranks = network.controller.rpc("masternodelist", "rank")
        liar = next(mn for mn in network.masternodes if ranks[mn.listed_as] >= 11)
        network.stop_node(network.controller)
        network.write_masternode_conf({liar.alias: free_port()})  # announced where nothing listens
        network.start_node(network.controller)
        network.mesh()
        network.start_masternodes([liar])
        wait_for(lambda: network.advance(60) or all(
            self.statuses(node)[liar.listed_as] == "POSE_BAN" for node in network.running()),
            "%s banned by proof of service on every node" % liar.alias, timeout=120)

    def test_a_swiftlock_payment_is_locked_on_every_node(self):
        network = self.network
        sender, receiver, other = network.wallets
        network.controller.rpc("sendtoaddress", sender.rpc("getnewaddress"), 10)
        network.mine(SWIFTLOCK_CONFIRMATIONS)
        txid = sender.rpc("swiftlocktoaddress", receiver.rpc("getnewaddress"), 1)
        complete = LOCK_COMPLETE_LINE % txid
        for node in network.nodes:
            wait_for(lambda node=node: complete in node.log(), "the lock of %s on port %s" % (txid, node.port))
        for wallet in (sender, receiver):
            self.assertIs(wallet.rpc("gettransaction", txid)["instantlock"], True)
        # The same input spent elsewhere, sent to a node that did not see the request first: refused by every pool.
        spent = sender.rpc("getrawtransaction", txid, 1)["vin"][0]
        raw = sender.rpc("createrawtransaction", [{"txid": spent["txid"], "vout": spent["vout"]}],
                         {other.rpc("getnewaddress"): 5})
        conflict = sender.rpc("signrawtransaction", raw)
        self.assertTrue(conflict["complete"], conflict)
        self.assertEqual(rpc_error(other, "sendrawtransaction", conflict["hex"]), (-26, "16: tx-txlock-conflict"))
        conflict_id = other.rpc("decoderawtransaction", conflict["hex"])["txid"]
        for node in network.nodes:
            pool = node.rpc("getrawmempool")
            self.assertIn(txid, pool, "the locked payment on port %s" % node.port)
            self.assertNotIn(conflict_id, pool, "the conflicting spend on port %s" % node.port)
        network.mine(1)
        self.assertEqual(receiver.rpc("gettransaction", txid)["confirmations"], 1)
        self.assertTrue(receiver.rpc("gettransaction", txid)["instantlock"])

    def test_bad_messages_are_scored_and_the_network_serves_on(self):
        """Truncated messages are dropped unscored. An announcement and a ping of a listed masternode re-signed
        by a key not its own score 33 each (the ping dated past the interval that would refuse it unchecked); a
        vote with a bad signature is dropped unscored; a requested trigger of a listed masternode signed by a key
        not its own is invalid and scores 20. A wallet's session request costs nothing: one whose collateral
        spends an unknown output is refused as an invalid collateral; one whose collateral is signed by a key not
        its own is admitted, since admission tests the collateral against the pool without its scripts (only a
        collateral that is charged meets them), and opens a session that the same collateral signed by its owner
        joins. Lists, chain and the masternode's own state go on."""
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
                 ("nxa", nxa(resigned_collateral), 0, None, (STATUS_ACCEPTED, MSG_NO_ERROR)),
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
        proposer = network.wallets[0]
        network.controller.rpc("sendtoaddress", proposer.rpc("getnewaddress"), 10)
        network.mine(1)
        data = json.dumps([["proposal", {"name": "network-test", "start_epoch": network.clock,
                                         "end_epoch": network.clock + 30 * 86400, "payment_amount": 5,
                                         "payment_address": proposer.rpc("getnewaddress"),
                                         "url": "https://example.org/network-test", "type": 1}]],
                          separators=(",", ":")).encode().hex()
        fields = ["0", "1", str(network.clock), data]
        fee_txid = proposer.rpc("gobject", "prepare", *fields)
        wait_for(lambda: fee_txid in network.controller.rpc("getrawmempool"),
                 "the proposal's collateral %s in the miner's pool" % fee_txid)
        network.mine(GOVERNANCE_FEE_CONFIRMATIONS)
        digest = proposer.rpc("gobject", "submit", *fields, fee_txid)
        for node in network.nodes:
            wait_for(lambda node=node: digest in node.rpc("gobject", "list"),
                     "the proposal %s on port %s" % (digest, node.port))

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

    @unittest.skip("needs cloakpay")
    def test_three_wallets_mix_two_rounds(self):
        for wallet in self.network.wallets:
            self.assertEqual(wallet.rpc("cloakpay", "start"), "Mixing started successfully")


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
