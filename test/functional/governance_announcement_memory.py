#!/usr/bin/env python3
"""One raw peer announces a million governance hashes, objects and votes, to a regression-test zorvaned node
whose masternode synchronisation has finished, and leaves. The node asks it for no more than one peer may be
asked for, and within seconds of the peer's going the node's resident memory is within a few MB of what it was: an
announcement holds nothing, a request only while its peer stays. Argument: zorvaned."""

import os
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.frames import NETWORK_MAGIC, encode_frame
from test_framework.governance_messages import MSG_GOVERNANCE_OBJECT, MSG_GOVERNANCE_OBJECT_VOTE
from test_framework.masternode_network import raw_peer
from test_framework.messages import compact_size
from test_framework.p2p_peer import handled
from test_framework.util import resident_bytes, wait_masternode_sync_finished, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
NODE_ARGS = ["-listenonion=0"] + FIXTURE_ARGS
HASHES = 1000000
# The most items one "inv" may carry.
PER_MESSAGE = 50000
# A warm-up peer first, so that what any first connection allocates is counted before.
WARM_UP_HASHES = 2 * PER_MESSAGE
# Holding the announced hashes costs over 100 MB; what the allocator keeps of freed pages, which the order of
# the threads' allocations decides, has reached 12 MB on a loaded machine.
RSS_GROWTH_LIMIT = 24 * 1024 * 1024


def announcements(count):
    """"inv" frames of `count` random hashes, objects and votes in turn."""
    frames = []
    for start in range(0, count, PER_MESSAGE):
        n = min(PER_MESSAGE, count - start)
        digests = os.urandom(32 * n)
        kinds = (struct.pack("<I", MSG_GOVERNANCE_OBJECT), struct.pack("<I", MSG_GOVERNANCE_OBJECT_VOTE))
        items = b"".join(kinds[i % 2] + digests[32 * i:32 * i + 32] for i in range(n))
        frames.append(encode_frame(MAGIC, "inv", compact_size(n) + items))
    return frames


def settling_readings(pid, seconds=3):
    """The process's resident memory, read every tenth of a second for a few seconds."""
    readings = []
    for _ in range(seconds * 10):
        readings.append(resident_bytes(pid))
        time.sleep(0.1)
    return readings


class GovernanceAnnouncementMemoryTest(DaemonTestCase):
    node_args = NODE_ARGS

    def announce_and_leave(self, node, count):
        peer = raw_peer(self, node)
        for frame in announcements(count):
            peer.send_raw(frame)
        handled(peer, timeout=300)
        peer.close()
        self.assertTrue(wait_until(lambda: node.peers() == [], 60), node.peers())

    def test_a_million_announced_hashes_leave_with_their_peer(self):
        node = self.start_node(height=FIXTURE_HEIGHT)
        wait_masternode_sync_finished([node])
        pid = node.process.pid
        self.announce_and_leave(node, WARM_UP_HASHES)
        # The node gives freed memory back to the system at most once a second: the least of a few
        # seconds' readings is what it holds.
        before = min(settling_readings(pid))
        self.announce_and_leave(node, HASHES)
        growth = lambda: resident_bytes(pid) - before
        held_back = wait_until(lambda: growth() < RSS_GROWTH_LIMIT, 30)
        sys.stderr.write("resident memory after %d announced governance hashes: %+.1f MB\n" %
                         (HASHES, growth() / 1e6))
        self.assertTrue(held_back, growth())


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
