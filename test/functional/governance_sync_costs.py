#!/usr/bin/env python3
"""What a "govsync" naming one object costs a wallet node (the target) of a network of two enabled masternodes
across zorvane-testnet-node processes. The masternodes change their votes on a proposal two thousand times; the
target keeps the vote in force of each masternode and signal, no more. A raw peer asking for the proposal's votes
gets them once; its repeats within the hour get nothing, so that eight peers repeating it leave an honest peer's
ping as it was. Once the hour is over the request is answered again, and a peer that connects anew gets every
vote."""

import os
import statistics
import struct
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.frames import HEADER_SIZE, encode_frame
from test_framework.governance_messages import MSG_GOVERNANCE_OBJECT, MSG_GOVERNANCE_OBJECT_VOTE
from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer, wait_for
from test_framework.messages import compact_size, read_inventory
from test_framework.p2p_peer import handled, read_until
from test_framework.raw_peer import PeerClosed

VOTES = 2000
SIGNALS = ("funding", "valid", "delete", "endorsed")
# A "delete" yes of either masternode would flag the proposal deleted, and a deleted object is not synced.
OUTCOMES = {"funding": ("yes", "no", "abstain"), "valid": ("yes", "no", "abstain"), "delete": ("no", "abstain"),
            "endorsed": ("yes", "no", "abstain")}
# A filter with bytes, all clear: it holds none of the votes, so every vote is asked for.
HOLDS_NONE = compact_size(64) + bytes(64) + struct.pack("<IIB", 5, 0, 1)
# What regtest keeps a fulfilled request (the whole-store "govsync" too): the hour of the main network.
FULFILLED_REQUEST_SECONDS = 5 * 60
REPEATS = 20
INV_ITEM_SIZE = 36
# What a repeat may bring back, in announcements and counts.
BYTES_PER_REPEAT_LIMIT = 100
FLOODERS = 8
FLOOD_REQUESTS = 30
PINGS = 10
# The flood may add this much to the honest peer's median ping, beside three times the quiet one.
PING_MARGIN = 0.1


def sync_request(proposal):
    return proposal + HOLDS_NONE


def answer(peer):
    """What the node sent the peer in answer to what it sent before: the governance items it announced, the
    "ssc" counts and the bytes they took. The announcements leave on the send cycle after the request was
    handled: a second ping's answer comes after them."""
    items, counts, size = [], [], 0
    for frame in handled(peer) + handled(peer):
        if frame.command == "inv":
            governance = [item for item in read_inventory(frame.payload)
                          if item[0] in (MSG_GOVERNANCE_OBJECT, MSG_GOVERNANCE_OBJECT_VOTE)]
            items += governance
            size += INV_ITEM_SIZE * len(governance)
        elif frame.command == "ssc":
            counts.append(struct.unpack("<ii", frame.payload))
            size += HEADER_SIZE + len(frame.payload)
    return items, counts, size


