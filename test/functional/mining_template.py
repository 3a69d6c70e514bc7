#!/usr/bin/env python3
"""Mining through the work interface on two connected zorvaned nodes holding the regtest chain fixture:
the block template, its cache and its long poll, proposals, blocks the test solves and submits (both nodes
follow; a damaged copy does not spoil the intact block), merged mining with a parent-chain proof made
here, the mining figures of the chain, a stop during a long poll, and the miner that -gen starts.
Arguments: zorvaned, then zorvane-chainfixture, which finds the nonces."""

import os
import struct
import sys
import threading
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import address_script, script_hash_address
from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon, DaemonTestCase, RpcError
from test_framework.fixture_blocks import coinbase, fixture_blocks, fixture_key
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import compact_size
from test_framework.message_signing import key_from_secret_hex
from test_framework.mining import (TemplateMiner, block_from_template, block_hash, double_sha256, header, merkle_root,
                                   set_clock, solve_header, transaction, txid)
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.signing import spend_key_hash_outputs
from test_framework.util import loopback, wait_until

ZORVANED = None  # set from the command line
CHAIN_TOOL = None

NODE_ARGS = ["-listenonion=0", "-algo=sha256d"] + FIXTURE_ARGS
START_BITS = 0x1e100000
TEMPLATE_KEYS = [
    "capabilities", "version", "rules", "vbavailable", "vbrequired", "previousblockhash", "transactions",
    "coinbaseaux", "coinbasevalue", "longpollid", "target", "mintime", "mutable", "noncerange", "sigoplimit",
    "sizelimit", "curtime", "bits", "height", "masternode", "masternode_payments_started",
    "masternode_payments_enforced", "superblock", "superblocks_started", "superblocks_enabled",
]
AUX_BLOCK_KEYS = ["hash", "chainid", "previousblockhash", "coinbasevalue", "bits", "height", "target", "_target"]
AUX_CHAIN_ID = 8260
MERGED_MINING_HEADER = bytes.fromhex("fabe6d6d")
# The subsidy of the blocks after the fixture (its halving interval is 150 blocks).
SUBSIDY = 100000000
FEE = 100000


def difficulty_of_bits(bits):
    """The difficulty the node shows for compact bits: 65535 over the mantissa, scaled by 256 per exponent
    step from 29."""
    difficulty = 65535.0 / (bits & 0xFFFFFF)
    for _ in range(29, bits >> 24):
        difficulty *= 0.00390625
    for _ in range(bits >> 24, 29):
        difficulty *= 256.0
    return difficulty


def network_hash_rate(chain, algo_bits, pairs):
    """The hash-rate estimate over the active chain given as (version, bits) from the genesis block: from the
    latest block of the algorithm (version bits 0xE00 equal to algo_bits) back, each pair of it and the
    algorithm's block before it (the genesis block counts whatever its algorithm) turned into a rate by
    their mean difficulty and averaged into the sum so far, `pairs` times at most."""
    if not 1 <= pairs <= 100:
        pairs = 25
    of_algo = lambda h: chain[h][0] & 0xE00 == algo_bits
    p = len(chain) - 1
    while p > 0 and not of_algo(p):
        p -= 1
    total, count, q = 0, 0, p - 1
    while p > 0 and q >= 0:
        if q > 0 and not of_algo(q):
            q -= 1
            continue
        rate = (difficulty_of_bits(chain[q][1]) + difficulty_of_bits(chain[p][1])) * 0.5 * 4294967296.0 / 40
        total = int((rate + total) * 0.5)
        count += 1
        if count == pairs:
            break
        p, q = q, q - 1
    return total


def with_merkle_root(block, root):
    """The block's bytes with another merkle root in its header (its nonce to be found again)."""
    return block[:36] + root + block[68:]


