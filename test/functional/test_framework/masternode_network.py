"""A regtest masternode network across processes: zorvane-testnet-node daemons on loopback, each with its own
data directory, peers and clock. A mining node (its wallet the controller of every masternode) funds one
collateral output per masternode, which every node reads as a 10000 QVX collateral through the collateral
file ("-testcollaterals"); "masternode.conf" names them; the masternodes are started from the controller, and
every clock is moved together with "setmocktime". Each wait is bounded and says what it waited for."""

import json
import os
import shutil
import signal
import sys
import tempfile
import unittest

from .addresses import base58check, decode_base58check
from .daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, PORT_TAKEN_TEXTS, Daemon
from .ecdsa import Key
from .fixture_blocks import fixture_key
from .frames import NETWORK_MAGIC
from .p2p_peer import handshake
from .raw_peer import RawPeer
from .test_node import FIXTURE_TIP_TIME
from .util import BLOCK_SPACING, free_port, loopback, mine_spaced, wait_until

DATA_DIR = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "data"))
REGTEST_SECRET_PREFIX = 239
# What each collateral output really holds: regtest's whole supply stays far below one collateral.
COLLATERAL_FUNDING = 1
COLLATERAL_CONFIRMATIONS = 2
SYNC_FINISHED = 999
# Loopback counts as routable ("-testloopbackaddresses"): the masternodes find their endpoints on 127.0.0.1 and
# the lists serve them.
NODE_ARGS = ["-listenonion=0", "-txindex=1", "-testloopbackaddresses", "-debug=masternode", "-debug=spork",
             "-debug=mnsync", "-debug=swiftlock", "-debug=cloakpay"] + FIXTURE_ARGS
# A masternode's first ping enables it when it comes this long after its announcement.
MIN_PING_INTERVAL = 600
LOG_TAIL_LINES = 40
# The list checks an entry at most this often by its clock; a step a little longer lets each poll see a check.
LIST_CHECK_STEP = 6
# How far the clocks move between two rounds of pings: well inside the twenty minutes after which a node drops a
# connection it sent nothing on.
KEEPALIVE_STEP = 600
# A proposal's collateral is taken this deep.
GOVERNANCE_FEE_CONFIRMATIONS = 6


def spork_key_wif():
    """The private half of the committed regtest test spork key."""
    with open(os.path.join(DATA_DIR, "spork_regtest_key.wif"), encoding="ascii") as f:
        return f.read().strip()


def secret_wif(key):
    """The regtest private-key text of a compressed key."""
    return base58check(bytes([REGTEST_SECRET_PREFIX]) + key.secret.to_bytes(32, "big") + b"\x01")


def key_from_wif(text):
    return Key(int.from_bytes(decode_base58check(text)[1:33], "big"))


def raw_peer(testcase, node):
    """A raw peer handshaken with the node, closed when the test ends."""
    peer = RawPeer(node.port, NETWORK_MAGIC["regtest"])
    testcase.addCleanup(peer.close)
    handshake(peer)
    return peer


def vote_count(payments):
    """The votes of a "masternode winners" entry ("<address>:<votes>, ..."; "Unknown" without any)."""
    return sum(int(part.rsplit(":", 1)[1]) for part in payments.split(", ")) if ":" in payments else 0


def wait_for(predicate, what, timeout=60, interval=0.1):
    """Polls until predicate holds; AssertionError naming `what` (a text, or a function that tells it at the
    end) when `timeout` seconds pass first."""
    if not wait_until(predicate, timeout, interval):
        raise AssertionError("timed out after %s seconds waiting for %s" % (timeout, what() if callable(what) else what))


