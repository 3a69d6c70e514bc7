#!/usr/bin/env python3
"""Signed upgrade notices on zorvaned: node A reports an older version (5.2.1) than node B (5.2.2). A
notice submitted on B reaches A and comes back refused; A warns, refuses the unsafe commands and, once
its tip reaches the deadline, hands out no mining work unless its fuse is set; B ignores the chain data
of out-of-date A; the notice survives a restart and a truncated "lighthouse.dat" is only logged.
Notices are signed here with the regtest key committed as test data. Arguments: zorvaned and
zorvane-chainfixture (which finds the nonce of a new block)."""

import hashlib
import os
import shutil
import struct
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

import node_relay
from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase, RpcError
from test_framework.ecdsa import Key
from test_framework.fixture_blocks import coinbase, fixture_blocks, fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import var_bytes, var_string
from test_framework.p2p_peer import handshake, read_until
from test_framework.raw_peer import RawPeer
from test_framework.util import loopback, wait_until

DATA_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data"))
# The regtest key the node carries, its compressed form.
REGTEST_PUBKEY = "035349ef7246342dee99439d329a6d03a9d872c685582f2c68feec2428b5e25cf4"
OLD_VERSION = 5020100
NEW_VERSION = 5020200
STATUS_KEYS = ["local_version", "tip_height", "have_notice", "outdated", "past_deadline", "fuse", "mining_allowed"]
# A message with characters the -alertnotify command must never see.
MESSAGE = "Get 5.2.2 $(touch x) 'now'"
SANITISED = "Get 5.2.2 (touch x) now"


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def regtest_key():
    with open(os.path.join(DATA_DIR, "lighthouse_regtest_key.hex"), encoding="ascii") as f:
        return Key(int(f.read().strip(), 16))


def notice(sequence, deadline, message=MESSAGE, min_version=NEW_VERSION, key=None):
    """The wire bytes of a notice for "QVXO" signed for regtest."""
    fields = struct.pack("<i", 1) + var_string("QVXO") + struct.pack("<qii", sequence, min_version, deadline)
    digest = sha256d(var_string("Kelbrin Lighthouse notice") + var_string("regtest") + fields + var_string(message))
    return fields + var_string(message) + var_bytes((key or regtest_key()).sign(digest))


