#!/usr/bin/env python3
"""The admission of wallets to a mixing session, seen from raw peers of one enabled masternode across
zorvane-testnet-node processes. A hostile peer sends "nxa" three times with one collateral that spends a coin of
the miner's wallet under a key of its own: none of the copies takes a place, and an honest wallet's request is
accepted. Every place is a participant of its own: the honest collateral from another peer, another collateral
of its coin, and a second collateral from the admitted peer are refused; a distinct wallet joins."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import key_hash_script
from test_framework.ecdsa import Key
from test_framework.fixture_blocks import fixture_key
from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, key_from_wif, \
    raw_peer, wait_for
from test_framework.p2p_peer import read_until
from test_framework.signing import spend_key_hash_outputs

DENOMINATION_BITS = 4  # 0.100001
COLLATERAL_FEE = 100000
PILTS_PER_COIN = 100000000
COINBASE_MATURITY = 100
STATUS_REJECTED = 0
STATUS_ACCEPTED = 1
MSG_ALREADY_HAVE_INPUT = 0
MSG_INVALID_COLLATERAL = 5
MSG_NO_ERROR = 19
ADMITTED_LINE = "NXACCEPT -- is compatible, please submit!"


def collateral(key, coin, fee=COLLATERAL_FEE):
    """A collateral spending `coin` (txid, index, script, value in pilts) to a fresh key-hash output, signed by
    `key` whether the coin pays it or not."""
    txid, index, script, value = coin
    return spend_key_hash_outputs(key, [(txid, index, script)], [(value - fee, key_hash_script(os.urandom(20)))])


class ForgedCollateralTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 1, "wallets": 0}

    def test_copies_of_a_forged_collateral_take_no_place(self):
        masternode = self.network.masternodes[0].node
        owner = key_from_wif(fixture_key()["wif"])
        forged_coin, honest_coin, second_coin = self.mature_fixture_coins(3)

        attacker = raw_peer(self, masternode)
        forged = collateral(Key(), forged_coin)
        answers = [self.ask(attacker, forged) for _ in range(3)]
        honest = raw_peer(self, masternode)
        honest_collateral = collateral(owner, honest_coin)
        self.assertEqual(self.ask(honest, honest_collateral), (STATUS_ACCEPTED, MSG_NO_ERROR),
                         "the honest request after three copies of the forged collateral")
        self.assertEqual(answers, [(STATUS_REJECTED, MSG_INVALID_COLLATERAL)] * 3)
        self.assertEqual(masternode.log().count(ADMITTED_LINE), 1)
        self.assertEqual(masternode.rpc("getpoolinfo")["state"], "QUEUE")

        other = raw_peer(self, masternode)
        second_collateral = collateral(owner, second_coin)
        refused = [
            ("the admitted collateral again", other, honest_collateral),
            ("another collateral of the admitted coin", other, collateral(owner, honest_coin, 2 * COLLATERAL_FEE)),
            ("a second collateral from the admitted peer", honest, second_collateral),
        ]
        for what, peer, tx in refused:
            self.assertEqual(self.ask(peer, tx), (STATUS_REJECTED, MSG_ALREADY_HAVE_INPUT), what)
        self.assertEqual(self.ask(other, second_collateral), (STATUS_ACCEPTED, MSG_NO_ERROR), "a distinct wallet")
        self.assertEqual(masternode.log().count(ADMITTED_LINE), 2)
        self.assertIn("vecSessionCollaterals.size(): 2", masternode.log())
        self.assertEqual(masternode.rpc("getpoolinfo")["state"], "QUEUE")

    def ask(self, peer, tx):
        """Sends "nxa" for the test's denomination with the collateral; the status and message of the answer."""
        peer.send_frame("nxa", struct.pack("<i", DENOMINATION_BITS) + tx)
        payload = read_until(peer, "nxsu", timeout=30)[-1].payload
        self.assertEqual(len(payload), 20, payload)
        return struct.unpack("<iiiii", payload)[3:]

    def mature_fixture_coins(self, count):
        """`count` mature unspent coinbase outputs of the fixture key that the miner's wallet holds, each as
        (txid, index, script, value in pilts)."""
        address = fixture_key()["address"]
        coins = []
        wait_for(lambda: len(self.fixture_coins(address)) >= count, "%d mature fixture coins" % count)
        for c in self.fixture_coins(address)[:count]:
            coins.append((c["txid"], c["vout"], bytes.fromhex(c["scriptPubKey"]), round(c["amount"] * PILTS_PER_COIN)))
        return coins

    def fixture_coins(self, address):
        return [c for c in self.network.controller.rpc("listunspent", COINBASE_MATURITY + 1)
                if c.get("address") == address]


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