class Masternode:
    """One masternode: its alias, its own key, its node's fixed P2P port and its collateral output."""

    def __init__(self, index, node):
        self.alias = "mn%d" % index
        self.key = Key()
        self.wif = secret_wif(self.key)
        self.node = node
        self.port = free_port()
        self.txid = None
        self.index = None
        self.collateral_key = None
        # Another masternode whose address this one claims as its own, or None.
        self.announced = None

    @property
    def announced_port(self):
        """The port the masternode announces: its node's own unless it claims another masternode's address."""
        return (self.announced or self).port

    @property
    def outpoint(self):
        return "%s:%d" % (self.txid, self.index)

    @property
    def listed_as(self):
        """The outpoint as the masternode lists key it."""
        return "%s-%d" % (self.txid, self.index)

    def conf_line(self):
        return "%s %s %s %s %d\n" % (self.alias, loopback(self.announced_port), self.wif, self.txid, self.index)


class MasternodeNetwork:
    """`masternodes` masternode nodes, `wallets` wallet nodes and the mining controller, all on the committed
    regtest chain fixture. With `spork_signer` the controller holds the test spork key ("-sporkkey") and every
    node runs with "-testsporkkey"; without `log_categories` no node logs a debug category. Start with start(),
    end with cleanup()."""

    def __init__(self, binary, masternodes=3, wallets=0, spork_signer=False, node_args=(), log_categories=True):
        self.binary = binary
        self.dir = tempfile.mkdtemp(prefix="zorvane-mnnet-")
        self.collateral_file = os.path.join(self.dir, "collaterals.txt")
        # Without log_categories the nodes log no debug category: only what is written at every level.
        base_args = NODE_ARGS if log_categories else [arg for arg in NODE_ARGS if not arg.startswith("-debug=")]
        self.node_args = list(base_args) + list(node_args) + (["-testsporkkey"] if spork_signer else [])
        self.controller = self._daemon(wallet=True)
        self.controller_args = ["-algo=sha256d"] + (["-sporkkey=" + spork_key_wif()] if spork_signer else [])
        self.masternodes = [Masternode(i + 1, self._daemon()) for i in range(masternodes)]
        self.wallets = [self._daemon(wallet=True) for _ in range(wallets)]
        self.clock = FIXTURE_TIP_TIME
        # Every connection has sent something at this clock or later (see set_clock).
        self.keepalive_clock = self.clock

    def _daemon(self, wallet=False):
        return Daemon(self.binary, datadir=tempfile.mkdtemp(prefix="node-", dir=self.dir), wallet=wallet)

    @property
    def nodes(self):
        return [self.controller] + [mn.node for mn in self.masternodes] + self.wallets

    # ---- start-up ----

    def start(self):
        """Funds the collaterals, starts every node on the files that name them, meshes them, moves every
        clock past the funding blocks and waits until each node's masternode sync has finished."""
        self._fund_collaterals()
        self._write_collateral_file()
        others = [node for node in self.nodes if node is not self.controller]
        for node in others:
            self.start_node(node, wait=False)
        for node in others:
            self._wait_ready_on_a_free_port(node)
        # The controller reads the masternodes' ports from "masternode.conf" when it starts.
        self.write_masternode_conf()
        self.start_node(self.controller)
        self.mesh()
        self.set_clock(self.clock)
        self.keepalive_clock = self.clock
        self.wait_for_same_tip()
        self.wait_for_sync()
        return self

    def _fund_collaterals(self):
        node = self.controller
        node.start(self.node_args + self.controller_args)
        node.wait_for_blocks(FIXTURE_HEIGHT)
        node.rpc("setmocktime", self.clock)
        node.rpc("importprivkey", fixture_key()["wif"], "fixture", True, timeout=120)
        for mn in self.masternodes:
            address = node.rpc("getnewaddress")
            mn.txid = node.rpc("sendtoaddress", address, COLLATERAL_FUNDING)
            outputs = node.rpc("getrawtransaction", mn.txid, 1)["vout"]
            mn.index = next(out["n"] for out in outputs if address in out["scriptPubKey"].get("addresses", []))
            mn.collateral_key = key_from_wif(node.rpc("dumpprivkey", address))
        self.clock = mine_spaced(node, self.clock, COLLATERAL_CONFIRMATIONS)
        self.stop_node(node)

    def _write_collateral_file(self):
        with open(self.collateral_file, "w", encoding="ascii") as f:
            f.writelines(mn.outpoint + "\n" for mn in self.masternodes)

    def _wait_ready_on_a_free_port(self, node):
        """Ports are chosen before a node starts; another program may take one first: the node then starts again
        on new ones."""
        try:
            node.wait_ready()
        except AssertionError:
            if not any(text in node.stderr for text in PORT_TAKEN_TEXTS):
                raise
            for mn in self.masternodes:
                if mn.node is node:
                    mn.port = free_port()
            self.start_node(node)

    def write_masternode_conf(self):
        """The controller's "masternode.conf", each masternode at the address it announces. Read when the
        controller starts."""
        os.makedirs(self.controller.chaindir, exist_ok=True)
        with open(os.path.join(self.controller.chaindir, "masternode.conf"), "w", encoding="ascii") as f:
            f.writelines(mn.conf_line() for mn in self.masternodes)

    def node_args_of(self, node):
        """The options a node of the network starts with."""
        args = self.node_args + ["-testcollaterals=" + self.collateral_file]
        if node is self.controller:
            return args + self.controller_args
        for mn in self.masternodes:
            if node is mn.node:
                external = loopback(mn.announced.port) if mn.announced else "127.0.0.1"
                return args + ["-masternode=1", "-masternodeprivkey=" + mn.wif, "-externalip=" + external]
        return args + ["-algo=sha256d"]

    def start_node(self, node, wait=True, extra_args=()):
        """Starts (or restarts) one node of the network with its options (and `extra_args`), on its fixed port if
        it has one."""
        port = next((mn.port for mn in self.masternodes if mn.node is node), None)
        node.start(self.node_args_of(node) + ["-mocktime=%d" % self.clock] + list(extra_args), wait=wait, port=port)
        if wait:
            node.rpc("setmocktime", self.clock)
        return node

    def restart_all(self):
        """Stops every node together, starts them again together on the same clock, meshes them and waits for
        a finished masternode sync and one tip everywhere."""
        nodes = self.running()
        for node in nodes:
            node.send_signal(signal.SIGTERM)
        for node in nodes:
            self._check_clean_stop(node, node.wait_exit())
        for node in nodes:
            self.start_node(node, wait=False)
        for node in nodes:
            self._wait_ready_on_a_free_port(node)
        self.set_clock(self.clock)
        # A masternode its list holds takes no inbound connection before its sync has finished: the masternodes
        # first sync from the other nodes over connections of their own, then the mesh is completed.
        masternode_nodes = [mn.node for mn in self.masternodes]
        for node in masternode_nodes:
            for other in nodes:
                if other not in masternode_nodes:
                    self.connect(node, other)
        self.wait_for_sync(nodes)
        self.mesh(nodes)
        self.wait_for_same_tip(nodes)

    def stop_node(self, node):
        self._check_clean_stop(node, node.stop())

    @staticmethod
    def _check_clean_stop(node, status):
        if status != 0:
            raise AssertionError("unclean stop of the node on port %s: status %s, %r" % (node.port, status,
                                                                                         node.stderr))

    def kill_node(self, node):
        node.stop(sig=signal.SIGKILL)

    def connect(self, node, other):
        node.rpc("addnode", loopback(other.port), "onetry")

    def mesh(self, nodes=None):
        """Connects every node to every other one and waits for the finished handshakes."""
        nodes = self.nodes if nodes is None else nodes
        for i, node in enumerate(nodes):
            for other in nodes[:i]:
                self.connect(node, other)
        for node in nodes:
            wait_for(lambda node=node: node.handshaken_peers() >= len(nodes) - 1,
                     "%d handshaken peers on the node on port %s" % (len(nodes) - 1, node.port))

    def split(self, group, other):
        """Disconnects every node of `group` from every node of `other` (each connection of the mesh goes from
        the later node to the earlier) and waits until no connection is left between them."""
        order = self.nodes
        for node in group:
            for peer in other:
                later, earlier = (node, peer) if order.index(node) > order.index(peer) else (peer, node)
                later.rpc("disconnectnode", loopback(earlier.port))
        ports = {loopback(peer.port) for peer in other}
        for node in group:
            wait_for(lambda node=node: len(node.peers()) == len(group) - 1 and
                     not ports & {p["addr"] for p in node.peers()},
                     "the node on port %s cut off from the other group" % node.port)

    def start_masternodes(self, masternodes=None):
        """Starts the masternodes (every one unless given) from the controller's wallet: the one place that names
        the start command. Once every node lists them, the clocks move a ping interval on and each masternode's
        sync is run again: leaving it, the masternode pings, late enough to be enabled. (Its own pings come on the
        real clock's beat of ten minutes, longer than a test runs; and a ping that reaches a node before the
        announcement is dropped there, so the first one waits until every node lists them.)"""
        masternodes = masternodes or self.masternodes
        for mn in masternodes:
            reply = self.controller.rpc("masternode", "start-alias", mn.alias)
            if reply.get("result") != "successful":
                raise AssertionError("masternode start-alias %s: %r" % (mn.alias, reply))
        for node in self.running():
            wait_for(lambda node=node: all(mn.listed_as in self.statuses(node) for mn in masternodes),
                     "the announcements of %s listed on port %s" % ([mn.alias for mn in masternodes], node.port))
        self.advance(MIN_PING_INTERVAL + BLOCK_SPACING)
        for mn in masternodes:
            mn.node.rpc("mnsync", "reset")
        self.wait_for_sync([mn.node for mn in masternodes])

    def statuses(self, node):
        """The node's masternode list: status by collateral outpoint ("<txid>-<n>")."""
        return node.rpc("masternodelist", "status")

    def submit_proposal(self, proposer, name):
        """A proposal named `name` that the wallet node `proposer` (funded by the controller) pays and submits
        once its collateral is deep enough, held by every running node: its hash (text) and its data (hex)."""
        self.controller.rpc("sendtoaddress", proposer.rpc("getnewaddress"), 10)
        self.mine(1)
        data = json.dumps([["proposal", {"name": name, "start_epoch": self.clock, "end_epoch": self.clock + 30 * 86400,
                                         "payment_amount": 5, "payment_address": proposer.rpc("getnewaddress"),
                                         "url": "https://example.org/" + name, "type": 1}]],
                          separators=(",", ":")).encode().hex()
        fields = ["0", "1", str(self.clock), data]
        fee_txid = proposer.rpc("gobject", "prepare", *fields)
        wait_for(lambda: fee_txid in self.controller.rpc("getrawmempool"),
                 "the proposal's collateral %s in the miner's pool" % fee_txid)
        self.mine(GOVERNANCE_FEE_CONFIRMATIONS)
        digest = proposer.rpc("gobject", "submit", *fields, fee_txid)
        for node in self.running():
            wait_for(lambda node=node: digest in node.rpc("gobject", "list"),
                     "the proposal %s on port %s" % (digest, node.port))
        return digest, data

    # ---- clocks and waits ----

    def set_clock(self, clock):
        """Moves every running node's clock to `clock`. A node drops a connection on which it sent nothing for
        twenty minutes of its clock, and its own keep-alive pings come on the real clock's beat, which the mock
        clock outruns: a clock moved far ahead goes in steps, and before each step every node sends a ping on
        each of its connections."""
        while clock > self.keepalive_clock + KEEPALIVE_STEP:
            self._move_clocks(self.keepalive_clock + KEEPALIVE_STEP)
            self.keep_connections_alive()
        self._move_clocks(clock)

    def _move_clocks(self, clock):
        self.clock = clock
        for node in self.running():
            node.rpc("setmocktime", clock)

    def keep_connections_alive(self):
        """Has every running node ping its handshaken peers and waits until each has sent on every such
        connection at the present clock."""
        nodes = self.running()
        for node in nodes:
            node.rpc("ping")
        quiet = lambda node: [p["addr"] for p in node.peers() if p.get("version", 0) != 0 and
                              p.get("lastsend", 0) < self.clock]
        for node in nodes:
            wait_for(lambda node=node: not quiet(node),
                     lambda node=node: "pings on every connection of port %s (quiet: %s)" % (node.port, quiet(node)))
        self.keepalive_clock = self.clock

    def advance(self, seconds):
        self.set_clock(self.clock + seconds)

    def running(self):
        return [node for node in self.nodes if node.process is not None]

    def mine(self, count=1, miner=None, nodes=None, spacing=BLOCK_SPACING):
        """Mines on the miner (the controller unless given), every clock a block spacing further before each
        block (a block ahead of a node's clock is refused), and waits until `nodes` (every running node unless
        given) have its tip."""
        miner = miner or self.controller
        for _ in range(count):
            self.advance(spacing)
            miner.rpc("generate", 1, timeout=120)
        self.wait_for_same_tip(nodes, best=miner.rpc("getbestblockhash"))

    def wait_for_same_tip(self, nodes=None, timeout=60, best=None):
        """Waits until `nodes` (every running node unless given) have the tip `best` (the controller's unless
        given)."""
        nodes = self.running() if nodes is None else nodes
        best = best or self.controller.rpc("getbestblockhash")
        behind = lambda: ["port %s at %d" % (node.port, node.rpc("getblockcount")) for node in nodes
                          if node.rpc("getbestblockhash") != best]
        wait_for(lambda: not behind(), lambda: "the tip %s on every node (behind: %s)" % (best, ", ".join(behind())),
                 timeout)

    def wait_for_sync(self, nodes=None, timeout=60):
        nodes = self.running() if nodes is None else nodes
        for node in nodes:
            wait_for(lambda node=node: node.rpc("mnsync", "status")["AssetID"] == SYNC_FINISHED,
                     "\"mnsync status\" MASTERNODE_SYNC_FINISHED on the node on port %s" % node.port, timeout)

    # ---- the end ----

    def print_log_tails(self, stream=sys.stderr):
        """The last lines of each node's debug.log, for a failed run."""
        for node in self.nodes:
            lines = node.debug_log().splitlines()[-LOG_TAIL_LINES:]
            stream.write("---- debug.log of the node on port %s (last %d lines) ----\n" % (node.port, len(lines)))
            stream.write("\n".join(lines) + "\n")

    def cleanup(self):
        for node in self.nodes:
            node.cleanup()
        shutil.rmtree(self.dir, ignore_errors=True)