def lines_of(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


class LighthouseTest(DaemonTestCase):
    node_args = ["-debug=net", "-listenonion=0"]

    def error_of(self, node, method, *params):
        with self.assertRaises(RpcError) as caught:
            node.rpc(method, *params)
        return caught.exception.code, caught.exception.message

    def connect(self, dialler, target):
        dialler.rpc("addnode", loopback(target.port), "onetry")
        self.assertTrue(wait_until(lambda: len(dialler.peers()) == 1 and len(target.peers()) == 1
                                   and dialler.peer()["version"] and target.peer()["version"], 30))

    def test_the_committed_key_is_the_one_regtest_carries(self):
        x, y = regtest_key().point
        self.assertEqual((bytes([2 + (y & 1)]) + x.to_bytes(32, "big")).hex(), REGTEST_PUBKEY)

    def test_status_of_a_fresh_node_and_after_a_restart(self):
        node = self.start_node()
        status = node.rpc("getlighthouse")
        self.assertEqual(list(status), STATUS_KEYS)
        self.assertEqual(status, {"local_version": NEW_VERSION, "tip_height": 0, "have_notice": False,
                                  "outdated": False, "past_deadline": False, "fuse": False,
                                  "mining_allowed": True})
        self.assertIn("Kelbrin Lighthouse: on (this node reports version 5020200)\n", node.log())
        node.stop()
        node.start()
        # The tip is loaded, not connected: no height until a block connects.
        self.assertEqual(node.rpc("getlighthouse")["tip_height"], -1)
        self.assertIsNone(node.rpc("submitblock", fixture_blocks()[1].hex()))
        self.assertTrue(wait_until(lambda: node.rpc("getlighthouse")["tip_height"] == 1, 30))

    def test_notices_between_an_old_and_a_new_node(self):
        directory = tempfile.mkdtemp(prefix="zorvane-alertnotify-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        notified = os.path.join(directory, "a")
        a = self.start_node(*FIXTURE_ARGS, "-lighthouseclientversion=%d" % OLD_VERSION,
                            "-alertnotify=echo %%s >> '%s'" % notified, height=FIXTURE_HEIGHT)
        b = self.start_node(*FIXTURE_ARGS, height=FIXTURE_HEIGHT)
        self.connect(b, a)
        self.assertEqual(b.peer()["subver"], "/QVXO:5.2.1/")
        self.assertEqual(a.peer()["subver"], "/QVXO:5.2.2/")
        a_on_b, b_on_a = b.peer()["id"], a.peer()["id"]

        # The first notice: A is out of date, its deadline is ahead.
        first = notice(1, 1000)
        self.assertEqual(b.rpc("submitlighthouse", first.hex()), {"accepted": True})
        self.assertTrue(wait_until(lambda: "Kelbrin Lighthouse: notice #1 received from peer=%d, passing it on\n"
                                   % b_on_a in a.log(), 30), a.log())
        self.assertTrue(wait_until(lambda: "Kelbrin Lighthouse: notice from peer=%d not used: already have notice #1 "
                                   "(this one is #1)\n" % a_on_b in b.log(), 30), b.log())
        self.assertEqual(b.rpc("submitlighthouse", first.hex()),
                         {"accepted": False, "reason": "already have notice #1 (this one is #1)"})
        status = a.rpc("getlighthouse")
        self.assertEqual(list(status), STATUS_KEYS[:3] + ["notice"] + STATUS_KEYS[3:])
        self.assertEqual(list(status["notice"].items()),
                         [("coin", "QVXO"), ("sequence", 1), ("min_version", NEW_VERSION), ("deadline_height", 1000),
                          ("message", MESSAGE)])
        self.assertEqual([status[k] for k in ("local_version", "tip_height", "outdated", "past_deadline",
                                              "mining_allowed")], [OLD_VERSION, FIXTURE_HEIGHT, True, False, True])
        self.assertFalse(b.rpc("getlighthouse")["outdated"])

        warning = ("Kelbrin Lighthouse: a new version is available - please upgrade to 5020200 or newer before block "
                   "1000. " + MESSAGE)
        self.assertEqual(a.rpc("getnetworkinfo")["warnings"], warning)
        self.assertEqual(self.error_of(a, "sendrawtransaction", "00"), (-2, "Safe mode: " + warning))
        # Safe mode lets the safe commands through.
        self.assertEqual(a.rpc("getblockcount"), FIXTURE_HEIGHT)
        self.assertEqual(a.rpc("getinfo")["blocks"], FIXTURE_HEIGHT)
        self.assertIsInstance(a.rpc("getblocktemplate"), dict)

        # Bytes that are not exactly one notice, and a notice older than the one held.
        second = notice(2, 100)
        self.assertEqual(self.error_of(b, "submitlighthouse", second.hex() + "00"),
                         (-22, "Notice decode failed: trailing data"))
        code, message = self.error_of(b, "submitlighthouse", second.hex()[:-1])
        self.assertEqual(code, -8)
        self.assertIn("hexnotice", message)
        self.assertEqual(b.rpc("submitlighthouse", second.hex()), {"accepted": True})
        self.assertEqual(b.rpc("submitlighthouse", first.hex()),
                         {"accepted": False, "reason": "already have notice #2 (this one is #1)"})

        # The second notice's deadline is behind A's tip: no mining work from A, but blocks are still taken.
        self.assertTrue(wait_until(lambda: a.rpc("getlighthouse")["notice"]["sequence"] == 2, 30))
        status = a.rpc("getlighthouse")
        self.assertEqual((status["past_deadline"], status["mining_allowed"]), (True, False))
        gate = ("Kelbrin Lighthouse: this node is out of date (version 5020100, version 5020200 or newer required "
                "since block 100) and has stopped giving out mining work. Please upgrade. %s (Operators can override "
                "with -lighthousefuse=1.)" % MESSAGE)
        self.assertEqual(self.error_of(a, "getblocktemplate"), (-1, gate))
        self.assertEqual(self.error_of(a, "createauxblock", fixture_key()["address"]), (-1, gate))
        self.assertEqual(self.error_of(a, "generate", 1), (-1, gate))
        self.assertEqual(a.rpc("submitblock", fixture_blocks()[FIXTURE_HEIGHT].hex()), "duplicate")
        self.assertTrue(a.rpc("getnetworkinfo")["warnings"].startswith("Kelbrin Lighthouse: UPGRADE REQUIRED - "))

        out_of_date = ("Kelbrin Lighthouse: this node (version 5020100) is out of date - version 5020200 or newer is "
                       "required. Kelbrin says: %s Mining work stops at block %d.")
        stopped = ("Kelbrin Lighthouse: block 100 reached - this out-of-date node has stopped giving out mining work. "
                   "Please upgrade. Kelbrin says: " + SANITISED)
        expected = [out_of_date % (SANITISED, 1000), out_of_date % (SANITISED, 100), stopped]
        self.assertTrue(wait_until(lambda: len(lines_of(notified)) >= 3, 30), lines_of(notified))
        # Each command runs on a thread of its own, so the lines may land in any order.
        self.assertEqual(sorted(lines_of(notified)), sorted(expected))

        # With the fuse A mines on; B ignores the new block's announcement from out-of-date A and keeps its tip.
        a.stop()
        a.start(["-lighthousefuse=1"])
        self.assertIn("Kelbrin Lighthouse: loaded notice #2 (minimum version 5020200, deadline block 100)\n", a.log())
        self.assertIn("Kelbrin Lighthouse: on (this node reports version 5020100, fuse set)\n", a.log())
        self.assertEqual(a.rpc("getlighthouse")["tip_height"], -1)
        self.assertTrue(wait_until(lambda: b.peers() == [], 30))
        self.connect(b, a)
        a_on_b = b.peer()["id"]
        blocks = fixture_blocks()
        block = node_relay.next_block(blocks[-1], node_relay.new_coinbase(FIXTURE_HEIGHT + 1,
                                                                          coinbase(blocks[-1])[1]))
        self.assertIsNone(a.rpc("submitblock", block.hex()))
        status = a.rpc("getlighthouse")
        self.assertEqual([status[k] for k in ("tip_height", "past_deadline", "fuse", "mining_allowed")],
                         [FIXTURE_HEIGHT + 1, True, True, True])
        self.assertIsInstance(a.rpc("getblocktemplate"), dict)
        ignored = ["Kelbrin Lighthouse: ignoring %s from out-of-date peer=%d (/QVXO:5.2.1/)\n" % (command, a_on_b)
                   for command in ("headers", "block")]
        self.assertTrue(wait_until(lambda: any(line in b.log() for line in ignored), 60), b.log())
        self.assertEqual(b.rpc("getinfo")["blocks"], FIXTURE_HEIGHT)
        self.assertEqual(b.peer()["banscore"], 0)

        # After the restart the one-time warnings came again with the first connected block.
        fuse = ("Kelbrin Lighthouse: block 100 reached - this node is out of date, but -lighthousefuse is set so it "
                "keeps giving out mining work.")
        self.assertTrue(wait_until(lambda: len(lines_of(notified)) >= 5, 30), lines_of(notified))
        self.assertEqual(sorted(lines_of(notified)), sorted(expected + [out_of_date % (SANITISED, 100), fuse]))

        # B restarts with the saved notice and hands it to a new peer at its "verack".
        b.stop()
        b.start()
        self.assertIn("Kelbrin Lighthouse: loaded notice #2 (minimum version 5020200, deadline block 100)\n", b.log())
        peer = RawPeer(b.port, NETWORK_MAGIC["regtest"])
        self.addCleanup(peer.close)
        frames = handshake(peer)
        if "lhnotice" not in [f.command for f in frames]:
            frames += read_until(peer, "lhnotice")
        self.assertEqual([f.payload for f in frames if f.command == "lhnotice"], [second])
        peer.close()

        # A truncated file is logged and left as it is; the node starts without a notice.
        b.stop()
        path = os.path.join(b.chaindir, "lighthouse.dat")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), second)
        with open(path, "wb") as f:
            f.write(second[:20])
        b.start()
        self.assertIn("Kelbrin Lighthouse: could not read saved notice: ", b.log())
        self.assertFalse(b.rpc("getlighthouse")["have_notice"])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), second[:20])


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    node_relay.CHAINFIXTURE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