def parent_proof(aux_hash, nonce_in_script=7):
    """A merged-mining proof for the block hash: a parent coinbase whose input script holds the merged-mining
    header, the hash as a one-leaf chain root (bytes reversed), the tree size 1 and a nonce; the coinbase
    alone in a parent block. The parent header (nonce 0) and a function giving the serialized proof for a
    parent header."""
    script = b"\x03\x01\x02\x03" + MERGED_MINING_HEADER + bytes.fromhex(aux_hash) + struct.pack("<II", 1,
                                                                                                nonce_in_script)
    coinbase = transaction([("00" * 32, 0xFFFFFFFF, script, 0xFFFFFFFF)], [(5000000000, b"\x51")])
    parent = header(2, "11" * 32, merkle_root([txid(coinbase)]), 1600000000, START_BITS)

    def serialize(parent_header):
        # coinbase | parent hash | coinbase branch (none), index 0 | chain branch (none), index 0 | header
        return (coinbase + double_sha256(parent_header) + compact_size(0) + struct.pack("<i", 0) + compact_size(0) +
                struct.pack("<i", 0) + parent_header)

    return parent, serialize


def target_of_bits(bits):
    return (bits & 0xFFFFFF) << (8 * ((bits >> 24) - 3))


class TwoNodeMiningTest(unittest.TestCase):
    """A and B, B connected to A; every test starts from where the one before left the chain."""

    @classmethod
    def setUpClass(cls):
        cls.a = Daemon(ZORVANED, extra_args=NODE_ARGS)
        cls.b = Daemon(ZORVANED, extra_args=NODE_ARGS)
        cls.miner = TemplateMiner(CHAIN_TOOL)
        cls.blocks = fixture_blocks()
        try:
            cls.a.start()
            cls.a.wait_for_blocks(FIXTURE_HEIGHT)
            cls.lone_error = rpc_error(cls.a, "getblocktemplate")
            cls.b.start(["-connect=" + loopback(cls.a.port)])
            cls.b.wait_for_blocks(FIXTURE_HEIGHT)
            if not wait_until(lambda: cls.a.handshaken_peers() == 1, timeout=60):
                raise AssertionError("B never connected to A")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        stop_nodes((cls.a, cls.b))

    def height(self, node):
        return node.rpc("getinfo")["blocks"]

    def test_a_node_without_peers_hands_out_no_work(self):
        self.assertEqual(self.lone_error, (-9, "Zorvane is not connected!"))

    def test_template_members_and_request_forms(self):
        template = self.a.rpc("getblocktemplate")
        self.assertEqual(list(template), TEMPLATE_KEYS)
        height = self.height(self.a)
        self.assertEqual(template["height"], height + 1)
        self.assertEqual(template["capabilities"], ["proposal"])
        self.assertEqual(template["version"] & 0xE00, 0x200)  # the SHA-256d algorithm of -algo
        self.assertEqual(template["bits"], "%08x" % START_BITS)
        self.assertEqual(int(template["target"], 16), target_of_bits(START_BITS))
        self.assertEqual(template["coinbasevalue"], SUBSIDY)
        self.assertEqual(template["transactions"], [])
        self.assertEqual(template["coinbaseaux"], {"flags": ""})
        self.assertEqual(template["mutable"], ["time", "transactions", "prevblock"])
        self.assertEqual(template["noncerange"], "00000000ffffffff")
        self.assertEqual((template["sigoplimit"], template["sizelimit"]), (20000, 1000000))
        self.assertEqual(template["masternode"], {})
        self.assertEqual(template["superblock"], [])
        self.assertTrue(template["masternode_payments_enforced"])  # from the fork height on, always
        self.assertTrue(template["longpollid"].startswith(template["previousblockhash"]))
        self.assertEqual(self.b.rpc("getblocktemplate")["previousblockhash"], template["previousblockhash"])

        self.assertIn("version/force", self.a.rpc("getblocktemplate", {"maxversion": 2})["mutable"])
        self.assertNotIn("version/force", self.a.rpc("getblocktemplate", {"maxversion": 2, "rules": []})["mutable"])
        for request in ({"mode": "nonsense"}, {"mode": 5}):
            with self.subTest(request=request):
                self.assertEqual(rpc_error(self.a, "getblocktemplate", request), (-8, "Invalid mode"))
        self.assertEqual(rpc_error(self.a, "getblocktemplate", {"mode": "proposal"}),
                         (-3, "Missing data String key for proposal"))
        self.assertEqual(rpc_error(self.a, "getblocktemplate", {"mode": "proposal", "data": "00"}),
                         (-22, "Block decode failed"))
        self.assertEqual(rpc_error(self.a, "getblocktemplate", {"longpollid": "abc"})[0], -1)

    def propose(self, block):
        return self.a.rpc("getblocktemplate", {"mode": "proposal", "data": block.hex()})

    def test_proposals_and_submissions(self):
        self.assertEqual(self.propose(self.blocks[FIXTURE_HEIGHT]), "duplicate")
        self.assertEqual(self.propose(self.blocks[FIXTURE_HEIGHT - 5]), "duplicate")
        self.assertEqual(self.a.rpc("submitblock", self.blocks[FIXTURE_HEIGHT].hex()), "duplicate")

        template = self.a.rpc("getblocktemplate")
        good = block_from_template(template, CHAIN_TOOL, time=self.miner.tip_time + 160)
        self.assertIsNone(self.propose(good))
        # The proof of work is not checked in a proposal: an unsolved block with a wrong root is refused for
        # its root.
        self.assertEqual(self.propose(with_merkle_root(good, bytes(32))), "bad-txnmrklroot")
        # A block that pays itself more than the template allows fails its validity test, and is remembered
        # as failed once submitted.
        greedy = block_from_template(dict(template, coinbasevalue=template["coinbasevalue"] + 1), CHAIN_TOOL,
                                     time=self.miner.tip_time + 160)
        self.assertEqual(self.propose(greedy), "bad-cb-amount")
        self.assertEqual(self.a.rpc("submitblock", greedy.hex()), "bad-cb-amount")
        self.assertEqual(self.propose(greedy), "duplicate-invalid")
        self.assertEqual(self.a.rpc("submitblock", greedy.hex()), "duplicate-invalid")
        # A solved block whose transactions do not match its root may be a damaged copy: its header stays
        # known but is not marked failed, and the block is never taken.
        broken = solve_header(CHAIN_TOOL, with_merkle_root(good, bytes(32))[:80]) + good[80:]
        self.assertEqual(self.a.rpc("submitblock", broken.hex()), "bad-txnmrklroot")
        self.assertEqual(self.a.rpc("submitblock", broken.hex()), "duplicate")
        self.assertEqual(self.propose(broken), "duplicate-inconclusive")
        self.assertEqual(self.height(self.a), template["height"] - 1)

        # The good block is taken, and both nodes follow it.
        self.miner.tip_time += 160
        self.assertIsNone(self.a.rpc("submitblock", good.hex()))
        height = template["height"]
        self.b.wait_for_blocks(height)
        self.assertEqual(self.b.rpc("getblocktemplate")["previousblockhash"], block_hash(good))
        self.assertEqual(self.propose(good), "duplicate")
        self.assertEqual(self.a.rpc("submitblock", good.hex()), "duplicate")

        # A block on the tip's parent is not judged as a proposal, and as a submission it only extends a side
        # branch: no check result comes back.
        side = block_from_template(template, CHAIN_TOOL, extra=b"side", time=self.miner.tip_time + 1)
        self.assertEqual(self.propose(side), "inconclusive-not-best-prevblk")
        self.assertEqual(self.a.rpc("submitblock", side.hex()), "inconclusive")
        self.assertEqual(self.height(self.a), height)
        self.assertEqual(self.a.rpc("getblocktemplate")["previousblockhash"], block_hash(good))

    def test_long_poll_returns_on_a_new_tip(self):
        before = self.a.rpc("getblocktemplate")
        answers = []

        def poll():
            try:
                answers.append(self.a.rpc("getblocktemplate", {"longpollid": before["longpollid"]}, timeout=300))
            except Exception as e:  # reported by the main thread
                answers.append(e)

        # Should the test fail, the poll ends when the class stops A.
        waiter = threading.Thread(target=poll, daemon=True)
        waiter.start()
        # The tip and the pool are unchanged: the poll waits (its first check of the pool is a minute away).
        self.assertFalse(wait_until(lambda: answers, timeout=2))
        # A block found on B reaches A as a new tip, which wakes the poll.
        new_hash = self.miner.mine(self.b, clocks=[self.a])
        waiter.join(timeout=120)
        self.assertFalse(waiter.is_alive())
        self.assertEqual(len(answers), 1)
        self.assertIsInstance(answers[0], dict, answers[0])
        self.assertEqual(answers[0]["previousblockhash"], new_hash)
        self.assertEqual(answers[0]["height"], before["height"] + 1)
        self.assertNotEqual(answers[0]["longpollid"], before["longpollid"])

    def test_merged_mining(self):
        address = fixture_key()["address"]
        self.miner.tip_time += self.miner.spacing
        set_clock((self.a, self.b), self.miner.tip_time)
        aux = self.a.rpc("createauxblock", address)
        self.assertEqual(list(aux), AUX_BLOCK_KEYS)
        height = self.height(self.a)
        self.assertEqual(aux["height"], height + 1)
        self.assertEqual(aux["chainid"], AUX_CHAIN_ID)
        self.assertEqual(aux["bits"], "%08x" % START_BITS)
        self.assertEqual(aux["target"], target_of_bits(START_BITS).to_bytes(32, "little").hex())
        self.assertEqual(aux["_target"], aux["target"])
        # A merged-mined block pays its miner half the subsidy.
        self.assertEqual(aux["coinbasevalue"], SUBSIDY // 2)
        self.assertEqual(aux["previousblockhash"], self.a.rpc("getblocktemplate")["previousblockhash"])
        # The cache hands the same block out again for the same address, another for another address.
        self.assertEqual(self.a.rpc("createauxblock", address)["hash"], aux["hash"])
        other = self.a.rpc("createauxblock", script_hash_address(b"\x51"))
        self.assertNotEqual(other["hash"], aux["hash"])
        self.assertEqual(rpc_error(self.a, "createauxblock", address[:-1]), (-5, "Invalid coinbase payout address"))
        self.assertEqual(rpc_error(self.a, "submitauxblock", aux["hash"], "00"), (-22, "auxpow decode failed"))

        parent, proof = parent_proof(aux["hash"])
        target = target_of_bits(START_BITS)
        # A parent header above the block's target carries no work: the block is refused.
        while int.from_bytes(double_sha256(parent), "little") <= target:
            parent = parent[:76] + struct.pack("<I", struct.unpack("<I", parent[76:])[0] + 1)
        self.assertFalse(self.a.rpc("submitauxblock", aux["hash"], proof(parent).hex()))
        self.assertEqual(self.height(self.a), height)

        solved = solve_header(CHAIN_TOOL, parent, algo="sha256d", bits=START_BITS)
        self.assertTrue(self.a.rpc("submitauxblock", aux["hash"], proof(solved).hex()))
        self.assertEqual(self.height(self.a), height + 1)
        self.b.wait_for_blocks(height + 1)
        self.assertEqual(self.b.rpc("getblocktemplate")["previousblockhash"], aux["hash"])
        # Once the tip moved, the cache is emptied at the next call: the old block is unknown.
        self.a.rpc("createauxblock", address)
        self.assertEqual(rpc_error(self.a, "submitauxblock", aux["hash"], proof(solved).hex()),
                         (-8, "block hash unknown"))

    def give_transaction(self, raw):
        """Hands a transaction to A from a raw peer; returns once A's pool holds it."""
        pooled = self.a.rpc("getmininginfo")["pooledtx"]
        peer = RawPeer(self.a.port, NETWORK_MAGIC["regtest"])
        try:
            handshake(peer)
            peer.send_frame("tx", raw)
            self.assertTrue(wait_until(lambda: self.a.rpc("getmininginfo")["pooledtx"] == pooled + 1, timeout=60),
                            self.a.log()[-2000:])
        finally:
            peer.sock.close()

    def test_cached_work_follows_the_pool_and_the_clock(self):
        key = fixture_key()
        signer = key_from_secret_hex(key["secret"])
        pay_back = address_script(key["address"])
        # A new tip: the next template is built at the tip's time, with an empty pool.
        self.miner.mine(self.a, clocks=[self.b])
        now = self.miner.tip_time
        self.assertEqual(self.a.rpc("getblocktemplate")["transactions"], [])

        cb_txid, outputs = coinbase(self.blocks[2])
        parent = spend_key_hash_outputs(signer, [(cb_txid, 0, outputs[0][1])], [(outputs[0][0] - FEE, pay_back)])
        self.give_transaction(parent)
        # A changed pool rebuilds the template only once it is more than 5 seconds old.
        for later in (0, 5):
            set_clock((self.a,), now + later)
            self.assertEqual(self.a.rpc("getblocktemplate")["transactions"], [], later)
        set_clock((self.a,), now + 6)
        template = self.a.rpc("getblocktemplate")
        self.assertEqual(template["transactions"], [{"data": parent.hex(), "hash": txid(parent), "depends": [],
                                                     "fee": FEE, "sigops": 1}])
        self.assertEqual(template["coinbasevalue"], SUBSIDY + FEE)

        # Merged-mining work is handed out again for 60 seconds after its build, whatever the pool does.
        aux = self.a.rpc("createauxblock", key["address"])
        child = spend_key_hash_outputs(signer, [(txid(parent), 0, pay_back)], [(outputs[0][0] - 2 * FEE, pay_back)])
        self.give_transaction(child)
        set_clock((self.a,), now + 66)
        self.assertEqual(self.a.rpc("createauxblock", key["address"])["hash"], aux["hash"])
        set_clock((self.a,), now + 67)
        renewed = self.a.rpc("createauxblock", key["address"])
        self.assertNotEqual(renewed["hash"], aux["hash"])
        self.assertEqual(renewed["coinbasevalue"], SUBSIDY // 2 + 2 * FEE)

        # The child comes after its parent and names it.
        template = self.a.rpc("getblocktemplate")
        self.assertEqual([(t["hash"], t["depends"]) for t in template["transactions"]],
                         [(txid(parent), []), (txid(child), [1])])
        block = self.miner.next_block(self.a, clocks=[self.b])
        # The same block with its last transaction twice has the same merkle root, hence the same hash: refused,
        # but as a copy that may have been damaged, so that the intact block is still taken.
        self.assertEqual(block[80], 3)
        mutated = block[:80] + b"\x04" + block[81:] + child
        self.assertEqual(self.a.rpc("submitblock", mutated.hex()), "bad-txns-duplicate")
        self.assertEqual(self.height(self.a), template["height"] - 1)
        self.assertEqual(self.a.rpc("submitblock", block.hex()), "duplicate")  # its header was known
        self.miner.tip_time += self.miner.spacing
        self.assertEqual(self.height(self.a), template["height"])
        self.b.wait_for_blocks(template["height"])
        # Both transactions are mined; the pools are empty again.
        for node in (self.a, self.b):
            self.assertTrue(wait_until(lambda: node.rpc("getmininginfo")["pooledtx"] == 0, timeout=60))

    def test_mining_figures_of_the_chain(self):
        info = self.a.rpc("getmininginfo")
        self.assertEqual(info["blocks"], self.height(self.a))
        self.assertEqual((info["pow_algo_id"], info["pow_algo"]), (0, "sha256d"))
        # Every algorithm's last block of the fixture has the start bits.
        expected = difficulty_of_bits(START_BITS)
        for key in ("difficulty", "difficulty_sha256d", "difficulty_scrypt", "difficulty_x11"):
            self.assertAlmostEqual(info[key], expected, places=12, msg=key)
        # The blocks after the fixture are SHA-256d blocks (merged-mined ones among them) of the start bits;
        # the fixture's blocks 101 to 104 are harder, which a walk of 100 pairs reaches.
        chain = [struct.unpack_from("<i", block)[0:1] + struct.unpack_from("<I", block, 72) for block in self.blocks]
        chain += [(0x200, START_BITS)] * (info["blocks"] - FIXTURE_HEIGHT)
        self.assertEqual(info["networkhashps"], network_hash_rate(chain, 0x200, 25))
        self.assertNotEqual(network_hash_rate(chain, 0x200, 100), network_hash_rate(chain, 0x200, 25))
        for params, pairs in [((), 25), ((120,), 25), ((-1,), 25), ((0,), 25), ((101,), 25), ((10,), 10),
                              ((10, 5), 10), ((1, -1), 1), ((100,), 100)]:
            with self.subTest(params=params):
                self.assertEqual(self.a.rpc("getnetworkhashps", *params), network_hash_rate(chain, 0x200, pairs))


class LongPollShutdownTest(DaemonTestCase):
    node_args = NODE_ARGS

    def test_a_stop_ends_a_waiting_long_poll(self):
        a = self.start_node("-debug=http", height=FIXTURE_HEIGHT)
        self.start_node("-connect=" + loopback(a.port), height=FIXTURE_HEIGHT)
        self.assertTrue(wait_until(lambda: a.handshaken_peers() == 1, timeout=60))
        longpollid = a.rpc("getblocktemplate")["longpollid"]
        answers = []

        def poll():
            try:
                answers.append(a.rpc("getblocktemplate", {"longpollid": longpollid}, timeout=300))
            except RpcError as e:
                answers.append((e.code, e.message))

        requests = lambda: a.log().count("Received a POST request for / from ")
        before = requests()
        waiter = threading.Thread(target=poll)
        waiter.start()
        try:
            # Requests are served in the order they arrive: once the poll has arrived, "stop" comes after it.
            self.assertTrue(wait_until(lambda: requests() == before + 1, timeout=60))
            self.assertEqual(a.rpc("stop"), "Zorvane Core server stopping")
        except BaseException:
            a.stop()  # ends the poll
            raise
        finally:
            waiter.join(timeout=120)
        self.assertEqual(answers, [(-9, "Shutting down")])
        self.assertEqual(a.wait_exit(), 0, a.stderr)


class StartUpMinerTest(DaemonTestCase):
    """-gen at start-up starts the miner threads; without a wallet each ends for want of a payout script."""

    def test_gen_starts_the_miner_threads(self):
        node = self.start_node("-listenonion=0", "-gen", "-genproclimit=2")
        started = "ZorvaneMiner -- started\n"
        ended = "ZorvaneMiner -- runtime error: No coinbase script available (mining requires a wallet)\n"
        self.assertTrue(wait_until(lambda: node.log().count(ended) == 2, timeout=60), node.log())
        self.assertEqual(node.log().count(started), 2)
        self.assertTrue(node.rpc("getgenerate"))
        info = node.rpc("getmininginfo")
        self.assertEqual((info["generate"], info["genproclimit"]), (True, 2))

    def test_without_gen_no_miner_starts(self):
        node = self.start_node("-listenonion=0")
        self.assertFalse(node.rpc("getgenerate"))
        self.assertNotIn("ZorvaneMiner", node.log())

    def test_a_lone_node_takes_proposals_and_builds_merged_mining_work(self):
        # Still in its initial download and without peers: work for merged mining is handed out all the same
        # on a network that mines on demand, and proposals are answered.
        node = self.start_node("-listenonion=0")
        # The genesis block is stored but never connected with its scripts checked.
        genesis = fixture_blocks()[0]
        self.assertEqual(node.rpc("getblocktemplate", {"mode": "proposal", "data": genesis.hex()}),
                         "duplicate-inconclusive")
        aux = node.rpc("createauxblock", fixture_key()["address"])
        self.assertEqual(aux["height"], 1)


class MergedMiningAfterAStreakTest(DaemonTestCase):
    """Six plain SHA-256d blocks within the hour refuse a seventh, not a merge-mined block: work for one is
    handed out and the block it becomes is accepted."""

    def test_merged_mining_work_after_six_sha256d_blocks(self):
        node = self.start_node(*NODE_ARGS, height=FIXTURE_HEIGHT)
        # Back to height 71: six SHA-256d blocks (66 to 71) after the scrypt block at 65, 160 s apart.
        blocks = fixture_blocks()
        algo_bits = [struct.unpack("<i", blocks[h][:4])[0] & 0xE00 for h in range(65, 72)]
        self.assertNotEqual(algo_bits[0], 0x200)
        self.assertEqual(algo_bits[1:], [0x200] * 6)
        self.assertIsNone(node.rpc("invalidateblock", node.rpc("getblockhash", 72)))
        self.assertEqual(node.rpc("getblockcount"), 71)
        time_of = lambda h: struct.unpack("<I", blocks[h][68:72])[0]
        self.assertLess(time_of(71) + 160 - time_of(65), 3600)
        set_clock((node,), time_of(71) + 160)

        aux = node.rpc("createauxblock", fixture_key()["address"])
        self.assertEqual(aux["height"], 72)
        parent, proof = parent_proof(aux["hash"])
        solved = solve_header(CHAIN_TOOL, parent, algo="sha256d", bits=int(aux["bits"], 16))
        self.assertTrue(node.rpc("submitauxblock", aux["hash"], proof(solved).hex()))
        self.assertEqual(node.rpc("getblockcount"), 72)
        self.assertEqual(node.rpc("getbestblockhash"), aux["hash"])


if __name__ == "__main__":
    CHAIN_TOOL = os.path.abspath(sys.argv.pop(2))
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    DaemonTestCase.binary = ZORVANED
    unittest.main()
