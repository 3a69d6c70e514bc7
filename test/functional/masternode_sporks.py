#!/usr/bin/env python3
"""Sporks on a regression-test zorvaned: the built-in values and their activity, the "spork" command's
answers without a signing key, the refused "-sporkkey", and a peer's "spork" and "getsporks" left
unanswered and not passed on."""

import os
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, DaemonTestCase, run_daemon
from test_framework.fixture_blocks import fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.util import wait_until

NODE_ARGS = ["-listenonion=0", "-debug=spork"] + FIXTURE_ARGS
OFF = 4070908800
BUILT_IN = [
    ("SPORK_2_SWIFTLOCK_ENABLED", 0, True),
    ("SPORK_3_SWIFTLOCK_BLOCK_FILTERING", 0, True),
    ("SPORK_5_SWIFTLOCK_MAX_VALUE", 1000, True),
    ("SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT", OFF, False),
    ("SPORK_9_SUPERBLOCKS_ENABLED", OFF, False),
    ("SPORK_10_MASTERNODE_PAY_UPDATED_NODES", OFF, False),
    ("SPORK_12_RECONSIDER_BLOCKS", 0, True),
    ("SPORK_13_OLD_SUPERBLOCK_FLAG", OFF, False),
    ("SPORK_14_REQUIRE_VIGILOR_FLAG", OFF, False),
]
IGNORED_LINE = "CSporkManager::ProcessSpork -- ignored: sporks are fixed in QVX Original"


def spork_payload(spork_id, value, time_signed, signature=b"\x01" * 65):
    return (spork_id.to_bytes(4, "little", signed=True) + value.to_bytes(8, "little", signed=True) +
            time_signed.to_bytes(8, "little", signed=True) + bytes([len(signature)]) + signature)


def commands_within(peer, seconds):
    """The commands of the frames the node sends in the next `seconds`."""
    deadline = time.monotonic() + seconds
    commands = []
    while time.monotonic() < deadline:
        try:
            commands.append(peer.read_frame(timeout=max(0.01, deadline - time.monotonic())).command)
        except TimeoutError:
            break
    return commands


class SporkTest(DaemonTestCase):
    node_args = NODE_ARGS

    def peer(self, node):
        peer = RawPeer(node.port, NETWORK_MAGIC["regtest"])
        self.addCleanup(peer.close)
        handshake(peer)
        return peer

    def test_show_and_active_list_the_built_in_table_and_setting_needs_the_key(self):
        node = self.start_node()
        show = node.rpc("spork", "show")
        self.assertEqual(list(show.items()), [(name, value) for name, value, _ in BUILT_IN])
        active = node.rpc("spork", "active")
        self.assertEqual(list(active.items()), [(name, on) for name, _, on in BUILT_IN])

        self.assertEqual(node.rpc("spork", "NOPE", 1), "Invalid spork name")
        self.assertEqual(node.rpc("spork", "spork_2_swiftlock_enabled", 1), "Invalid spork name")
        self.assertEqual(node.rpc("spork", "SPORK_9_SUPERBLOCKS_ENABLED", 0), "failure")
        self.assertEqual(node.rpc("spork", "show"), show)  # nothing changed
        self.assertIn("CSporkMessage::Sign -- GetKeysFromSecret() failed, invalid spork key", node.debug_log())

    def test_a_peers_spork_is_dropped_and_getsporks_gets_no_answer(self):
        node = self.start_node()
        sender, listener = self.peer(node), self.peer(node)
        sender.send_frame("spork", spork_payload(10008, 0, 1500000000))
        sender.send_frame("spork", b"\x00")  # not even a whole message: never read
        self.assertTrue(wait_until(lambda: node.debug_log().count(IGNORED_LINE) == 2))
        sender.send_frame("getsporks")
        self.assertNotIn("spork", commands_within(sender, 1.0))
        self.assertNotIn("spork", commands_within(listener, 0.2))
        self.assertEqual(node.rpc("spork", "show")["SPORK_9_SUPERBLOCKS_ENABLED"], OFF)
        self.assertEqual([p["banscore"] for p in node.peers()], [0, 0])


class SporkKeyTest(unittest.TestCase):
    def test_every_key_fails_the_self_test_on_regtest(self):
        datadir_args = ["-regtest", "-disablewallet", "-listen=0", "-sporkkey=" + fixture_key()["wif"]]
        with tempfile.TemporaryDirectory(prefix="zorvane-spork-") as datadir:
            result = run_daemon(DaemonTestCase.binary, datadir_args + ["-datadir=" + datadir])
        self.assertEqual(result.returncode, 1)
        self.assertIn("Unable to sign spork message, wrong key?", result.stderr)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
