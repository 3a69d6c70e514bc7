#!/usr/bin/env python3
"""A wallet whose files are damaged while the node is down. A database log whose head was overwritten after
a kill costs no address or coin: the node comes up with the wallet it had, and again at the next start. A
wallet file that a salvage kept aside while the wallet itself is missing stops the start with its name, and
no new wallet takes the place. A wallet file cut to half is salvaged, the start says that it was damaged, how
many records the salvaged file holds, that keys may be missing and where the damaged file is kept, and that
file is the wallet from then on; no later start says that all its keys were read. A salvage whose writes fail
says which write failed and leaves the file as it was. A salvaged wallet whose key
pool names keys the salvage lost dumps every key it holds and hands out new addresses. A page whose type names
another access method never crashes a start, nor does damage that the database library's own verifier fails on
(an item's length, a metadata page's partitions), under a cap on the node's memory; a damaged file's backup
pushes no sound backup out. A start too early after a full volume stopped the node keeps the database log for
the recovery of the start that has room. A start on which the library's check cannot run at all (no /proc)
stops without calling the file corrupt and leaves it byte for byte."""

import os
import re
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import READY_LINE, Daemon, RpcError
from test_framework.faults import WRITES, Fault
from test_framework.volumes import fill, mount_tmpfs
from test_framework.util import BLOCK_SPACING, amount, wait_until
from test_framework.wallet_secrets import dumped_addresses, dumped_secrets, files_holding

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

    def test_c_a_salvage_whose_writes_fail_names_the_write(self):
        node = self.node
        node.start(["-keypool=200"], timeout=120)
        self.assertEqual(node.stop(), 0, node.stderr)
        wallet = os.path.join(node.chaindir, "wallet.dat")
        with open(wallet, "r+b") as f:
            f.truncate(os.path.getsize(wallet) // 2)
        with open(wallet, "rb") as f:
            damaged = f.read()

        # Every write of the salvage's copies meets a full volume, whatever room the node's own check saw.
        for args in ([], ["-salvagewallet"]):
            with self.subTest(args=args):
                fault = Fault(["*/wallet.dat.salvage/*"], calls=WRITES, nth=1, repeat=0, error="ENOSPC")
                self.addCleanup(fault.cleanup)
                node.start(args, wait=False, env=fault.env())
                self.assertNotEqual(node.wait_exit(timeout=120), 0, node.stderr)
                self.assertTrue(fault.failed())
                self.assertIn("wallet.dat corrupt, salvage failed (a write of the salvage failed: ", node.stderr)
                self.assertIn("No space left on device", node.stderr)
                with open(wallet, "rb") as f:
                    self.assertEqual(f.read(), damaged)

        # With room the same file is salvaged.
        node.start(timeout=120)
        self.assertIsNotNone(SALVAGED.search(node.log()), node.log())
        self.assertEqual(node.stop(), 0, node.stderr)

    def test_d_a_salvaged_wallet_dumps_every_key_it_holds(self):
        node = self.node
        scratch = tempfile.mkdtemp(prefix="zorvane-salvage-dump-")
        self.addCleanup(shutil.rmtree, scratch, True)
        node.start(["-keypool=200"], timeout=120)
        before = dumped_addresses(node.rpc, scratch)
        self.assertGreater(list(before.values()).count("reserve=1"), 100)
        self.assertEqual(node.stop(), 0, node.stderr)
        wallet = os.path.join(node.chaindir, "wallet.dat")
        with open(wallet, "r+b") as f:
            f.truncate(os.path.getsize(wallet) // 2)

        node.start(timeout=120)
        self.assertIsNotNone(SALVAGED.search(node.log()))
        held = {a for a in before if node.rpc("validateaddress", a)["ismine"]}
        # The salvage kept some of the keys and lost some that its key pool still names.
        self.assertTrue(held)
        self.assertLess(held, set(before))
        for when in ("after the salvage", "at the next start"):
            dumped = dumped_addresses(node.rpc, scratch)
            self.assertEqual(set(dumped) & set(before), held, when)
            for address in dumped:
                self.assertTrue(node.rpc("validateaddress", address)["ismine"], (when, address))
            self.assertIn("name keys the wallet does not hold, left out of the pool", node.log(), when)
            fresh = node.rpc("getnewaddress")
            self.assertTrue(node.rpc("validateaddress", fresh)["ismine"], when)
            self.assertEqual(node.stop(), 0, node.stderr)
            if when == "after the salvage":
                node.start(timeout=120)


PAGE_SIZE_OFFSET, PAGE_TYPE_OFFSET = 20, 25
BTREE_LEAF, HEAP_INTERNAL, QUEUE_META = 5, 16, 10
SOUND_BACKUPS = ["wallet.dat.2020-01-01-00-00", "wallet.dat.2020-01-01-00-01"]


def page_types(path_or_data):
    """The type byte of every whole page of a database file (its path or its bytes), and the page size."""
    data = path_or_data
    if isinstance(path_or_data, str):
        with open(path_or_data, "rb") as f:
            data = f.read()
    size = int.from_bytes(data[PAGE_SIZE_OFFSET:PAGE_SIZE_OFFSET + 4], "little")
    return [data[i * size + PAGE_TYPE_OFFSET] for i in range(len(data) // size)], size


def start_on_damaged_wallet(test, node, args, damaged):
    """Starts node with args on its wallet.dat, which holds the bytes damaged. The start never ends by a signal;
    one that stops says "wallet.dat corrupt, salvage failed" (with -salvagewallet too) and leaves wallet.dat
    byte for byte. The exit status, 0 for a node that came up (stopped again here)."""
    node.start(args, wait=False)
    ended = lambda: node.process.poll() is not None
    test.assertTrue(wait_until(lambda: ended() or READY_LINE in node.log(), timeout=300), node.log()[-2000:])
    status = node.wait_exit() if ended() else node.stop()
    test.assertGreaterEqual(status, 0, "the start ended by signal %d: %s" % (-status, node.stderr[-500:]))
    if status != 0:
        test.assertIn("wallet.dat corrupt, salvage failed", node.stderr)
        with open(os.path.join(node.chaindir, "wallet.dat"), "rb") as f:
            test.assertEqual(f.read(), damaged)
    return status


class ForeignPageTypesTest(unittest.TestCase):
    """One byte of wallet.dat changed so that a page's type names another access method: a B-tree leaf
    made a heap page, the file's own metadata page or that of its database made a queue's. Whether the
    start salvages what reads or stops with "wallet.dat corrupt, salvage failed", it never ends by a
    signal; a start that stops leaves wallet.dat byte for byte; and the start's automatic backup of the
    damaged file pushes no older, sound backup out (-createwalletbackups=2, two sound backups kept)."""

    def damage_and_start(self, choose_page, new_type, args):
        node = Daemon(ZORVANED, extra_args=["-keypool=100", "-listenonion=0", "-createwalletbackups=2"],
                      wallet=True)
        self.addCleanup(node.cleanup)
        node.start(timeout=60)
        self.assertEqual(node.stop(), 0, node.stderr)
        wallet = os.path.join(node.chaindir, "wallet.dat")
        backups = os.path.join(node.chaindir, "backups")
        for name in os.listdir(backups):
            os.remove(os.path.join(backups, name))
        for i, name in enumerate(SOUND_BACKUPS):
            shutil.copyfile(wallet, os.path.join(backups, name))
            os.utime(os.path.join(backups, name), (1577836800 + 60 * i,) * 2)

        types, size = page_types(wallet)
        page = choose_page(types)
        with open(wallet, "r+b") as f:
            f.seek(page * size + PAGE_TYPE_OFFSET)
            f.write(bytes([new_type]))
        with open(wallet, "rb") as f:
            damaged = f.read()

        status = start_on_damaged_wallet(self, node, args, damaged)
        for name in SOUND_BACKUPS:
            self.assertTrue(os.path.exists(os.path.join(backups, name)), os.listdir(backups))
        return status

    def test_pages_of_another_access_method(self):
        leaf_after_metadata = lambda types: next(i for i in range(5, len(types)) if types[i] == BTREE_LEAF)
        database_metadata = lambda types: next(i for i in range(1, len(types)) if types[i] == 9)
        cases = [("a leaf made a heap page", leaf_after_metadata, HEAP_INTERNAL, 0),
                 ("the file's metadata made a queue's", lambda types: 0, QUEUE_META, 1),
                 ("the database's metadata made a queue's", database_metadata, QUEUE_META, None)]
        for name, choose_page, new_type, expected in cases:
            for args in ([], ["-salvagewallet"]):
                with self.subTest(name, args=args):
                    status = self.damage_and_start(choose_page, new_type, args)
                    if expected is not None and not args:
                        self.assertEqual(status, expected)


ENTRIES_OFFSET, ITEM_INDEX_OFFSET = 20, 26
BTREE_INTERNAL, BTREE_META = 3, 9
METAFLAGS_OFFSET, PARTITIONS_HIGH_BYTE_OFFSET, FLAGS_OFFSET = 26, 38, 48
PARTITIONED_BY_RANGE, DUPLICATES = 0x02, 0x01
# The daemon's address space: room for its threads, which reserve some 2 GB of it, and none for gigabytes more.
ADDRESS_SPACE_CAP = 4 * 1024 ** 3


def item_offsets(data, size, page):
    """Where the items of a page lie, in the order of its index."""
    base = page * size
    entries = int.from_bytes(data[base + ENTRIES_OFFSET:base + ENTRIES_OFFSET + 2], "little")
    index = base + ITEM_INDEX_OFFSET
    return [int.from_bytes(data[index + 2 * i:index + 2 * i + 2], "little") for i in range(entries)]


def lengthen(extra, choose_item):
    """The damage that makes the 2-byte length of the item choose_item(data, size) finds (page, offset) extra bytes
    longer."""
    def damage(data, size):
        page, offset = choose_item(data, size)
        at = page * size + offset
        data[at:at + 2] = (int.from_bytes(data[at:at + 2], "little") + extra).to_bytes(2, "little")
    return damage


def last_leaf_item(length_mod_4):
    """The item that ends the first leaf page whose last item's length is length_mod_4 modulo 4."""
    def choose(data, size):
        types, _ = page_types(data)
        for page in (p for p, t in enumerate(types) if t == BTREE_LEAF):
            offset = max(item_offsets(data, size, page))
            if int.from_bytes(data[page * size + offset:page * size + offset + 2], "little") % 4 == length_mod_4:
                return page, offset
        raise AssertionError("no such leaf page")
    return choose


def first_internal_item(data, size):
    types, _ = page_types(data)
    page = types.index(BTREE_INTERNAL)
    return page, item_offsets(data, size, page)[0]


def partitioned(choose_page):
    """The three bytes of a metadata page that make it say it has duplicates and over a million partitions."""
    def damage(data, size):
        base = choose_page(page_types(data)[0]) * size
        data[base + METAFLAGS_OFFSET] = PARTITIONED_BY_RANGE
        data[base + PARTITIONS_HIGH_BYTE_OFFSET] = 0x10
        data[base + FLAGS_OFFSET] |= DUPLICATES
    return damage


class LibraryVerifierFailuresTest(unittest.TestCase):
    """Damage on which the database library's own verifier and salvage fail: a 2-byte item length a byte or four
    longer, in a leaf page (the item that ends it) and in an internal page (its first item), makes them write past
    their buffers and abort; three bytes of a metadata page (its flags and partition count) make them take
    gigabytes. Under an address-space cap that the test sets on the daemon, every start, with and without
    -salvagewallet, ends without a signal: it salvages what reads and comes up, or, when the file's own metadata
    page is damaged, stops with "wallet.dat corrupt, salvage failed" and leaves wallet.dat byte for byte."""

    @classmethod
    def setUpClass(cls):
        node = Daemon(ZORVANED, extra_args=["-keypool=100", "-listenonion=0"], wallet=True)
        try:
            node.start(timeout=60)
            assert node.stop() == 0, node.stderr
            with open(os.path.join(node.chaindir, "wallet.dat"), "rb") as f:
                cls.sound = f.read()
        finally:
            node.cleanup()

    def test_damage_the_library_fails_on(self):
        cases = [("a leaf's last item 4 bytes longer", lengthen(4, last_leaf_item(2)), 0),
                 ("a leaf's last item a byte longer", lengthen(1, last_leaf_item(1)), 0),
                 ("an internal page's first item 4 bytes longer", lengthen(4, first_internal_item), 0),
                 ("an internal page's first item a byte longer", lengthen(1, first_internal_item), 0),
                 ("the file's metadata page partitioned", partitioned(lambda types: 0), 1),
                 ("the database's metadata page partitioned", partitioned(lambda types: types.index(BTREE_META, 1)), 0)]
        for name, damage, expected in cases:
            for args in ([], ["-salvagewallet"]):
                with self.subTest(name, args=args):
                    node = Daemon(ZORVANED, extra_args=["-keypool=100", "-listenonion=0"], wallet=True,
                                  launcher=["prlimit", "--as=%d" % ADDRESS_SPACE_CAP])
                    self.addCleanup(node.cleanup)
                    damaged = bytearray(self.sound)
                    damage(damaged, page_types(self.sound)[1])
                    os.makedirs(node.chaindir)
                    with open(os.path.join(node.chaindir, "wallet.dat"), "wb") as f:
                        f.write(damaged)
                    status = start_on_damaged_wallet(self, node, args, damaged)
                    self.assertEqual(status, expected, node.stderr)
                    if status == 0:
                        self.assertIn("Salvage: wallet.dat replaced by a file with", node.log())


class EncryptionAfterASalvageTest(unittest.TestCase):
    """A start salvages the wallet, then encryptwallet: no file in the data directory holds one of the
    wallet's secrets in the clear (learned from a dump before the damage), neither right after the
    encryption nor after the next start, unless the reply names it as still holding keys in the clear. The
    damaged log's case, where every record was read, leaves no such file at all; a kept copy that the database
    library's verifier aborts on is named, and the node lives on."""

    def damaged_and_started(self, damage):
        """A wallet node with some addresses, damaged and started again: (the node, the wallet's secrets, the
        copies a salvage kept)."""
        # Without the flush thread the file mostly keeps naming its log until the kill, so the start salvages it.
        node = Daemon(ZORVANED, extra_args=["-keypool=200", "-listenonion=0", "-flushwallet=0"], wallet=True)
        self.addCleanup(node.cleanup)
        scratch = tempfile.mkdtemp(prefix="zorvane-salvage-encrypt-")
        self.addCleanup(shutil.rmtree, scratch, True)
        node.start(timeout=60)
        for _ in range(ADDRESSES):
            node.rpc("getnewaddress")
        secrets = dumped_secrets(node.rpc, scratch)
        damage(node)
        node.start(timeout=120)
        kept = [n for n in os.listdir(node.chaindir) if n.startswith("wallet.") and n.endswith(".bak")]
        return node, secrets, kept

    def salvage_then_encrypt(self, damage, attempts=1):
        # Whether the file still needed its log at the kill depends on when the database last wrote it back:
        # a file whole without its log verifies, and nothing is salvaged. Such a start is tried again, and
        # when none salvages, the case left is that of a whole file, whose moved log must be gone.
        for attempt in range(1, attempts + 1):
            node, secrets, kept = self.damaged_and_started(damage)
            if kept or attempt == attempts:
                break
            node.stop()
        if kept:
            self.assertEqual(len(kept), 1, os.listdir(node.chaindir))
            self.assertIn(kept[0], files_holding(node.chaindir, secrets))
        else:
            self.assertIn("the wallet file is whole without it", node.log())
            moved = [n for n in os.listdir(node.chaindir) if n.startswith("database.") and n.endswith(".bak")]
            self.assertEqual(moved, [])

        reply = node.rpc("encryptwallet", "salvaged correct horse", timeout=120)
        self.assertEqual(node.wait_exit(timeout=120), 0, node.stderr)
        for when in ("after the encryption", "after the next start"):
            holding = files_holding(node.chaindir, secrets)
            for path in holding:
                self.assertIn(os.path.join(node.chaindir, path.split(os.sep)[0]), reply, (when, holding))
            if when == "after the encryption":
                node.start(timeout=120)
                self.assertEqual(node.stop(), 0, node.stderr)
        return holding, reply

    def test_a_damaged_log_leaves_no_key_in_the_clear(self):
        def kill_and_damage_the_log(node):
            node.stop(sig=signal.SIGKILL)
            with open(os.path.join(node.chaindir, "database", "log.0000000001"), "r+b") as f:
                f.write(b"\x5a" * 64)

        holding, reply = self.salvage_then_encrypt(kill_and_damage_the_log, attempts=5)
        self.assertEqual(holding, {})
        self.assertNotIn("still hold keys in the clear", reply)

    def test_b_a_copy_with_keys_the_salvage_lost_is_named(self):
        def cut_the_wallet(node):
            self.assertEqual(node.stop(), 0, node.stderr)
            wallet = os.path.join(node.chaindir, "wallet.dat")
            with open(wallet, "r+b") as f:
                f.truncate(os.path.getsize(wallet) // 2)

        holding, reply = self.salvage_then_encrypt(cut_the_wallet)
        self.assertTrue(holding)
        self.assertIn("Move them to a safe place or destroy them.", reply)

    def test_c_a_copy_the_library_fails_on_is_read_apart_and_named(self):
        # The encryption reads the kept copy to learn whether it holds keys the wallet lacks: the
        # library's verifier aborts on it, in a process of its own, and the node goes on.
        def lengthen_a_leaf_item(node):
            self.assertEqual(node.stop(), 0, node.stderr)
            wallet = os.path.join(node.chaindir, "wallet.dat")
            with open(wallet, "rb") as f:
                data = bytearray(f.read())
            lengthen(4, last_leaf_item(2))(data, page_types(data)[1])
            with open(wallet, "wb") as f:
                f.write(data)

        holding, reply = self.salvage_then_encrypt(lengthen_a_leaf_item)
        self.assertTrue(holding)
        self.assertIn("Move them to a safe place or destroy them.", reply)


# Runs the program in a mount namespace of its own in which /proc is an empty tmpfs, as in a bare chroot.
WITHOUT_PROC = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                'mount -t tmpfs none /proc && exec "$@"', "without-proc"]


class StartWithoutProcTest(unittest.TestCase):
    """A start on which the database library's check of wallet.dat cannot run, since without /proc its process
    cannot be started: the start stops naming the check and the reason, never calls the file corrupt, tries no
    salvage (with -salvagewallet neither), and wallet.dat stays byte for byte; with /proc the next start comes up
    with every address the wallet had. Hiding /proc needs root, which CI has: elsewhere the test is skipped."""

    def test_a_check_that_cannot_run_is_no_verdict(self):
        if os.geteuid() != 0:
            self.skipTest("hiding /proc needs root")
        node = Daemon(ZORVANED, extra_args=["-keypool=5", "-listenonion=0"], wallet=True)
        self.addCleanup(node.cleanup)
        node.start(timeout=60)
        addresses = {node.rpc("getnewaddress") for _ in range(3)}
        self.assertEqual(node.stop(), 0, node.stderr)
        wallet = os.path.join(node.chaindir, "wallet.dat")
        with open(wallet, "rb") as f:
            sound = f.read()

        for args in ([], ["-salvagewallet"]):
            with self.subTest(args=args):
                node.launcher = WITHOUT_PROC
                node.start(args, wait=False)
                self.assertEqual(node.wait_exit(timeout=120), 1, node.stderr)
                self.assertIn("The check of wallet.dat could not run: the database library's check of wallet.dat, "
                              "in a process of its own, could not be started from /proc/self/exe (No such file or "
                              "directory). wallet.dat is unchanged and was not salvaged", node.stderr)
                self.assertNotIn("corrupt", node.stderr + node.log())
                self.assertNotIn("Salvage(aggressive)", node.log())
                with open(wallet, "rb") as f:
                    self.assertEqual(f.read(), sound)
                leftovers = [n for n in os.listdir(node.chaindir) if re.match(r"wallet\.(\d+\.bak|dat\.salvage)$", n)]
                self.assertEqual(leftovers, [])

        node.launcher = []
        node.start(timeout=60)
        for address in addresses:
            self.assertTrue(node.rpc("validateaddress", address)["ismine"], address)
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
