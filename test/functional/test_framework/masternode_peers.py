"""A zorvaned node on the regtest chain fixture and raw peers that speak the masternode layer's
messages to it: connecting, the peer's address and score as the node sees them, the node's log."""

import re
import struct

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import compact_size, var_bytes
from test_framework.p2p_peer import handshake
from test_framework.raw_peer import RawPeer
from test_framework.util import loopback, wait_until

MAGIC = NETWORK_MAGIC["regtest"]
NODE_ARGS = ["-debug=masternode", "-debug=net", "-listenonion=0"] + FIXTURE_ARGS


def tx_in(prev_hash, index=0):
    """A transaction input spending (prev_hash, index) with an empty script and the final sequence."""
    return prev_hash + struct.pack("<I", index) + var_bytes(b"") + struct.pack("<I", 0xFFFFFFFF)


def serialized_transaction(inputs, outputs):
    """Version 1, lock time 0; inputs are serialized inputs (tx_in), outputs (amount, script) pairs."""
    data = struct.pack("<i", 1) + compact_size(len(inputs)) + b"".join(inputs) + compact_size(len(outputs))
    for amount, script in outputs:
        data += struct.pack("<q", amount) + var_bytes(script)
    return data + struct.pack("<I", 0)


class MasternodePeerTestCase(DaemonTestCase):
    node_args = NODE_ARGS

    def setUp(self):
        super().setUp()
        self.node = self.start_node(height=FIXTURE_HEIGHT)

    def connect(self):
        peer = RawPeer(self.node.port, MAGIC)
        self.addCleanup(peer.close)
        handshake(peer)
        return peer

    def addr(self, peer):
        return loopback(peer.sock.getsockname()[1])

    def score(self, peer):
        addr = self.addr(peer)
        self.assertTrue(wait_until(lambda: any(p["addr"] == addr for p in self.node.peers())))
        return self.node.peer(lambda p: p["addr"] == addr)["banscore"]

    def wait_for_log(self, pattern, timeout=30):
        found = re.compile(pattern)
        self.assertTrue(wait_until(lambda: found.search(self.node.log()), timeout), self.node.log()[-3000:])
