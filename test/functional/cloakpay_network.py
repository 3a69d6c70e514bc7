#!/usr/bin/env python3
"""Mixing rounds across zorvane-testnet-node processes on loopback: one enabled masternode, three wallet nodes and
the mining controller. Every wallet that opens a session must open it on the one masternode, the masternode
admits the others into its running session, and each wallet holds a single denomination, so that every request
names the same one: the three meet in one session on their first try. A second round mixes the mixed coins
again, until they count as anonymized. A wallet killed in the middle of a session leaves it to time out, and the
others lose nothing: only the killed wallet's collateral may be charged."""

import os
import re
import struct
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer, wait_for
from test_framework.masternode_peers import serialized_transaction, tx_in
from test_framework.messages import compact_size
from test_framework.raw_peer import PeerClosed

# The denomination every wallet mixes, the smallest, and what each is paid: three of it, the reserve its
# splitting transaction keeps for the fee (0.001), the collateral output it makes (0.004) and 0.005 more. The
# split takes up to eleven of each denomination, the smallest first: the three and nothing else.
DENOMINATION = 0.0100001
FUNDING = round(3 * DENOMINATION + 0.01, 8)
# A wallet's coins count as anonymized from this many rounds on (the client's built-in setting).
ROUNDS = 2
# A queue's life in seconds of the clocks.
MIXING_QUEUE_TIMEOUT = 30
ROUND_COMPLETED_LINE = "CompletedTransaction -- success"
MIX_COMMITTED_LINE = "CCloakPayServer::CommitFinalTransaction -- TRANSMITTING NXTX"
# The masternode logs the mix's hash shortened; each wallet holds it whole.
MIX_HASH = re.compile(r"CommitFinalTransaction -- finalTransaction=CTransaction\(hash=([0-9a-f]+)")
# A session fills within a wallet step or two (each wallet steps every 5 to 14 s) and is signed at once; on a
# busy machine a session may be given up (below) and the next one formed, which the limit leaves room for.
ROUND_TIMEOUT = 150
# The masternode gives up a session that took no step for 30 s of the real clock; its thread looks every second.
SESSION_TIMED_OUT_LINE = "CCloakPayServer::CheckTimeout -- Session timed out (30s)"
SESSION_TIMEOUT_WAIT = 45
TWO_COLLATERALS_LINE = "AddUserToExistingSession -- new user accepted"
REJECTED_LINE = "CheckPoolStateUpdate -- entry is rejected by Masternode"
STATUS_REJECTED = 0
MSG_QUEUE_FULL = 14
DENOMINATION_BITS = 8
P2PKH = b"\x76\xa9\x14" + bytes(20) + b"\x88\xac"
OUTSIDER_INTERVAL = 0.1
CHARGED = re.compile(r"ChargeFees -- found uncooperative node \(didn't send transaction\), charging fees: "
                     r"CTransaction\(hash=([0-9a-f]+)")


class Outsider(threading.Thread):
    """A peer of the masternode that takes part in no session: every 100 ms it sends an "nxs" signing an input
    nobody has with an empty script, and an "nxa" with a collateral of unknown coins. It keeps the status updates
    it is sent, as (session, state, entries, status, message)."""

    def __init__(self, peer):
        super().__init__(daemon=True)
        self.peer = peer
        self.stopping = threading.Event()
        self.updates = []
        self.closed = False

    def run(self):
        signatures = compact_size(1) + tx_in(os.urandom(32))
        collateral = serialized_transaction([tx_in(b"\x11" * 32)], [(200000, P2PKH)])
        accept = struct.pack("<i", DENOMINATION_BITS) + collateral
        try:
            while not self.stopping.is_set():
                self.peer.send_frame("nxs", signatures)
                self.peer.send_frame("nxa", accept)
                deadline = time.monotonic() + OUTSIDER_INTERVAL
                while time.monotonic() < deadline:
                    try:
                        frame = self.peer.read_frame(timeout=deadline - time.monotonic())
                    except TimeoutError:
                        break
                    if frame.command == "nxsu":
                        self.updates.append(struct.unpack("<iiiii", frame.payload))
        except (PeerClosed, OSError):
            self.closed = True

    def stop(self):
        self.stopping.set()
        self.join(10)


class CloakPayNetworkTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 1, "wallets": 3}

    def test_three_wallets_mix_two_rounds_through_the_masternode(self):
        """Each wallet splits its coins into the denomination and a collateral output; once they are mined it
        asks the masternode for a session or joins the one its queue announces. In the first round an outside
        peer sends signatures and requests every 100 ms: no wallet is refused, and the outsider's request to the
        full session is. The masternode gathers the
        three entries, has each wallet sign the final transaction, commits it and tells them; the mix is mined
        everywhere and each wallet's outputs of it have one round, none anonymized yet. The second round mixes
        them again: two rounds, and each wallet's anonymized balance is positive."""
        network = self.network
        masternode = network.masternodes[0]
        for wallet in network.wallets:
            network.controller.rpc("sendtoaddress", wallet.rpc("getnewaddress"), FUNDING)
        network.mine(1)
        # An outside peer's signatures and requests all through the first round break nothing.
        outsider = Outsider(raw_peer(self, masternode.node))
        outsider.start()
        try:
            mix = self.mix_a_round(masternode.node, 1)
        finally:
            outsider.stop()
        self.assertFalse(outsider.closed, "the masternode kept the outsider's connection")
        for wallet in network.wallets:
            self.assertNotIn(REJECTED_LINE, wallet.log(), "port %s" % wallet.port)
        self.assertIn(STATUS_REJECTED, [u[3] for u in outsider.updates if u[4] == MSG_QUEUE_FULL],
                      "a request to the full session is refused: %s" % outsider.updates[-20:])
        for wallet in network.wallets:
            self.assertEqual(self.rounds_of_outputs(wallet, mix), {1})
            self.assertEqual(wallet.rpc("getinfo")["cloakpay_balance"], 0)

        # The wallets' connections to the masternode stay masternode connections (on regtest nothing closes
        # them): the second round goes over them.
        self.expire_queues()
        mix = self.mix_a_round(masternode.node, 2)
        for wallet in network.wallets:
            self.assertEqual(self.rounds_of_outputs(wallet, mix), {ROUNDS})
            anonymized = sum(c["amount"] for c in wallet.rpc("listunspent") if c["cp_rounds"] >= ROUNDS)
            self.assertGreater(anonymized, 0)
            self.assertAlmostEqual(wallet.rpc("getinfo")["cloakpay_balance"], anonymized, places=8)

    def test_a_wallet_killed_mid_session_costs_the_others_nothing(self):
        """Two wallets meet in a session; one is killed once the masternode holds its collateral, the third
        joins and fills the session, and the two live wallets send their entries. The killed wallet's entry
        never comes: the session times out on the masternode, the live wallets' coins stay unspent and theirs,
        their balances unchanged, and a collateral the masternode charges for the missing entry (it charges at
        random, at most one) is the killed wallet's."""
        network = self.network
        masternode = network.masternodes[0].node
        first, other, killed = network.wallets
        for wallet in network.wallets:
            network.controller.rpc("sendtoaddress", wallet.rpc("getnewaddress"), FUNDING)
        network.mine(1)
        # Each wallet splits its coins at the start; stopped at once, it waits until it is asked to mix.
        for wallet in network.wallets:
            self.assertTrue(wallet.rpc("cloakpay", "start").startswith("Mixing "))
            self.assertEqual(wallet.rpc("cloakpay", "stop"), "Mixing was stopped")
            self.assertTrue(wallet.rpc("getrawmempool"), "the split of port %s" % wallet.port)
        self.mine_the_pools()
        coins = lambda wallet: sorted((c["txid"], c["vout"], c["amount"]) for c in wallet.rpc("listunspent", 0))
        before = {wallet.port: (coins(wallet), wallet.rpc("getbalance")) for wallet in (first, other)}
        killed_coins = {(txid, vout) for txid, vout, _ in coins(killed)}

        for wallet in (first, killed):
            self.assertTrue(wallet.rpc("cloakpay", "start").startswith("Mixing "))
        # Only these two mix: the session's two collaterals are theirs.
        wait_for(lambda: TWO_COLLATERALS_LINE in masternode.log(),
                 lambda: "the masternode's session holding two collaterals (%s)" % masternode.rpc("getpoolinfo"),
                 timeout=ROUND_TIMEOUT, interval=0.5)
        network.kill_node(killed)
        self.assertTrue(other.rpc("cloakpay", "start").startswith("Mixing "))
        pool = lambda: masternode.rpc("getpoolinfo")
        wait_for(lambda: pool()["state"] == "ACCEPTING_ENTRIES" and pool()["entries"] == 2,
                 lambda: "the two live wallets' entries in the masternode's session (%s)" % pool(),
                 timeout=ROUND_TIMEOUT, interval=0.5)
        wait_for(lambda: SESSION_TIMED_OUT_LINE in masternode.log(), "the session timed out on the masternode",
                 timeout=SESSION_TIMEOUT_WAIT, interval=0.5)
        # Stopped, a wallet keeps the coins of its entry locked; the reset gives them back.
        for wallet in (first, other):
            self.assertEqual(wallet.rpc("cloakpay", "stop"), "Mixing was stopped")
            self.assertEqual(wallet.rpc("cloakpay", "reset"), "Mixing was reset")
        self.assertNotIn("FINALIZE TRANSACTIONS", masternode.log())

        charged = CHARGED.findall(masternode.log())
        self.assertLessEqual(len(charged), 1, "one collateral charged at most")
        if charged:
            tx = lambda: [t for t in network.controller.rpc("getrawmempool") if t.startswith(charged[0])]
            wait_for(tx, "the charged collateral %s... on the miner" % charged[0])
            spent = {(i["txid"], i["vout"]) for i in network.controller.rpc("getrawtransaction", tx()[0], 1)["vin"]}
            self.assertTrue(spent <= killed_coins, "the charged collateral spends the killed wallet's coins")
        network.mine(1)
        for wallet in (first, other):
            self.assertEqual((coins(wallet), wallet.rpc("getbalance")), before[wallet.port],
                             "the coins of port %s untouched" % wallet.port)

    def mix_a_round(self, masternode, rounds):
        """Starts mixing on every wallet and waits until each has completed its `rounds`th round; then stops it
        and checks the mix that the masternode committed: one in the round, held by every wallet, mined on every
        node, as many inputs as outputs, each of the one denomination. Returns its hash."""
        network = self.network
        for wallet in network.wallets:
            reply = wallet.rpc("cloakpay", "start")
            self.assertTrue(reply.startswith("Mixing "), reply)
        # The splits of the first round, mined together: the wallets are ready at the same block.
        self.mine_the_pools()
        # The clocks follow the real one, so that an announced queue ages as the masternode's session does.
        clock, began = network.clock, time.monotonic()

        def completed():
            network.set_clock(clock + int(time.monotonic() - began))
            if network.controller.rpc("getrawmempool"):
                network.mine(1, spacing=0)
            return all(wallet.log().count(ROUND_COMPLETED_LINE) == rounds for wallet in network.wallets)
        pools = lambda: "; ".join("%s: %s" % (w.port, w.rpc("getpoolinfo")["status"]) for w in network.wallets)
        wait_for(completed, lambda: "mixing round %d completed on every wallet (%s)" % (rounds, pools()),
                 timeout=ROUND_TIMEOUT, interval=1)
        for wallet in network.wallets:
            self.assertEqual(wallet.rpc("cloakpay", "stop"), "Mixing was stopped")

        self.assertEqual(masternode.log().count(MIX_COMMITTED_LINE), rounds, "one mix committed in each round")
        prefix = MIX_HASH.findall(masternode.log())[-1]
        # The completion reaches a wallet before the mix it asks for on the announcement.
        held = lambda wallet: {t["txid"] for t in wallet.rpc("listtransactions", "*", 1000)
                               if t["txid"].startswith(prefix)}
        for wallet in network.wallets:
            wait_for(lambda wallet=wallet: held(wallet), "the mix %s... on port %s" % (prefix, wallet.port))
        mixes = [held(wallet) for wallet in network.wallets]
        self.assertEqual(len(mixes[0]), 1, mixes)
        self.assertEqual([m for m in mixes if m != mixes[0]], [])
        mix = mixes[0].pop()
        # With it the collaterals the masternode charged at random.
        self.mine_the_pools()
        for node in network.nodes:
            self.assertGreaterEqual(node.rpc("getrawtransaction", mix, 1).get("confirmations", 0), 1,
                                    "the mix %s mined on port %s" % (mix, node.port))
        tx = network.controller.rpc("getrawtransaction", mix, 1)
        spent = [network.controller.rpc("getrawtransaction", i["txid"], 1)["vout"][i["vout"]] for i in tx["vin"]]
        self.assertEqual({out["value"] for out in spent + tx["vout"]}, {DENOMINATION}, tx)
        self.assertEqual(len(tx["vin"]), len(tx["vout"]))
        return mix

    def mine_the_pools(self):
        """Waits until every transaction in a node's pool has reached the miner (transactions are announced on a
        timer, seconds apart), and mines them. A wallet that started a session with a collateral the masternode
        charged before the wallet heard of it is refused, and the one masternode's connection is spent for it."""
        network = self.network
        missing = lambda: (set().union(*(node.rpc("getrawmempool") for node in network.nodes)) -
                           set(network.controller.rpc("getrawmempool")))
        wait_for(lambda: not missing(), lambda: "the pools' transactions on the miner (missing: %s)" % missing())
        network.mine(1)

    def expire_queues(self):
        """A node takes no queue of a masternode while it holds an earlier one of that masternode, expired or not
        (it drops the expired ones once a second), and it takes a mix only from a masternode whose queue it
        took: the clocks move past the round's queue and every node drops it."""
        network = self.network
        network.advance(MIXING_QUEUE_TIMEOUT + 1)
        for node in network.nodes:
            wait_for(lambda node=node: node.rpc("getpoolinfo")["queue"] == 0, "no queue held on port %s" % node.port)

    @staticmethod
    def rounds_of_outputs(wallet, txid):
        """The rounds "listunspent" shows for the wallet's outputs of the transaction (empty without any)."""
        return {c["cp_rounds"] for c in wallet.rpc("listunspent") if c["txid"] == txid}


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
