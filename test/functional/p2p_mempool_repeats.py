#!/usr/bin/env python3
"""What a repeated "mempool" costs a zorvaned node holding the regtest chain fixture. A raw peer loads a filter
that matches nothing (36000 zero bytes, 50 hash functions) and asks "mempool" again and again after its first
answer: the repeats cost the node's message thread about the same at a pool of 300 transactions and of 3000,
and announce nothing. Argument: zorvaned."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.fixture_blocks import coinbase, fixture_blocks, fixture_key
from test_framework.frames import NETWORK_MAGIC, encode_frame
from test_framework.message_signing import key_from_secret_hex
from test_framework.messages import compact_size, read_inventory
from test_framework.mining import transaction, txid
from test_framework.p2p_peer import handled, handshake
from test_framework.raw_peer import RawPeer
from test_framework.signing import FINAL, spend_key_hash_outputs

MAGIC = NETWORK_MAGIC["regtest"]
MSG_TX = 1
OP_TRUE = b"\x51"
# Spent by the pushes below and nothing else.
DROP_TWO_THEN_TRUE = b"\x6d\x51"
SMALL_POOL, LARGE_POOL = 300, 3000
# Enough repeats for the message thread's time to be measured in clock ticks.
REPEATS = 1000
# Each spend carries pushes of a signature's and a key's size, as a payment's input would.
SIGNATURE_PUSH = bytes([72]) + bytes(72) + bytes([33]) + bytes(33)
MATCHES_NOTHING = compact_size(36000) + bytes(36000) + struct.pack("<IIB", 50, 0, 0)
FAN_OUT_FEE = 1000000
SPEND_FEE = 10000
# The repeats at the large pool may cost this much more than one and a half times those at the small one, in
# seconds of the message thread: well below what looking at 2700 more transactions on each repeat costs.
CPU_MARGIN = 0.1
# One fan-out transaction pays every spend and stays in the pool: its descendants must fit in.
NODE_ARGS = ["-listenonion=0", "-limitdescendantcount=%d" % (LARGE_POOL + 10), "-limitdescendantsize=1000"]


def thread_cpu_seconds(pid, name):
    """The user and system time the process's thread of that name used so far."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/comm" % (pid, tid), encoding="ascii") as f:
            if name not in f.read():
                continue
        with open("/proc/%d/task/%s/stat" % (pid, tid), encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def announced(frames):
    return [h[::-1].hex() for frame in frames if frame.command == "inv"
            for t, h in read_inventory(frame.payload) if t == MSG_TX]


class MempoolRepeatTest(DaemonTestCase):
    node_args = NODE_ARGS + FIXTURE_ARGS

    def setUp(self):
        super().setUp()
        self.node = self.start_node(height=FIXTURE_HEIGHT)
        # A mature fixture coinbase fanned out to outputs that anyone can spend, each spent on its own later.
        spent_txid, outputs = coinbase(fixture_blocks()[1])
        value, script = outputs[0]
        share = (value - FAN_OUT_FEE) // LARGE_POOL
        fan_out = spend_key_hash_outputs(key_from_secret_hex(fixture_key()["secret"]), [(spent_txid, 0, script)],
                                         [(share, DROP_TWO_THEN_TRUE)] * LARGE_POOL)
        self.fan_out = self.node.rpc("sendrawtransaction", fan_out.hex())
        self.share = share
        self.spent = 0

    def add_spends(self, count):
        """count more pool transactions, each spending one output of the fan-out; their txids."""
        txids = []
        for index in range(self.spent, self.spent + count):
            raw = transaction([(self.fan_out, index, SIGNATURE_PUSH, FINAL)], [(self.share - SPEND_FEE, OP_TRUE)])
            txids.append(self.node.rpc("sendrawtransaction", raw.hex()))
        self.spent += count
        self.assertEqual(self.node.rpc("getmempoolinfo")["size"], self.spent + 1)
        return txids

    def connect(self):
        peer = RawPeer(self.node.port, MAGIC, timeout=300)
        self.addCleanup(peer.close)
        handshake(peer)
        return peer

    def repeats_cost(self):
        """A new peer's filter that matches nothing, its first "mempool", then the message thread's CPU seconds
        for REPEATS more and what they announced."""
        peer = self.connect()
        peer.send_frame("filterload", MATCHES_NOTHING)
        peer.send_frame("mempool")
        self.assertEqual(announced(handled(peer)), [])
        pid = self.node.process.pid
        before = thread_cpu_seconds(pid, "msghand")
        peer.send_raw(encode_frame(MAGIC, "mempool", b"") * REPEATS)
        frames = handled(peer, timeout=300)
        return thread_cpu_seconds(pid, "msghand") - before, announced(frames)

    def test_repeats_with_a_filter_that_matches_nothing_cost_the_same_at_ten_times_the_pool(self):
        self.add_spends(SMALL_POOL)
        small, small_announced = self.repeats_cost()
        self.add_spends(LARGE_POOL - SMALL_POOL)
        large, large_announced = self.repeats_cost()
        sys.stderr.write("%d repeated \"mempool\": %.3f s of the message thread at %d pool transactions, %.3f s "
                         "at %d\n" % (REPEATS, small, SMALL_POOL + 1, large, LARGE_POOL + 1))
        self.assertEqual((small_announced, large_announced), ([], []))
        self.assertLess(large, 1.5 * small + CPU_MARGIN)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
