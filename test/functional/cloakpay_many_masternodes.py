#!/usr/bin/env python3
"""Mixing on a network of real size across zorvane-testnet-node processes on loopback: twelve enabled
masternodes, three wallet nodes and the mining controller, every node connected to every other one, the clocks
following the real one. Each wallet is funded for three of the smallest denomination and started; each chooses
its queues and masternodes at random as it would on any network, and the three complete two rounds within ten
minutes."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from cloakpay_network import FUNDING, ROUND_COMPLETED_LINE
from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, wait_for

ROUNDS = 2
MIXING_TIMEOUT = 600


class ManyMasternodesMixingTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 12, "wallets": 3}

    def test_three_wallets_complete_two_rounds(self):
        network = self.network
        for wallet in network.wallets:
            network.controller.rpc("sendtoaddress", wallet.rpc("getnewaddress"), FUNDING)
        network.mine(1)
        for wallet in network.wallets:
            reply = wallet.rpc("cloakpay", "start")
            self.assertTrue(reply.startswith("Mixing "), reply)
        clock, began = network.clock, time.monotonic()
        rounds = lambda wallet: wallet.log().count(ROUND_COMPLETED_LINE)

        def completed():
            network.set_clock(clock + int(time.monotonic() - began))
            # What the wallets send the miner (splits, collaterals, mixes, charged collaterals) is mined.
            if network.controller.rpc("getrawmempool"):
                network.mine(1, spacing=0)
            return all(rounds(wallet) >= ROUNDS for wallet in network.wallets)
        state = lambda: "; ".join("port %s: %d round(s), %s" % (w.port, rounds(w), w.rpc("getpoolinfo")["status"])
                                  for w in network.wallets)
        wait_for(completed, lambda: "%d mixing rounds on every wallet (%s)" % (ROUNDS, state()),
                 timeout=MIXING_TIMEOUT, interval=1)
        for wallet in network.wallets:
            self.assertEqual(wallet.rpc("cloakpay", "stop"), "Mixing was stopped")
            anonymized = sum(c["amount"] for c in wallet.rpc("listunspent", 0) if c["cp_rounds"] >= ROUNDS)
            self.assertGreater(anonymized, 0, "port %s" % wallet.port)


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
