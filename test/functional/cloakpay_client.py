#!/usr/bin/env python3
"""The mixing client of a regression-test zorvaned wallet node: "cloakpay start" finds no masternode and answers
with the idle status, "stop" and "reset" answer their texts, a locked wallet is refused with -13, a masternode
refuses to mix; a raw peer's queue announcement, status update, final transaction and completion are dropped
without changing the pool; the client thread runs on wallet nodes only, never on a masternode, without a wallet
or in lite mode."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon, DaemonTestCase
from test_framework.fixture_blocks import fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.masternode_peers import serialized_transaction, tx_in
from test_framework.messages import var_bytes
from test_framework.p2p_peer import handshake, silent
from test_framework.raw_peer import RawPeer
from test_framework.rpc_errors import rpc_error
from test_framework.util import wait_until

MAGIC = NETWORK_MAGIC["regtest"]
KEY = fixture_key()
MASTERNODE_ARGS = ["-masternode=1", "-masternodeprivkey=" + KEY["wif"]]
NODE_ARGS = ["-listenonion=0", "-debug=cloakpay"] + FIXTURE_ARGS
LOCKED = (-13, "Error: Please enter the wallet passphrase with walletpassphrase first.")
IDLE_START = "Mixing start failed: CloakPay is idle., will retry"
CLIENT_THREAD = "cp-client thread start\n"
DENOM_BITS = 4  # 0.100001
MSG_SUCCESS = 20


P2PKH = b"\x76\xa9\x14" + bytes(20) + b"\x88\xac"
FINAL_TX = serialized_transaction([tx_in(b"\x22" * 32)], [(10000100, P2PKH)])
# What a masternode tells the wallets of its session, from a peer the wallet never chose.
SESSION_MESSAGES = [
    ("nxq", struct.pack("<i", DENOM_BITS) + tx_in(b"\x33" * 32) + struct.pack("<q", 1700000000) + b"\x01" +
     var_bytes(b"\x01" * 65)),
    ("nxsu", struct.pack("<iiiii", 7, 1, 0, 1, 0)),
    ("nxf", struct.pack("<i", 7) + FINAL_TX),
    ("nxc", struct.pack("<ii", 7, MSG_SUCCESS)),
]
POOL_FIELDS = ("state", "mixing_mode", "queue", "entries", "status")


class CloakPayClientTest(DaemonTestCase):
    node_args = NODE_ARGS

    def start(self, *args, wallet=True):
        node = Daemon(self.binary, extra_args=list(self.node_args) + list(args), wallet=wallet)
        self.nodes.append(node)
        node.start()
        node.wait_for_blocks(FIXTURE_HEIGHT)
        return node

    def synced(self, node):
        self.assertTrue(wait_until(lambda: node.rpc("mnsync", "status")["AssetID"] == 999, 30))

    def connect(self, node):
        peer = RawPeer(node.port, MAGIC)
        self.addCleanup(peer.close)
        handshake(peer)
        return peer

    def pool(self, node):
        info = node.rpc("getpoolinfo")
        return [info[field] for field in POOL_FIELDS]

    def test_a_wallet_node_mixes_and_ignores_strangers(self):
        node = self.start()
        self.synced(node)
        self.assertTrue(node.logs(CLIENT_THREAD), node.log()[-2000:])
        self.assertNotIn("cp-server thread start", node.log())
        idle = ["IDLE", "normal", 0, 0, "CloakPay is idle."]
        self.assertEqual(self.pool(node), idle)

        self.assertEqual(node.rpc("cloakpay", "start"), IDLE_START)
        self.assertIn("No Masternodes detected", node.log())

        stranger = self.connect(node)
        listener = self.connect(node)
        for command, payload in SESSION_MESSAGES:
            stranger.send_frame(command, payload)
        # Cut payloads as well: the node goes on.
        for command, _ in SESSION_MESSAGES:
            stranger.send_frame(command, b"\x01\x02")
        self.assertTrue(silent(listener, 1.0))
        self.assertEqual(self.pool(node), idle)
        self.assertEqual(node.rpc("getblockcount"), FIXTURE_HEIGHT)

        self.assertEqual(node.rpc("cloakpay", "stop"), "Mixing was stopped")
        self.assertEqual(node.rpc("cloakpay", "reset"), "Mixing was reset")
        self.assertEqual(self.pool(node), idle)

    def test_a_locked_wallet_is_refused(self):
        node = self.start()
        node.rpc("encryptwallet", "passphrase")
        self.assertEqual(node.wait_exit(), 0)
        node.start()
        node.wait_for_blocks(FIXTURE_HEIGHT)
        self.assertEqual(rpc_error(node, "cloakpay", "start"), LOCKED)
        self.assertEqual(node.rpc("cloakpay", "stop"), "Mixing was stopped")

    def test_a_masternode_does_not_mix(self):
        node = self.start(*MASTERNODE_ARGS)
        self.assertEqual(node.rpc("cloakpay", "start"), "Mixing is not supported from masternodes")
        self.assertTrue(node.logs("cp-server thread start\n"), node.log()[-2000:])
        self.assertNotIn(CLIENT_THREAD, node.log())

    def test_no_client_thread_without_a_wallet_or_in_lite_mode(self):
        plain = self.start(wallet=False)
        lite = self.start("-litemode=1")
        for node in (plain, lite):
            self.assertTrue(wait_until(lambda: "init message: Done loading" in node.log(), 30))
            self.assertNotIn(CLIENT_THREAD, node.log())
            self.assertNotIn("cp-server thread start", node.log())


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
