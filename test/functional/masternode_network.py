#!/usr/bin/env python3
"""The masternode network end to end: zorvane-testnet-node processes on loopback, each with its own data
directory, wallet or masternode, peers and clock, their collaterals funded on the regtest chain and read as
10000 QVX through the collateral file: an announcement of one accepted by every node, sporks set by the node
holding the test spork key, two groups split and healed, a node killed while it syncs, and the seams refused
where they do not belong. Then twelve masternodes and three wallet nodes: the masternodes enabled on every node
(loopback counts as routable, "-testloopbackaddresses"), ranked alike, one stopped expiring and needing a new
start. What the twelve serve the wallets is masternode_network_services.py; proof of service between them is
masternode_verification.py."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_HEIGHT, run_daemon
from test_framework.ecdsa import Key
from test_framework.masternode_messages import announcement, whole_list_count
from test_framework.masternode_network import (COLLATERAL_CONFIRMATIONS, EnabledMasternodesTestCase,
                                               MasternodeNetworkTestCase, raw_peer, wait_for)

OFF = 4070908800
SPORK = "SPORK_9_SUPERBLOCKS_ENABLED"
# Blocks mined while a node is down: their download takes long enough to kill the node in its midst.
BLOCKS_MISSED = 40
MASTERNODE_EXPIRATION_TIME = 3900
MASTERNODE_NEW_START_TIME = 10800
IGNORED_LINE = "CSporkManager::ProcessSpork -- ignored: sporks are fixed in QVX Original"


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


class SecondTierTest(EnabledMasternodesTestCase):
    """The twelve enabled: listed and ranked alike everywhere, and one stopped ageing out of the list."""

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


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
