#!/usr/bin/env python3
"""SwiftLock on regression-test zorvaned nodes holding the regtest chain fixture, without masternodes: a
payment sent with "swiftlocktoaddress" from A's wallet travels to B as a lock request ("sx") and is served
as one to a raw peer, but never locks; "sendrawtransaction" with SwiftLock refuses a coin too young; votes
("txlvote") from raw peers (a refused one is not kept, so it is asked for when announced); and twenty
requests over one coin, of which the clean-up forgets all but the pooled one."""

import os
import re
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon, DaemonTestCase
from test_framework.fixture_blocks import fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.masternode_messages import lock_vote as vote, lock_vote_hash
from test_framework.messages import inventory, read_inventory, version_payload
from test_framework.p2p_peer import handshake, read_until
from test_framework.raw_peer import RawPeer
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import loopback, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
NODE_ARGS = ["-listenonion=0", "-debug=swiftlock"] + FIXTURE_ARGS
MSG_TXLOCK_REQUEST = 4
MSG_TXLOCK_VOTE = 5


def wire_hash(hex_text):
    """The wire form of a hash the node prints most significant byte first."""
    return bytes.fromhex(hex_text)[::-1]


def connect(node):
    peer = RawPeer(node.port, MAGIC)
    handshake(peer)
    return peer


def wait_synced(node):
    assert wait_until(lambda: node.rpc("mnsync", "status")["IsMasternodeListSynced"], timeout=60)


def fixture_coinbase(node, height):
    """The txid of the coinbase of the fixture block at `height`, spent or not."""
    return node.rpc("getblock", node.rpc("getblockhash", height))["tx"][0]


def fixture_coin(node, height):
    """The txid and value of the coinbase of the fixture block at `height`, which must still be unspent."""
    txid = fixture_coinbase(node, height)
    return txid, node.rpc("gettxout", txid, 0)["value"]


def spend(node, height, fee):
    """The fixture coinbase at `height` spent to the fixture key, less `fee` (QVX), signed with the key: its
    hex."""
    txid, value = fixture_coin(node, height)
    raw = node.rpc("createrawtransaction", [{"txid": txid, "vout": 0}],
                   {fixture_key()["address"]: round(value - fee, 8)})
    signed = node.rpc("signrawtransaction", raw, None, [fixture_key()["wif"]])
    assert signed["complete"], signed
    return signed["hex"]


class SwiftLockPaymentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.a = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        cls.b = Daemon(ZORVANED, extra_args=NODE_ARGS, wallet=True)
        try:
            cls.a.start()
            cls.b.start(["-connect=" + loopback(cls.a.port)])
            for node in (cls.a, cls.b):
                node.wait_for_blocks(FIXTURE_HEIGHT)
            assert wait_until(lambda: cls.a.rpc("getconnectioncount") == 1, timeout=60)
            cls.a.rpc("importprivkey", fixture_key()["wif"])
            for node in (cls.a, cls.b):
                wait_synced(node)
        except BaseException:
            stop_nodes([cls.a, cls.b])
            raise

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.a, cls.b])

    def wait_for_log(self, node, pattern, timeout=30):
        found = re.compile(pattern)
        self.assertTrue(wait_until(lambda: found.search(node.debug_log()), timeout), node.debug_log()[-3000:])

    def raw_peer(self, node):
        peer = connect(node)
        self.addCleanup(peer.close)
        return peer

    def test_a_swiftlock_payment_travels_as_a_lock_request(self):
        a, b = self.a, self.b
        txid = a.rpc("swiftlocktoaddress", b.rpc("getnewaddress"), 1)
        self.wait_for_log(a, r"CSwiftLock::ProcessTxLockRequest -- accepted, txid=%s" % txid)
        self.wait_for_log(b, r"TXLOCKREQUEST -- Transaction Lock Request accepted, txid=%s, peer=\d+" % txid)
        self.assertTrue(wait_until(lambda: txid in b.rpc("getrawmempool"), timeout=30))

        peer = self.raw_peer(a)
        peer.send_frame("getdata", inventory([(MSG_TXLOCK_REQUEST, wire_hash(txid))]))
        served = read_until(peer, "sx")[-1]
        self.assertEqual(served.payload.hex(), a.rpc("getrawtransaction", txid))
        # No masternode votes here: it never locks.
        self.assertIs(a.rpc("gettransaction", txid)["instantlock"], False)

    def test_a_request_over_a_young_coin_is_refused(self):
        a = self.a
        txid = fixture_coinbase(a, FIXTURE_HEIGHT - 3)  # four confirmations
        self.assertEqual(rpc_error(a, "sendrawtransaction", spend(a, FIXTURE_HEIGHT - 3, 0.001), False, True),
                         (-25, "Not a valid SwiftLock transaction, see debug.log for more info"))
        self.wait_for_log(a, r"CTxLockRequest::IsValid -- outpoint %s-0 too new: nTxAge=4, "
                             r"nConfirmationsRequired=5, txid=" % txid)

    def test_votes_from_raw_peers(self):
        a = self.a
        peer = self.raw_peer(a)
        # The wallet holds the fixture key and may have spent this coin in an earlier test: an unknown
        # voter is refused before the coin is looked up, so it need not be unspent.
        txid = fixture_coinbase(a, 20)
        voter = (os.urandom(32), 1)
        tx_hash = os.urandom(32)
        payload = vote(tx_hash, (wire_hash(txid), 0), voter)

        # An unknown voter: the node asks the peer for its announcement.
        peer.send_frame("txlvote", payload)
        asked = read_until(peer, "nxeg")[-1]
        self.assertEqual(asked.payload[:36], voter[0] + struct.pack("<I", voter[1]))
        self.wait_for_log(a, r"CTxLockVote::IsValid -- Unknown masternode %s-1" % voter[0][::-1].hex())
        # Refused, so not known: announced again, it is asked for.
        item = [(MSG_TXLOCK_VOTE, lock_vote_hash(tx_hash, (wire_hash(txid), 0), voter))]
        peer.send_frame("inv", inventory(item))
        self.assertEqual(read_inventory(read_until(peer, "getdata")[-1].payload), item)

        # A cut vote is the intake's error.
        peer.send_frame("txlvote", payload[:80])
        self.wait_for_log(a, r"ProcessMessages\(txlvote, 80 bytes\): Exception 'CDataStream::read\(\): end of data")

        # A peer of protocol 70207 is not heard at all: it is refused at the handshake.
        old = RawPeer(a.port, MAGIC)
        self.addCleanup(old.close)
        old.send_frame("version", version_payload(version=70207))
        frames = old.read_until_closed(timeout=10)
        self.assertIn("reject", [frame.command for frame in frames])


class JunkRequestsTest(DaemonTestCase):
    binary = None
    node_args = NODE_ARGS

    def test_requests_over_one_coin_that_went_nowhere_are_forgotten(self):
        node = self.start_node(height=FIXTURE_HEIGHT)
        wait_synced(node)
        requests = [spend(node, 30, 0.001 + i * 0.00001) for i in range(20)]
        peer = connect(node)
        self.addCleanup(peer.close)
        for request in requests:
            peer.send_frame("sx", bytes.fromhex(request))
        txids = [node.rpc("decoderawtransaction", request)["txid"] for request in requests]
        self.assertTrue(wait_until(lambda: node.debug_log().count("CSwiftLock::ProcessTxLockRequest -- accepted") == 20,
                                   timeout=30))
        self.assertEqual(node.rpc("getrawmempool"), [txids[0]])

        # A minute on, the next clean-up (one a minute) keeps only the pooled one.
        node.rpc("setmocktime", int(time.time()) + 61)
        mark = node.debug_log().count("CSwiftLock::CheckAndRemove -- Lock Candidates: 1,")
        self.assertTrue(wait_until(
            lambda: node.debug_log().count("CSwiftLock::CheckAndRemove -- Lock Candidates: 1,") > mark, timeout=90))
        others = [(MSG_TXLOCK_REQUEST, wire_hash(txid)) for txid in txids[1:]]
        peer.send_frame("getdata", inventory(others))
        self.assertEqual(read_inventory(read_until(peer, "notfound", timeout=30)[-1].payload), others)
        peer.send_frame("getdata", inventory([(MSG_TXLOCK_REQUEST, wire_hash(txids[0]))]))
        self.assertEqual(read_until(peer, "sx", timeout=30)[-1].payload, bytes.fromhex(requests[0]))


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    DaemonTestCase.binary = ZORVANED
    JunkRequestsTest.binary = ZORVANED
    unittest.main()
