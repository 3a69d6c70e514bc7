#!/usr/bin/env python3
"""A regression-test zorvaned node run as a masternode: inbound peers refused while it still downloads, the
local masternode managed 15 synchronised seconds after start (not capable: without listening, or without an
external address, as a loopback-only node has none), and its signed answer to a proof-of-service request."""

import os
import re
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.fixture_blocks import fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.message_signing import recover_message_pubkey
from test_framework.messages import var_bytes
from test_framework.p2p_peer import handshake, read_until
from test_framework.raw_peer import RawPeer
from test_framework.util import wait_until

MAGIC = NETWORK_MAGIC["regtest"]
KEY = fixture_key()
MASTERNODE_ARGS = ["-debug=net", "-listenonion=0", "-masternode=1", "-masternodeprivkey=" + KEY["wif"],
                   "-txindex=1"]
REFUSED_LINE = "AcceptConnection -- masternode is not synced yet, skipping inbound connection attempt"
NOT_LISTENING_LINE = ("CActiveMasternode::ManageStateInitial -- NOT_CAPABLE: Masternode must accept connections "
                      "from outside. Make sure listen configuration option is not overwritten by some another "
                      "parameter.")
NO_ADDRESS_LINE = ("CActiveMasternode::ManageStateInitial -- NOT_CAPABLE: Can't detect valid external address. "
                   "Will retry when there are some connections available.")
NULL_INPUT = b"\x00" * 32 + struct.pack("<I", 0xFFFFFFFF) + var_bytes(b"") + struct.pack("<I", 0xFFFFFFFF)
NONCE = 424242


def verification_request(height):
    address = b"\x00" * 10 + b"\xff\xff" + bytes([1, 2, 3, 4]) + struct.pack(">H", 17899)
    return (NULL_INPUT * 2 + address + struct.pack("<i", NONCE) + struct.pack("<i", height) + var_bytes(b"")
            + var_bytes(b""))


def first_signature(payload):
    """The nonce, the height and the first signature of a "mnv" (signatures shorter than 253 bytes)."""
    pos = 2 * len(NULL_INPUT) + 18
    nonce, height = struct.unpack_from("<ii", payload, pos)
    pos += 8
    return nonce, height, payload[pos + 1:pos + 1 + payload[pos]]


class MasternodeActiveTest(DaemonTestCase):
    node_args = MASTERNODE_ARGS

    def wait_for_line(self, node, line, timeout):
        self.assertTrue(wait_until(lambda: line in node.log(), timeout), node.log()[-3000:])

    def test_a_downloading_masternode_refuses_inbound_peers(self):
        node = self.start_node()  # genesis only: still in its initial download
        peer = RawPeer(node.port, MAGIC)
        self.addCleanup(peer.close)
        self.wait_for_line(node, REFUSED_LINE, 10)
        self.assertNotEqual(node.rpc("mnsync", "status")["AssetID"], 999)
        self.assertEqual(node.rpc("getpeerinfo"), [])

    def test_managed_after_the_sync_and_answers_verification_requests(self):
        # Both nodes wait out their 15 synchronised seconds side by side.
        silent = self.start_node("-listen=0", *FIXTURE_ARGS)
        node = self.start_node(*FIXTURE_ARGS)
        for started in (silent, node):
            started.wait_for_blocks(FIXTURE_HEIGHT)
        self.wait_for_line(node, NO_ADDRESS_LINE, 40)
        self.wait_for_line(silent, NOT_LISTENING_LINE, 10)
        self.assertNotIn(NO_ADDRESS_LINE, silent.log())
        # Managed once in these seconds: the next comes 600 synchronised seconds later.
        self.assertEqual(node.log().count(NO_ADDRESS_LINE), 1)

        peer = RawPeer(node.port, MAGIC)
        self.addCleanup(peer.close)
        handshake(peer)
        height = FIXTURE_HEIGHT - 1
        peer.send_frame("mnv", verification_request(height))
        reply = read_until(peer, "mnv")[-1]
        nonce, replied_height, signature = first_signature(reply.payload)
        self.assertEqual((nonce, replied_height), (NONCE, height))
        block_hash = node.rpc("getblockhash", height)
        # Signed over the published endpoint: none yet, the empty address.
        message = "[0:0:0:0:0:0:0:0]:0%d%s" % (NONCE, block_hash)
        self.assertEqual(recover_message_pubkey(message, signature), bytes.fromhex(KEY["pubkey"]))


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
