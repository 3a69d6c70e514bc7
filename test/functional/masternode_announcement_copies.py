#!/usr/bin/env python3
"""Copies of a genuine announcement ("mnb") with their address rewritten, across zorvane-testnet-node processes:
the announcement hash leaves the address out, so each copy carries the hash of an announcement every node has
seen. On a network of two enabled masternodes and a wallet node, 200 such copies from one raw peer to the wallet
node add none of their addresses to its address manager, cost the peer nothing, and leave the masternode listed
at its own address."""

import os
import socket
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer
from test_framework.messages import inventory, read_inventory
from test_framework.p2p_peer import handled, read_until
from test_framework.util import loopback

COPIES = 200
MSG_MASTERNODE_ANNOUNCE = 14
# The announcement's address: 16 bytes after the input (outpoint, empty script, sequence), then the port.
ADDRESS_OFFSET = 32 + 4 + 1 + 4
PORT = 4242


def known_addresses(node):
    """The IPv4 addresses of every entry of the node's "peers.dat": new and tried entries of 62 bytes from
    offset 50, each with its 16 address bytes at offset 16."""
    with open(os.path.join(node.chaindir, "peers.dat"), "rb") as f:
        data = f.read()
    new, tried = struct.unpack_from("<ii", data, 38)
    entries = [data[50 + 62 * i:50 + 62 * (i + 1)] for i in range(new + tried)]
    return [socket.inet_ntoa(entry[28:32]) for entry in entries if entry[16:28] == b"\x00" * 10 + b"\xff\xff"]


def copy_address(i):
    return "9.9.%d.%d" % (i // 250, i % 250 + 1)


def with_address(announcement, ip, port):
    """The announcement's bytes with another IPv4 endpoint."""
    endpoint = b"\x00" * 10 + b"\xff\xff" + socket.inet_aton(ip) + struct.pack(">H", port)
    return announcement[:ADDRESS_OFFSET] + endpoint + announcement[ADDRESS_OFFSET + 18:]


class AnnouncementCopiesTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 1, "node_args": ["-debug=addrman"]}

    def genuine_announcement(self, node, mn):
        """The announcement of `mn` as `node` serves it: asked for by its outpoint ("nxeg"), then fetched."""
        peer = raw_peer(self, node)
        prev = bytes.fromhex(mn.txid)[::-1]
        peer.send_frame("nxeg", prev + struct.pack("<I", mn.index) + b"\x00" + struct.pack("<I", 0xFFFFFFFF))
        announced = []
        while not announced:
            frame = read_until(peer, "inv", timeout=60)[-1]
            announced = [h for t, h in read_inventory(frame.payload) if t == MSG_MASTERNODE_ANNOUNCE]
        peer.send_frame("getdata", inventory([(MSG_MASTERNODE_ANNOUNCE, announced[0])]))
        return read_until(peer, "mnb", timeout=60)[-1].payload

    def test_rewritten_addresses_of_a_genuine_announcement_reach_no_address_manager(self):
        network = self.network
        target = network.wallets[0]
        victim = network.masternodes[0]
        genuine = self.genuine_announcement(target, victim)
        own_address = loopback(victim.port)
        self.assertEqual(genuine, with_address(genuine, "127.0.0.1", victim.port), "the address is where it is read")

        peer = raw_peer(self, target)
        for i in range(COPIES):
            peer.send_frame("mnb", with_address(genuine, copy_address(i), PORT))
        handled(peer)

        log = target.log()
        added = [line for line in log.splitlines() if "Added 9.9." in line]
        self.assertEqual(added, [], "addresses of copies were added")
        sender = loopback(peer.sock.getsockname()[1])
        self.assertEqual(target.peer(lambda p: p["addr"] == sender)["banscore"], 0)
        self.assertEqual(self.network.statuses(target).get(victim.listed_as), "ENABLED")
        self.assertEqual(target.rpc("masternodelist", "addr", victim.listed_as)[victim.listed_as], own_address)

        # What the address manager holds, as a clean stop writes it.
        network.stop_node(target)
        known = known_addresses(target)
        self.assertFalse([ip for ip in known if ip.startswith("9.9.")], "copies' addresses held: %s" % known)


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
