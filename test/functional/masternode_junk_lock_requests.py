#!/usr/bin/env python3
"""Junk lock requests ("sx") across zorvane-testnet-node processes: on a network of two enabled masternodes and
two wallet nodes, 150 unsigned requests of about 600 kB, each spending one old fixture coin that none of the
wallet nodes owns, sent by a raw peer to one wallet node. The request check reads no signature, but the pool
refuses each of them for its size: none reaches another node, and none of them costs another node 50 MB of
memory. Two payments sent after them by the same peer, each relayed once the one before it has reached every
node, show that anything the target passed on has been handled everywhere."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import hash160, key_hash_script
from test_framework.fixture_blocks import fixture_key
from test_framework.frames import NETWORK_MAGIC, encode_frame
from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer, wait_for
from test_framework.masternode_peers import serialized_transaction
from test_framework.messages import var_bytes
from test_framework.p2p_peer import handled
from test_framework.util import resident_bytes

REQUESTS = 150
REQUEST_SCRIPT_BYTES = 600 * 1000
RSS_LIMIT = 50 * 1024 * 1024
COIN = 100000000
FEE = 100000
REQUEST_LINE = "CSwiftLock::ProcessTxLockRequest -- accepted, txid=%s"


def wire_hash(hex_text):
    return bytes.fromhex(hex_text)[::-1]


def unspent_fixture_coins(node, count):
    """`count` unspent fixture coinbases, oldest first: (txid, value in pilts)."""
    coins = []
    for height in range(1, 100):
        txid = node.rpc("getblock", node.rpc("getblockhash", height))["tx"][0]
        out = node.rpc("gettxout", txid, 0)
        if out is not None:
            coins.append((txid, round(out["value"] * COIN)))
        if len(coins) == count:
            return coins
    raise AssertionError("fewer than %d unspent fixture coinbases" % count)


def junk_request(coin, i):
    """An unsigned request spending the coin: its input script is REQUEST_SCRIPT_BYTES of junk, and its one
    output (to a key nobody holds) differs in value from request to request."""
    txid, value = coin
    tx_in = (wire_hash(txid) + struct.pack("<I", 0) + var_bytes(b"\x51" * REQUEST_SCRIPT_BYTES)
             + struct.pack("<I", 0xFFFFFFFF))
    return serialized_transaction([tx_in], [(value - FEE - i, key_hash_script(hash160(os.urandom(33))))])


class JunkLockRequestsTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 2}

    def payment(self, coin):
        """The coin paid back to the fixture key, signed: its txid and bytes."""
        signer = self.network.controller
        txid, value = coin
        key = fixture_key()
        raw = signer.rpc("createrawtransaction", [{"txid": txid, "vout": 0}],
                         {key["address"]: round((value - FEE) / COIN, 8)})
        signed = signer.rpc("signrawtransaction", raw, None, [key["wif"]])
        self.assertTrue(signed["complete"], signed)
        return signer.rpc("decoderawtransaction", signed["hex"])["txid"], bytes.fromhex(signed["hex"])

    def test_junk_requests_reach_no_other_node(self):
        network = self.network
        target = network.wallets[0]
        others = [node for node in network.running() if node is not target]
        junk_coin, *payment_coins = unspent_fixture_coins(target, 3)
        requests = [junk_request(junk_coin, i) for i in range(REQUESTS)]
        txids = [target.rpc("decoderawtransaction", request.hex())["txid"] for request in requests]
        payments = [self.payment(coin) for coin in payment_coins]
        magic = NETWORK_MAGIC["regtest"]
        frames = b"".join(encode_frame(magic, "sx", request) for request in requests)

        peer = raw_peer(self, target)
        rss_before = {node.port: resident_bytes(node.process.pid) for node in network.running()}
        peer.send_raw(frames)
        handled(peer)
        wait_for(lambda: all(REQUEST_LINE % txid in target.log() for txid in txids),
                 "the %d requests taken as candidates on the target" % REQUESTS, timeout=180)
        for txid, payment in payments:
            peer.send_frame("tx", payment)
            for node in others:
                wait_for(lambda node=node: txid in node.rpc("getrawmempool"),
                         "the payment %s on the node on port %s" % (txid, node.port), timeout=120)

        growth = {port: resident_bytes(node.process.pid) - rss_before[port]
                  for port, node in ((node.port, node) for node in network.running())}
        sys.stderr.write("RSS growth after %d requests of %d kB: target +%d kB, others %s\n"
                         % (REQUESTS, len(requests[0]) // 1000, growth[target.port] // 1024,
                            ", ".join("+%d kB" % (growth[node.port] // 1024) for node in others)))
        for node in others:
            reached = [txid for txid in txids if txid in node.log()]
            self.assertEqual(reached, [], "requests that reached the node on port %s" % node.port)
            self.assertLess(growth[node.port], RSS_LIMIT, "RSS growth of the node on port %s" % node.port)
        for txid in txids:
            self.assertNotIn(txid, target.rpc("getrawmempool"))


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
