#!/usr/bin/env python3
"""The mixing server of a regression-test zorvaned node run as a masternode, seen from raw wallets: a wallet's
"nxa" is answered "not in the masternode list" (the network forms sessions, but this masternode is not listed),
an early entry "session not complete"; a plain node answers no wallet; queue announcements and mixing broadcast
transactions of an unknown masternode are dropped, not relayed; cut payloads leave the node running; only a
masternode runs the server thread."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.fixture_blocks import fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.masternode_peers import serialized_transaction, tx_in
from test_framework.messages import compact_size, var_bytes
from test_framework.p2p_peer import handshake, read_until, silent
from test_framework.raw_peer import RawPeer
from test_framework.util import wait_until

MAGIC = NETWORK_MAGIC["regtest"]
KEY = fixture_key()
MASTERNODE_ARGS = ["-masternode=1", "-masternodeprivkey=" + KEY["wif"]]
NODE_ARGS = ["-listenonion=0", "-debug=cloakpay"] + FIXTURE_ARGS
MSG_NOT_IN_LIST = 10
MSG_SESSION_INCOMPLETE = 16
DENOM_BITS = 4  # 0.100001


P2PKH = b"\x76\xa9\x14" + bytes(20) + b"\x88\xac"
COLLATERAL = serialized_transaction([tx_in(b"\x11" * 32)], [(200000, P2PKH)])
ENTRY = compact_size(1) + tx_in(b"\x22" * 32) + COLLATERAL + compact_size(1) + \
    struct.pack("<q", 10000100) + var_bytes(P2PKH)
# A queue announcement and a broadcast transaction naming a collateral no list holds.
UNKNOWN_INPUT = tx_in(b"\x33" * 32)
QUEUE = struct.pack("<i", DENOM_BITS) + UNKNOWN_INPUT + struct.pack("<q", 1700000000) + b"\x00" + var_bytes(b"\x01" * 65)
NXTX = COLLATERAL + UNKNOWN_INPUT + var_bytes(b"\x01" * 65) + struct.pack("<q", 1700000000)


def status_update(payload):
    """The session, state, entry count, status and message of an "nxsu"."""
    assert len(payload) == 20, payload
    return struct.unpack("<iiiii", payload)


class CloakPayServerTest(DaemonTestCase):
    node_args = NODE_ARGS

    def connect(self, node):
        peer = RawPeer(node.port, MAGIC)
        self.addCleanup(peer.close)
        handshake(peer)
        return peer

    def synced(self, node):
        self.assertTrue(wait_until(lambda: node.rpc("mnsync", "status")["AssetID"] == 999, 30))

    def test_a_masternode_answers_wallets(self):
        node = self.start_node(*MASTERNODE_ARGS, height=FIXTURE_HEIGHT)
        self.synced(node)
        wallet = self.connect(node)
        wallet.send_frame("nxa", struct.pack("<i", DENOM_BITS) + COLLATERAL)
        session, state, entries, status, message = status_update(read_until(wallet, "nxsu")[-1].payload)
        self.assertEqual((session, state, entries, status, message), (0, 0, 0, 0, MSG_NOT_IN_LIST))
        self.assertNotIn("queue is already full", node.log())
        self.assertTrue(node.logs("cp-server thread start\n"), node.log()[-2000:])

        wallet.send_frame("nxi", ENTRY)
        self.assertEqual(status_update(read_until(wallet, "nxsu")[-1].payload)[3:], (0, MSG_SESSION_INCOMPLETE))

        # Announcements of a masternode the node does not know go no further.
        listener = self.connect(node)
        wallet.send_frame("nxq", QUEUE)
        wallet.send_frame("nxtx", NXTX)
        self.assertTrue(wait_until(lambda: "NXTX -- Can't find masternode" in node.log(), 10), node.log()[-2000:])
        self.assertTrue(silent(listener, 1.0))

        # Cut payloads: the node goes on answering (a cut "nxi" is refused before it is read).
        for command in ("nxa", "nxi", "nxs", "nxq", "nxtx"):
            wallet.send_frame(command, b"\x01\x02\x03")
        self.assertEqual(status_update(read_until(wallet, "nxsu")[-1].payload)[4], MSG_SESSION_INCOMPLETE)
        wallet.send_frame("nxa", struct.pack("<i", DENOM_BITS) + COLLATERAL)
        self.assertEqual(status_update(read_until(wallet, "nxsu")[-1].payload)[4], MSG_NOT_IN_LIST)
        self.assertEqual(node.rpc("getblockcount"), FIXTURE_HEIGHT)

    def test_a_plain_node_answers_no_wallet(self):
        node = self.start_node(height=FIXTURE_HEIGHT)
        self.synced(node)
        wallet = self.connect(node)
        listener = self.connect(node)
        wallet.send_frame("nxa", struct.pack("<i", DENOM_BITS) + COLLATERAL)
        wallet.send_frame("nxq", QUEUE)
        self.assertTrue(silent(wallet, 1.5))
        self.assertTrue(silent(listener, 0.5))
        self.assertEqual(node.rpc("getblockcount"), FIXTURE_HEIGHT)
        self.assertNotIn("cp-server thread start", node.log())


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
