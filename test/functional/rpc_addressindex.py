#!/usr/bin/env python3
"""The address and spent index commands on a zorvaned node with -addressindex -spentindex holding the
regtest chain fixture, whose coinbases all pay one address: its history, balance and unspent outputs; a
spend from that address, first in the pool and then in a block the test mines (whose coinbase pays a
second, script-hash address); the same commands on a connected node without the indexes; and a longer
branch that takes the spend's block away again. Arguments: zorvaned, then zorvane-chainfixture, which finds
the blocks' nonces."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import address_script, script_hash_address
from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon
from test_framework.fixture_blocks import MERGED_MINING_BIT, coinbase, fixture_blocks, fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.message_signing import key_from_secret_hex
from test_framework.mining import TemplateMiner, block_from_template, block_hash, txid
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.signing import spend_key_hash_outputs
from test_framework.test_node import FIXTURE_TIP_TIME
from test_framework.util import loopback, wait_until

ZORVANED = None  # set from the command line
CHAIN_TOOL = None

NODE_ARGS = ["-listenonion=0", "-algo=sha256d"] + FIXTURE_ARGS
INDEX_ARGS = ["-addressindex", "-spentindex"]
SECOND_ADDRESS = script_hash_address(b"\x51")
TO_SECOND = 50000000
FEE = 100000
SUBSIDY = 100000000
NO_INFORMATION = (-5, "No information available for address")
DELTA_KEYS = ["nimbs", "txid", "index", "blockindex", "height", "address"]
UTXO_KEYS = ["address", "txid", "outputIndex", "script", "nimbs", "height"]
MEMPOOL_KEYS = ["address", "txid", "index", "nimbs", "timestamp"]


class AddressIndexTest(unittest.TestCase):
    """The steps build on each other: the fixture alone, the spend in the pool, the spend mined."""

    @classmethod
    def setUpClass(cls):
        cls.address = fixture_key()["address"]
        cls.script = address_script(cls.address)
        cls.indexed = Daemon(ZORVANED, extra_args=NODE_ARGS + INDEX_ARGS)
        cls.plain = Daemon(ZORVANED, extra_args=NODE_ARGS)
        try:
            cls.indexed.start()
            cls.indexed.wait_for_blocks(FIXTURE_HEIGHT)
            cls.plain.start(["-connect=" + loopback(cls.indexed.port)])
            cls.plain.wait_for_blocks(FIXTURE_HEIGHT)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        stop_nodes((cls.indexed, cls.plain))

    def rpc(self, method, *params):
        return self.indexed.rpc(method, *params)

    def of(self, *addresses):
        return {"addresses": list(addresses)}

    def test_the_history_in_the_pool_and_in_a_block(self):
        self.check_the_fixture()
        raw = self.check_a_spend_in_the_pool()
        self.check_the_spend_mined(raw)
        self.check_a_node_without_the_indexes()
        self.check_a_reorganisation_takes_the_spend_back(raw)

    def check_the_fixture(self):
        utxos = self.rpc("getaddressutxos", self.address)
        self.assertEqual(len(utxos), FIXTURE_HEIGHT)
        self.assertEqual([u["height"] for u in utxos], list(range(1, FIXTURE_HEIGHT + 1)))
        self.assertEqual(list(utxos[0]), UTXO_KEYS)
        # Every coinbase's first output, as the block file holds it.
        for height, block in enumerate(fixture_blocks()[1:], start=1):
            utxo = utxos[height - 1]
            self.assertEqual((utxo["address"], utxo["outputIndex"], utxo["script"]),
                             (self.address, 0, self.script.hex()))
            if not struct.unpack_from("<i", block)[0] & MERGED_MINING_BIT:
                cb_txid, outputs = coinbase(block)
                self.assertEqual((utxo["txid"], utxo["nimbs"]), (cb_txid, outputs[0][0]), height)
        self.coinbases = [u["txid"] for u in utxos]
        self.first_value = utxos[0]["nimbs"]
        self.total = sum(u["nimbs"] for u in utxos)

        self.assertEqual(self.rpc("getaddressbalance", self.address), {"balance": self.total, "received": self.total})
        # The same address twice is read twice.
        self.assertEqual(self.rpc("getaddressbalance", self.of(self.address, self.address)),
                         {"balance": 2 * self.total, "received": 2 * self.total})
        self.assertEqual(self.rpc("getaddresstxids", self.address), self.coinbases)
        self.assertEqual(self.rpc("getaddresstxids", self.of(self.address, self.address)), self.coinbases)
        for method in ("getaddressbalance", "getaddresstxids", "getaddressutxos", "getaddressmempool"):
            with self.subTest(method=method):
                self.assertEqual(self.rpc(method, self.of(self.address)), self.rpc(method, self.address))

        # Height ranges, both ends included; only both bounds together make a range.
        for bounds, heights in [({"start": 10, "end": 12}, range(10, 13)), ({"start": 10}, range(1, 151)),
                                ({"start": 10, "end": 5}, []), ({"start": 7, "end": 7}, [7]),
                                ({"start": 0, "end": 5}, range(1, 151))]:
            with self.subTest(bounds=bounds):
                self.assertEqual(self.rpc("getaddresstxids", dict(self.of(self.address), **bounds)),
                                 [self.coinbases[h - 1] for h in heights])
        deltas = self.rpc("getaddressdeltas", dict(self.of(self.address), start=2, end=3))
        self.assertEqual(deltas, [{"nimbs": utxos[h - 1]["nimbs"], "txid": self.coinbases[h - 1], "index": 0,
                                   "blockindex": 0, "height": h, "address": self.address} for h in (2, 3)])
        self.assertEqual(list(deltas[0]), DELTA_KEYS)
        self.assertEqual(len(self.rpc("getaddressdeltas", self.of(self.address, self.address))), 2 * FIXTURE_HEIGHT)
        self.assertEqual(rpc_error(self.indexed, "getaddressdeltas", dict(self.of(self.address), start=10, end=5)),
                         (-5, "End value is expected to be greater than start"))
        self.assertEqual(self.rpc("getaddressmempool", self.address), [])

        for params, error in [
            (self.address[:-1], (-5, "Invalid address")),
            (5, (-5, "Invalid address")),
            ({"addresses": self.address}, (-5, "Addresses is expected to be an array")),
            ({}, (-5, "Addresses is expected to be an array")),
        ]:
            with self.subTest(params=params):
                self.assertEqual(rpc_error(self.indexed, "getaddressbalance", params), error)
        self.assertEqual(rpc_error(self.indexed, "getaddressdeltas", self.address)[0], -1)  # the object form only
        self.assertEqual(rpc_error(self.indexed, "getspentinfo", {"txid": self.coinbases[0], "index": 0}),
                         (-5, "Unable to get spent info"))
        self.assertEqual(rpc_error(self.indexed, "getspentinfo", {"txid": self.coinbases[0]}),
                         (-5, "Invalid txid or index"))
        self.assertEqual(rpc_error(self.indexed, "getspentinfo", {"txid": "zz", "index": 0})[0], -8)

    def check_a_spend_in_the_pool(self):
        """Spends the first coinbase: part to the second address, the rest back to the fixture address. The
        spend's bytes."""
        change = self.first_value - TO_SECOND - FEE
        raw = spend_key_hash_outputs(key_from_secret_hex(fixture_key()["secret"]),
                                     [(self.coinbases[0], 0, self.script)],
                                     [(TO_SECOND, address_script(SECOND_ADDRESS)), (change, self.script)])
        spend = txid(raw)
        peer = RawPeer(self.indexed.port, NETWORK_MAGIC["regtest"])
        try:
            handshake(peer)
            peer.send_frame("tx", raw)
            self.assertTrue(wait_until(lambda: len(self.rpc("getaddressmempool", self.address)) == 2, timeout=60),
                            self.indexed.log()[-3000:])
        finally:
            peer.sock.close()

        pool = self.rpc("getaddressmempool", self.address)
        by_index = {(e["index"], e["nimbs"]): e for e in pool}
        spending, receiving = by_index[(0, -self.first_value)], by_index[(1, change)]
        self.assertEqual(list(spending), MEMPOOL_KEYS + ["prevtxid", "prevout"])
        self.assertEqual((spending["txid"], spending["prevtxid"], spending["prevout"]), (spend, self.coinbases[0], 0))
        self.assertEqual(list(receiving), MEMPOOL_KEYS)
        self.assertEqual(receiving["txid"], spend)
        second = self.rpc("getaddressmempool", SECOND_ADDRESS)
        self.assertEqual([(e["address"], e["txid"], e["index"], e["nimbs"]) for e in second],
                         [(SECOND_ADDRESS, spend, 0, TO_SECOND)])
        self.assertEqual(len(self.rpc("getaddressmempool", self.of(self.address, SECOND_ADDRESS))), 3)
        self.assertEqual(self.rpc("getspentinfo", {"txid": self.coinbases[0], "index": 0}),
                         {"txid": spend, "index": 0, "height": -1})
        # The database indexes do not hold it yet.
        self.assertEqual(self.rpc("getaddressbalance", self.address)["balance"], self.total)
        self.assertEqual(self.rpc("getaddressbalance", SECOND_ADDRESS), {"balance": 0, "received": 0})
        return raw

    def check_the_spend_mined(self, raw):
        spend = txid(raw)
        miner = TemplateMiner(CHAIN_TOOL)
        template = self.rpc("getblocktemplate")
        self.assertEqual([t["hash"] for t in template["transactions"]], [spend])
        self.assertEqual(template["coinbasevalue"], SUBSIDY + FEE)
        mined = miner.next_block(self.indexed, script=address_script(SECOND_ADDRESS), clocks=[self.plain])
        self.assertIsNone(self.rpc("submitblock", mined.hex()))
        height = FIXTURE_HEIGHT + 1
        self.indexed.wait_for_blocks(height)
        # The block: header, a count of 2, the coinbase, the spend.
        cb_txid = txid(mined[81:len(mined) - len(raw)])
        change = self.first_value - TO_SECOND - FEE

        self.assertEqual(self.rpc("getspentinfo", {"txid": self.coinbases[0], "index": 0}),
                         {"txid": spend, "index": 0, "height": height})
        self.assertEqual(self.rpc("getaddressmempool", self.address), [])
        self.assertEqual(self.rpc("getaddressbalance", self.address),
                         {"balance": self.total - self.first_value + change, "received": self.total + change})
        self.assertEqual(self.rpc("getaddressbalance", SECOND_ADDRESS),
                         {"balance": TO_SECOND + template["coinbasevalue"],
                          "received": TO_SECOND + template["coinbasevalue"]})
        # Listed once although it both spends from the address and pays it.
        self.assertEqual(self.rpc("getaddresstxids", self.address), self.coinbases + [spend])
        self.assertEqual(self.rpc("getaddresstxids", SECOND_ADDRESS), [cb_txid, spend])
        # With two addresses: one set in the order of height, then of the txid's text.
        both = self.rpc("getaddresstxids", dict(self.of(self.address, SECOND_ADDRESS), start=height - 1, end=height))
        self.assertEqual(both, [self.coinbases[-1]] + sorted([spend, cb_txid]))
        self.assertEqual(self.rpc("getaddressdeltas", dict(self.of(self.address), start=height, end=height)),
                         [{"nimbs": -self.first_value, "txid": spend, "index": 0, "blockindex": 1, "height": height,
                           "address": self.address},
                          {"nimbs": change, "txid": spend, "index": 1, "blockindex": 1, "height": height,
                           "address": self.address}])

        utxos = self.rpc("getaddressutxos", self.address)
        self.assertEqual(len(utxos), FIXTURE_HEIGHT)
        self.assertNotIn(self.coinbases[0], [u["txid"] for u in utxos])
        self.assertEqual(utxos[-1], {"address": self.address, "txid": spend, "outputIndex": 1,
                                     "script": self.script.hex(), "nimbs": change, "height": height})
        second = self.rpc("getaddressutxos", SECOND_ADDRESS)
        self.assertEqual(sorted((u["txid"], u["outputIndex"], u["nimbs"]) for u in second),
                         sorted([(spend, 0, TO_SECOND), (cb_txid, 0, template["coinbasevalue"])]))

    def check_a_reorganisation_takes_the_spend_back(self, raw):
        """A longer branch from the fixture's tip without the spend: the block with it is disconnected, the
        spend returns to the pool, and the indexes are as before it was mined."""
        spend = txid(raw)
        template = self.rpc("getblocktemplate")
        branch, parent = [], block_hash(fixture_blocks()[FIXTURE_HEIGHT][:80])
        for n in (1, 2):
            block = block_from_template(dict(template, previousblockhash=parent, height=FIXTURE_HEIGHT + n,
                                             coinbasevalue=SUBSIDY, transactions=[]),
                                        CHAIN_TOOL, extra=b"branch", time=FIXTURE_TIP_TIME + 160 * n)
            branch.append(block)
            parent = block_hash(block)
        # The first block only ties with the tip; the second makes its branch the longer one.
        self.assertEqual(self.rpc("submitblock", branch[0].hex()), "inconclusive")
        self.assertIsNone(self.rpc("submitblock", branch[1].hex()))
        self.assertEqual(self.rpc("getblocktemplate")["previousblockhash"], parent)
        self.plain.wait_for_blocks(FIXTURE_HEIGHT + 2)

        self.assertTrue(wait_until(lambda: len(self.rpc("getaddressmempool", self.address)) == 2, timeout=60))
        self.assertEqual(self.rpc("getspentinfo", {"txid": self.coinbases[0], "index": 0}),
                         {"txid": spend, "index": 0, "height": -1})
        self.assertEqual(self.rpc("getaddressbalance", self.address), {"balance": self.total, "received": self.total})
        self.assertEqual(self.rpc("getaddresstxids", self.address), self.coinbases)
        self.assertEqual(self.rpc("getaddressdeltas", dict(self.of(self.address), start=151, end=152)), [])
        self.assertEqual([u["txid"] for u in self.rpc("getaddressutxos", self.address)], self.coinbases)
        self.assertEqual(self.rpc("getaddressbalance", SECOND_ADDRESS), {"balance": 0, "received": 0})
        self.assertEqual(self.rpc("getaddressutxos", SECOND_ADDRESS), [])
        self.assertEqual([e["txid"] for e in self.rpc("getaddressmempool", SECOND_ADDRESS)], [spend])

    def check_a_node_without_the_indexes(self):
        self.plain.wait_for_blocks(FIXTURE_HEIGHT + 1)
        for method, params in [("getaddressbalance", self.address), ("getaddresstxids", self.address),
                               ("getaddressutxos", self.address), ("getaddressdeltas", self.of(self.address))]:
            with self.subTest(method=method):
                self.assertEqual(rpc_error(self.plain, method, params), NO_INFORMATION)
        self.assertEqual(self.plain.rpc("getaddressmempool", self.address), [])
        self.assertEqual(rpc_error(self.plain, "getspentinfo", {"txid": self.coinbases[0], "index": 0}),
                         (-5, "Unable to get spent info"))


if __name__ == "__main__":
    CHAIN_TOOL = os.path.abspath(sys.argv.pop(2))
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
