#!/usr/bin/env python3
"""Lines a peer can have written at will, across zorvane-testnet-node processes: on a network of two enabled
masternodes and a wallet node logging no debug category, one raw peer sends the wallet node 100,000 copies of
each of these messages, all naming a listed masternode or refused before any check that costs the peer:
an unsigned ping on a block too old, an announcement older than the listed one, one of an outdated protocol, a
signed one of a collateral nobody holds, a payment vote, a SwiftLock vote and a mixing queue each with a bad
signature, and a verification of a height beyond the tip. Each is refused with the line it always had, but the
whole flood grows debug.log by less than 1 MB, and the peer is scored nothing."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.ecdsa import Key
from test_framework.frames import NETWORK_MAGIC, encode_frame
from test_framework.masternode_messages import announcement, lock_vote, payee_script, payment_vote, ping
from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer
from test_framework.masternode_peers import tx_in
from test_framework.messages import var_bytes
from test_framework.p2p_peer import handled
from test_framework.util import loopback

COPIES = 100000
BATCH = 2000
LOG_LIMIT = 1024 * 1024
OUTDATED_PROTOCOL = 70000
BAD_SIGNATURE = b"\x1b" + b"\x01" * 64


def wire_hash(hex_text):
    return bytes.fromhex(hex_text)[::-1]


def verification(first, second, height):
    """A verification broadcast ("mnv", both signatures set) of two collaterals for a block height."""
    endpoint = b"\x00" * 10 + b"\xff\xff" + bytes([127, 0, 0, 1]) + struct.pack(">H", 17899)
    return (tx_in(*first) + tx_in(*second) + endpoint + struct.pack("<ii", 7, height) + var_bytes(BAD_SIGNATURE)
            + var_bytes(BAD_SIGNATURE))


def queue(collateral, when):
    """A mixing queue ("nxq") of the masternode's collateral, announced at `when`."""
    return struct.pack("<i", 1) + tx_in(*collateral) + struct.pack("<q", when) + b"\x00" + var_bytes(BAD_SIGNATURE)


class LogFloodTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 1, "log_categories": False}

    def messages(self):
        """(command, the line it is refused with, payload) of each message of the flood."""
        network = self.network
        first, second = network.masternodes
        victim = (wire_hash(first.txid), first.index)
        other = (wire_hash(second.txid), second.index)
        controller = network.controller
        tip = controller.rpc("getblockcount")
        old_block = wire_hash(controller.rpc("getblockhash", tip - 30))
        coinbases = (controller.rpc("getblock", controller.rpc("getblockhash", h))["tx"][0] for h in range(1, tip))
        coin = wire_hash(next(txid for txid in coinbases if controller.rpc("gettxout", txid, 0) is not None))
        clock = network.clock
        return [
            ("mnp", "block hash is too old", ping(*victim, old_block, clock)),
            ("mnb", "CMasternodeBroadcast::Update -- Bad sigTime",
             announcement(Key(), Key(), victim[0], index=victim[1], sig_time=1000000)),
            ("mnb", "ignoring outdated Masternode",
             announcement(Key(), Key(), os.urandom(32), protocol=OUTDATED_PROTOCOL, sig_time=clock)),
            ("mnb", "Rejected Masternode entry", announcement(Key(), Key(), os.urandom(32), sig_time=clock)),
            ("mnw", "Got bad Masternode payment signature",
             payment_vote(victim, tip - 5, payee_script(b"\x02" * 33), BAD_SIGNATURE)[0]),
            ("txlvote", "CTxLockVote::IsValid -- Signature invalid",
             lock_vote(os.urandom(32), (coin, 0), victim, BAD_SIGNATURE)),
            ("mnv", "Can't get block hash for unknown block height", verification(victim, other, tip + 1000)),
            ("nxq", "Got bad Masternode queue signature", queue(victim, clock)),
        ]

    def test_a_flood_of_refused_messages_barely_grows_the_log(self):
        target = self.network.wallets[0]
        magic = NETWORK_MAGIC["regtest"]
        peer = raw_peer(self, target)
        sender = loopback(peer.sock.getsockname()[1])
        growth = []
        for command, line, payload in self.messages():
            frames = encode_frame(magic, command, payload) * BATCH
            before = os.path.getsize(target.log_path)
            for _ in range(COPIES // BATCH):
                peer.send_raw(frames)
                handled(peer)
            growth.append((command, line, os.path.getsize(target.log_path) - before))
            self.assertIn(line, target.log(), "%s is refused with its line" % command)
        sys.stderr.write("debug.log growth per %d copies: %s\n"
                         % (COPIES, ", ".join("%s (%s) +%d bytes" % item for item in growth)))
        self.assertEqual(target.peer(lambda p: p["addr"] == sender)["banscore"], 0)
        self.assertLess(sum(size for _, _, size in growth), LOG_LIMIT)


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