class MasternodeNetworkTestCase(unittest.TestCase):
    """A test on a network of its own (`network_options` for MasternodeNetwork), started in setUp; a failed
    test prints the last lines of each node's debug.log before the network is removed."""

    binary = None
    network_options = {}

    def setUp(self):
        self.network = MasternodeNetwork(self.binary, **self.network_options)
        self.configure(self.network)
        self.network.start()

    def configure(self, network):
        """Changes the network before it starts; nothing by default."""

    def run(self, result=None):
        result = result if result is not None else self.defaultTestResult()
        faults = len(result.failures) + len(result.errors)
        try:
            return super().run(result)
        finally:
            network = getattr(self, "network", None)
            if network is not None:
                if len(result.failures) + len(result.errors) > faults:
                    network.print_log_tails()
                network.cleanup()


class EnabledMasternodesTestCase(MasternodeNetworkTestCase):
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
        # A generous bound: on a loaded machine sixteen nodes relay the pings slowly.
        wait_for(listed, lambda: "%s %s on every node (%s)" % (mn.alias, status, seen()), timeout=180, interval=0.5)

    def wait_for_list(self, status):
        """Until every running node lists every masternode with `status`."""
        for mn in self.network.masternodes:
            self.wait_for_status(mn, status, self.network.running())
