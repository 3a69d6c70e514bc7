#!/usr/bin/env python3
"""What zorvaned refuses once it gets to the network, the block database and the masternode layer: each
refusal shows its reason and ends the node with status 1, in order, after what start-up had done by
then."""

import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon

ZORVANED = None  # set from the command line

# A regtest private key (the chain fixture's coinbase key): test data only.
REGTEST_KEY = "cRD3WeZmbGdEZDsEyeCR6G6PBusDLZL6jRBZsTAAqmKDp86AE2G3"
TXINDEX = ("Error: Enabling Masternode support requires turning on transaction indexing.Please add txindex=1 to your "
           "configuration and start with -reindex\n")


class StartupRefusalTest(unittest.TestCase):
    def refused(self, node, args):
        """Starts node with args and waits for its end: its standard error (the status must be 1)."""
        node.start(args, wait=False)
        self.assertEqual(node.wait_exit(timeout=60), 1, node.stderr)
        log = node.log()
        self.assertNotIn("Done loading", log)
        self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])
        return node.stderr

    def test_refused_options_with_their_messages(self):
        cases = [
            (["-uacomment=a!"], "Error: User Agent comment (a!) contains unsafe characters.\n"),
            (["-onlynet=foo"], "Error: Unknown network specified in -onlynet: 'foo'\n"),
            (["-proxy=localhost"], "Error: Invalid -proxy address: 'localhost'\n"),
            (["-whitebind=1.2.3.4"], "Error: Need to specify a port with -whitebind: '1.2.3.4'\n"),
            (["-masternode"],
             "Error: You must specify a masternodeprivkey in the configuration. Please see documentation for help.\n"),
            (["-masternode", "-masternodeprivkey=not-a-key"], "Error: Invalid masternodeprivkey. Please see documenation.\n"),
            (["-masternode", "-masternodeprivkey=" + REGTEST_KEY, "-litemode"],
             "Error: You can not start a masternode in litemode\n"),
            (["-txindex=0"], TXINDEX),
            (["-txindex=0", "-prune=945"], TXINDEX),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                node = Daemon(ZORVANED)
                try:
                    self.assertIn(message, self.refused(node, args))
                    self.assertNotIn(REGTEST_KEY, node.debug_log())
                finally:
                    node.cleanup()

    def test_without_the_transaction_index_the_node_stops_after_loading_its_database_and_wallet(self):
        node = Daemon(ZORVANED)
        try:
            self.assertEqual(self.refused(node, ["-txindex=0"]), TXINDEX)
            log = node.log()
            for earlier in ("init message: Verifying blocks...\n", "Wallet disabled!\n"):
                self.assertLess(log.index(earlier), log.index(TXINDEX), earlier)
        finally:
            node.cleanup()

    def test_a_port_another_node_holds(self):
        first = Daemon(ZORVANED)
        second = Daemon(ZORVANED)
        try:
            first.start()
            errors = self.refused(second, ["-port=%d" % first.port])
            self.assertIn("Error: Unable to bind to 0.0.0.0:%d on this computer. Zorvane Core is probably already "
                          "running.\n" % first.port, errors)
            self.assertTrue(errors.endswith("Error: Failed to listen on any port. Use -listen=0 if you want this.\n"),
                            errors)
            self.assertEqual(first.stop(), 0)
        finally:
            second.cleanup()
            first.cleanup()

    def test_the_block_index_of_another_network(self):
        regtest = Daemon(ZORVANED)
        testnet = Daemon(ZORVANED, chain="test", datadir=regtest.datadir)
        try:
            regtest.start()
            self.assertEqual(regtest.stop(), 0)
            os.makedirs(testnet.chaindir)
            for name in ("blocks", "chainstate"):
                shutil.copytree(os.path.join(regtest.chaindir, name), os.path.join(testnet.chaindir, name))
            self.assertEqual(self.refused(testnet, []),
                             "Error: Incorrect or no genesis block found. Wrong datadir for network?\n")
        finally:
            testnet.cleanup()
            regtest.cleanup()


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
