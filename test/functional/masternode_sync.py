#!/usr/bin/env python3
"""The masternode layer's synchronisation on regression-test zorvaned nodes: "mnsync" on a node past its
initial download, the requests a raw peer gets while the node still downloads, and the maintenance thread
that drives it."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.frames import NETWORK_MAGIC
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.rpc_errors import rpc_error
from test_framework.util import wait_until

NODE_ARGS = ["-listenonion=0"]
STATUS_KEYS = ["AssetID", "AssetName", "AssetStartTime", "Attempt", "IsBlockchainSynced", "IsMasternodeListSynced",
               "IsWinnersListSynced", "IsSynced", "IsFailed"]
FINISHED_LINE = "CMasternodeSync::ProcessTick -- QVXO: no masternodes, blockchain synced - sync finished"
SYNC_COMMANDS = ("getsporks", "nxeg", "mnget", "govsync")


def thread_names(node):
    task_dir = "/proc/%d/task" % node.process.pid
    names = set()
    for task in os.listdir(task_dir):
        try:
            with open(os.path.join(task_dir, task, "comm"), encoding="utf-8") as f:
                names.add(f.read().strip())
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return names


class SyncedNodeTest(DaemonTestCase):
    node_args = NODE_ARGS + FIXTURE_ARGS

    def test_status_next_reset_and_other_words(self):
        # Once the import is over: a tip short of the best header would restart the synchronisation.
        node = self.start_node(height=FIXTURE_HEIGHT)
        status = node.rpc("mnsync", "status")
        self.assertEqual(list(status), STATUS_KEYS)
        self.assertEqual((status["AssetID"], status["AssetName"]), (999, "MASTERNODE_SYNC_FINISHED"))
        self.assertEqual([status[k] for k in STATUS_KEYS[4:]], [True, True, True, True, False])
        self.assertIn(FINISHED_LINE, node.debug_log())
        self.assertIn("zorvane-cp", thread_names(node))

        self.assertEqual(node.rpc("mnsync", "next"), "sync updated to MASTERNODE_SYNC_FINISHED")
        self.assertEqual(node.rpc("mnsync", "bogus"), "failure")
        self.assertEqual(rpc_error(node, "mnsync")[0], -1)  # the help

        self.assertEqual(node.rpc("mnsync", "reset"), "success")
        status = node.rpc("mnsync", "status")
        self.assertEqual((status["AssetID"], status["AssetName"]), (1, "MASTERNODE_SYNC_WAITING"))
        self.assertFalse(status["IsSynced"])
        self.assertTrue(wait_until(lambda: node.rpc("mnsync", "status")["AssetID"] == 999, timeout=12))
        self.assertEqual(node.debug_log().count(FINISHED_LINE), 2)

    def test_no_maintenance_thread_in_lite_mode(self):
        node = self.start_node("-litemode")
        self.assertNotIn("zorvane-cp", thread_names(node))


class DownloadingNodeTest(DaemonTestCase):
    node_args = NODE_ARGS

    def test_a_peer_is_asked_once_per_tick_until_the_quick_sync_finishes(self):
        node = self.start_node()  # genesis only: still in its initial download
        self.assertEqual(node.rpc("mnsync", "status")["AssetID"], 0)
        peer = RawPeer(node.port, NETWORK_MAGIC["regtest"])
        self.addCleanup(peer.close)
        handshake(peer)
        frames = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and node.rpc("mnsync", "status")["AssetID"] != 999:
            try:
                frame = peer.read_frame(timeout=1)
            except TimeoutError:
                continue
            if frame.command in SYNC_COMMANDS:
                frames.append(frame)
        self.assertEqual(node.rpc("mnsync", "status")["AssetID"], 999)
        self.assertEqual([f.command for f in frames],
                         ["getsporks"] * 3 + ["nxeg", "mnget", "govsync", "mnget", "govsync"])
        self.assertEqual([f.payload for f in frames if f.command == "mnget"], [b"\x00" * 4] * 2)
        self.assertEqual([len(f.payload) for f in frames if f.command == "govsync"], [42, 42])
        self.assertEqual(len(frames[3].payload), 41)  # the empty input: the whole list


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