def cpu_seconds(pid):
    """The user and system time the process used so far."""
    with open("/proc/%d/stat" % pid, encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def ping_time(peer):
    nonce = os.urandom(8)
    start = time.monotonic()
    peer.send_frame("ping", nonce)
    while read_until(peer, "pong", timeout=120)[-1].payload != nonce:
        pass
    return time.monotonic() - start


class Drain(threading.Thread):
    """Reads everything the node sends a peer until the connection closes, so that no send buffer fills."""

    def __init__(self, peer):
        super().__init__(daemon=True)
        self.peer = peer

    def run(self):
        try:
            while True:
                self.peer.read_frame(timeout=3600)
        except (PeerClosed, OSError, TimeoutError):
            pass


class GovernanceSyncCostTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 1}

    def cast_votes(self, proposal_text):
        """VOTES votes of the two masternodes, a second apart per round, each round changing every signal's
        outcome; the hashes of the last round's, which are in force."""
        network = self.network
        controller = network.controller
        cast = 0
        while True:
            network.advance(1)
            last_round = cast >= VOTES - 2 * len(SIGNALS)
            for signal in SIGNALS:
                outcomes = OUTCOMES[signal][-1:] if last_round else OUTCOMES[signal]
                for outcome in outcomes:
                    reply = controller.rpc("gobject", "vote-many", proposal_text, signal, outcome)
                    self.assertTrue(reply["overall"].startswith("Voted successfully 2 time(s)"), reply)
                    cast += 2
            if last_round:
                break
        votes = controller.rpc("gobject", "getvotes", proposal_text)
        newest = {}
        for digest, text in votes.items():
            outpoint, when, _, signal = text.rsplit(":", 3)
            key = (outpoint, signal)
            if key not in newest or int(when) > newest[key][0]:
                newest[key] = (int(when), digest)
        return cast, {digest for _, digest in newest.values()}

    def test_repeated_vote_requests_cost_the_node_nothing(self):
        network = self.network
        target = network.wallets[0]
        proposal_text = network.submit_proposal(target, "sync-costs")[0]
        proposal = bytes.fromhex(proposal_text)[::-1]

        cast, in_force = self.cast_votes(proposal_text)
        held = lambda: set(target.rpc("gobject", "getvotes", proposal_text))
        wait_for(lambda: in_force <= held(), "the votes in force on the target", timeout=120)
        stored = held()
        sys.stderr.write("%d votes cast; the target holds %d\n" % (cast, len(stored)))
        with self.subTest("the vote file keeps the vote in force of each masternode and signal"):
            self.assertEqual(len(stored), len(network.masternodes) * len(SIGNALS))
            self.assertEqual(stored, in_force)
        wanted = {(MSG_GOVERNANCE_OBJECT_VOTE, bytes.fromhex(digest)[::-1]) for digest in stored}

        asker = raw_peer(self, target)
        answer(asker)
        with self.subTest("the votes once, the repeats nothing"):
            asker.send_frame("govsync", sync_request(proposal))
            items, counts, _ = answer(asker)
            self.assertEqual(set(items), {(MSG_GOVERNANCE_OBJECT, proposal)} | wanted)
            self.assertEqual(counts, [(10, 1), (11, len(wanted))])
            cpu_before = cpu_seconds(target.process.pid)
            for _ in range(REPEATS):
                asker.send_frame("govsync", sync_request(proposal))
            items, counts, size = answer(asker)
            cpu = cpu_seconds(target.process.pid) - cpu_before
            sys.stderr.write("%d repeats brought back %d bytes: %d items, %d counts; the target's CPU: %.1f ms a "
                             "repeat\n" % (REPEATS, size, len(items), len(counts), 1000 * cpu / REPEATS))
            self.assertLess(size / REPEATS, BYTES_PER_REPEAT_LIMIT)
            self.assertEqual((len(items), counts), (0, []))
            self.assertEqual(target.peer(lambda p: p["subver"].startswith("/raw-peer"))["banscore"], 0)

        with self.subTest("an honest peer's ping under eight repeating peers"):
            honest = raw_peer(self, target)
            quiet = statistics.median(ping_time(honest) for _ in range(PINGS))
            flooders = [raw_peer(self, target) for _ in range(FLOODERS)]
            for peer in flooders:
                Drain(peer).start()
                peer.send_raw(encode_frame(peer.magic, "govsync", sync_request(proposal)) * FLOOD_REQUESTS)
            flooded = statistics.median(ping_time(honest) for _ in range(PINGS))
            sys.stderr.write("median ping: %.4f s quiet, %.4f s under the flood\n" % (quiet, flooded))
            self.assertLess(flooded, PING_MARGIN + 3 * quiet)
            for peer in flooders:
                peer.close()

        with self.subTest("answered again once the interval is over, and on a new connection"):
            network.advance(FULFILLED_REQUEST_SECONDS)
            asker.send_frame("govsync", sync_request(proposal))
            items, counts, _ = answer(asker)
            # It heard of every vote on this connection already.
            self.assertEqual(counts, [(10, 1), (11, 0)])
            self.assertEqual(items, [(MSG_GOVERNANCE_OBJECT, proposal)])
            newcomer = raw_peer(self, target)
            newcomer.send_frame("govsync", sync_request(proposal))
            items, counts, _ = answer(newcomer)
            self.assertEqual(set(items), {(MSG_GOVERNANCE_OBJECT, proposal)} | wanted)
            self.assertEqual(counts, [(10, 1), (11, len(wanted))])


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
