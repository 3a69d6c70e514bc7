#!/usr/bin/env python3
"""A wallet whose files are damaged while the node is down. A database log whose head was overwritten after
a kill costs no address or coin: the node comes up with the wallet it had, and again at the next start. A
wallet file that a salvage kept aside while the wallet itself is missing stops the start with its name, and
no new wallet takes the place. A wallet file cut to half is salvaged, the start says that it was damaged, how
many records the salvaged file holds, that keys may be missing and where the damaged file is kept, and that
file is the wallet from then on; no later start says that all its keys were read. A start too early after a
full volume stopped the node keeps the database log for the recovery of the start that has room."""

import os
import re
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import READY_LINE, Daemon, RpcError
from test_framework.volumes import fill, mount_tmpfs
from test_framework.util import BLOCK_SPACING, amount, wait_until

ZORVANED = None  # set from the command line

ADDRESSES = 8
BLOCKS = 8
SALVAGED = re.compile(r"wallet\.dat was damaged and a salvaged file with (\d+) records replaced it; keys may be "
                      r"missing\. The damaged file is kept as (wallet\.\d+\.bak) in ")


class DamagedWalletFilesTest(unittest.TestCase):
    def setUp(self):
        self.node = Daemon(ZORVANED, extra_args=["-keypool=5", "-algo=sha256d", "-listenonion=0"], wallet=True)
        self.addCleanup(self.node.cleanup)
        self.clock = int(time.time()) - 100 * BLOCK_SPACING

    def mine(self, count):
        for _ in range(count):
            self.clock += BLOCK_SPACING
            self.node.rpc("setmocktime", self.clock)
            self.node.rpc("generate", 1, timeout=120)

    def wallet_state(self):
        """The wallet's addresses that the node calls its own, and its balance."""
        node = self.node
        addresses = {a for group in node.rpc("listaddressgroupings") for a, *_ in group}
        addresses |= set(node.rpc("getaddressesbyaccount", ""))
        return {a for a in addresses if node.rpc("validateaddress", a)["ismine"]}, amount(node.rpc("getbalance"))

    def assert_wallet_is(self, addresses, balance):
        mine, now = self.wallet_state()
        self.assertLessEqual(addresses, mine)
        self.assertEqual(now, balance)

    def test_a_damaged_log_after_a_kill_costs_no_address(self):
        node = self.node
        node.start()
        self.mine(BLOCKS)
        addresses = {node.rpc("getnewaddress") for _ in range(ADDRESSES)}
        addresses |= self.wallet_state()[0]
        balance = amount(node.rpc("getbalance"))
        self.assertGreater(balance, 0)
        node.stop(sig=signal.SIGKILL)

        log_file = os.path.join(node.chaindir, "database", "log.0000000001")
        with open(log_file, "r+b") as f:
            f.write(b"\x5a" * 64)
        node.start(timeout=60)
        self.assertNotIn("corrupt", node.log())
        self.assert_wallet_is(addresses, balance)
        self.assertEqual(node.stop(), 0, node.stderr)

        # The next start finds the same wallet: nothing new was made in its place.
        node.start(timeout=60)
        self.assert_wallet_is(addresses, balance)
        self.assertEqual(node.stop(), 0, node.stderr)

    def test_b_no_new_wallet_beside_a_wallet_a_salvage_kept(self):
        node = self.node
        node.start()
        node.rpc("getnewaddress")
        self.assertEqual(node.stop(), 0, node.stderr)
        wallet = os.path.join(node.chaindir, "wallet.dat")
        kept = os.path.join(node.chaindir, "wallet.1700000000.bak")
        os.rename(wallet, kept)

        node.start(wait=False)
        ended = lambda: node.process.poll() is not None
        self.assertTrue(wait_until(lambda: ended() or READY_LINE in node.log(), timeout=60))
        self.assertTrue(ended(), "the node started with a new wallet")
        self.assertEqual(node.wait_exit(), 1)
        self.assertIn("wallet.dat is missing, but wallet.1700000000.bak", node.stderr)
        self.assertFalse(os.path.exists(wallet))
        self.assertTrue(os.path.exists(kept))

    def test_c_a_half_cut_wallet_is_salvaged_and_said_so(self):
        node = self.node
        node.start(["-keypool=200"], timeout=120)
        self.mine(BLOCKS)
        self.assertEqual(node.stop(), 0, node.stderr)
        wallet = os.path.join(node.chaindir, "wallet.dat")
        with open(wallet, "r+b") as f:
            f.truncate(os.path.getsize(wallet) // 2)

        node.start(timeout=120)
        log = node.log()
        found = SALVAGED.search(log)
        self.assertIsNotNone(found, log)
        self.assertGreater(int(found.group(1)), 0)
        self.assertTrue(os.path.isfile(os.path.join(node.chaindir, found.group(2))))
        self.assertNotIn("salvage failed", log)
        self.assertNotIn("All keys read correctly", log)
        state = self.wallet_state()
        self.assertEqual(node.stop(), 0, node.stderr)

        # The salvaged file is the wallet: the next start takes it as it is, and does not call its keys whole.
        node.start(timeout=120)
        log = node.log()
        self.assertNotIn("corrupt", log)
        self.assertIsNone(SALVAGED.search(log))
        self.assertNotIn("All keys read correctly", log)
        self.assertEqual(self.wallet_state(), state)
        self.assertEqual(node.stop(), 0, node.stderr)


class EarlyStartAfterFullDiskTest(unittest.TestCase):
    """A node stopped by a full volume (a small tmpfs; mounting needs root, and where it cannot be mounted the
    test is skipped with the reason) and started again with only 64 KiB freed: the start stops and keeps the
    database log where it is, and once there is room the node comes up with every address it handed out."""

    def test_the_log_for_recovery_stays(self):
        mountpoint = mount_tmpfs(self, "96m")
        node = Daemon(ZORVANED, datadir=mountpoint, wallet=True, extra_args=["-keypool=5", "-listenonion=0"])
        self.addCleanup(node.cleanup)
        node.start(timeout=60)
        addresses = [node.rpc("getnewaddress") for _ in range(3)]
        filler = os.path.join(mountpoint, "filler")
        fill(filler, 4096)
        while node.process.poll() is None:
            try:
                addresses.append(node.rpc("getnewaddress"))
            except (RpcError, OSError, ValueError):
                wait_until(lambda: node.process.poll() is not None, timeout=5)
        node.wait_exit(timeout=120)
        database = os.path.join(node.chaindir, "database")
        self.assertTrue(os.path.isdir(database))
        logs = os.listdir(database)

        with open(filler, "r+b") as f:
            f.truncate(os.path.getsize(filler) - 64 * 1024)
        node.start(wait=False)
        # Whether it stops at once or later for want of room, it leaves the log where it is.
        self.assertTrue(wait_until(lambda: node.process.poll() is not None or READY_LINE in node.log(), timeout=120))
        node.stop()
        self.assertLessEqual(set(logs), set(os.listdir(database)))
        moved = [n for n in os.listdir(node.chaindir) if n.startswith("database.") or n.startswith("wallet.")]
        self.assertEqual(moved, ["wallet.dat"])

        os.remove(filler)
        node.start(timeout=120)
        for address in addresses:
            self.assertTrue(node.rpc("validateaddress", address)["ismine"], address)
        self.assertEqual(node.stop(), 0, node.stderr)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
