#!/usr/bin/env python3
"""The ban list commands on zorvaned: a manual ban drops the peer and refuses it again, addresses and
subnets as they are listed and compared, end times (default, relative, absolute, saturated), unbanning,
and the list as the next start reads it back, until it is cleared."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import DaemonTestCase
from test_framework.rpc_errors import rpc_error
from test_framework.util import loopback, wait_until

NODE_ARGS = ["-listenonion=0"]
DAY = 86400
LARGEST_TIME = 2 ** 63 - 1
ALREADY_BANNED = (-23, "Error: IP/Subnet already banned")
INVALID = (-23, "Error: Invalid IP/Subnet")
UNBAN_FAILED = (-1, "Error: Unban failed")


class BanListTest(DaemonTestCase):
    node_args = NODE_ARGS


    def entry(self, node, address):
        found = [e for e in node.rpc("listbanned") if e["address"] == address]
        self.assertEqual(len(found), 1, node.rpc("listbanned"))
        return found[0]

    def test_a_banned_peer_is_dropped_and_refused(self):
        a = self.start_node()
        b = self.start_node("-connect=" + loopback(a.port))
        self.assertTrue(wait_until(lambda: len(a.peers()) == 1, timeout=60))

        self.assertIsNone(a.rpc("setban", "127.0.0.1", "add"))
        entry = self.entry(a, "127.0.0.1/32")
        self.assertEqual(list(entry), ["address", "banned_until", "ban_created", "ban_reason"])
        self.assertEqual(entry["ban_reason"], "manually added")
        self.assertEqual(entry["banned_until"], entry["ban_created"] + DAY)
        self.assertTrue(wait_until(lambda: a.peers() == [] and b.peers() == [], timeout=60), a.peers())
        # B keeps dialling; A turns it away at the door.
        self.assertTrue(wait_until(lambda: "dropped (banned)" in a.log(), timeout=60), a.log()[-2000:])
        self.assertEqual(rpc_error(a, "setban", "127.0.0.1", "add"), ALREADY_BANNED)

    def test_addresses_subnets_and_end_times(self):
        node = self.start_node()
        cases = [
            # (target, extra parameters, listed as, end time from the creation time or absolute)
            ("10.0.0.1", [], "10.0.0.1/32", DAY),
            ("::1", [], "::1/128", DAY),
            ("10.1.0.0/16", [1000], "10.1.0.0/16", 1000),
            ("10.2.0.0/255.255.0.0", [None], "10.2.0.0/16", DAY),
            ("10.3.0.0/16", [2000000000, True], "10.3.0.0/16", ("at", 2000000000)),
            # A negative time is the default ban, absolute or not.
            ("10.4.0.0/16", [-5, True], "10.4.0.0/16", DAY),
            # Only an exact true as the last of four parameters makes the time absolute.
            ("10.5.0.0/16", [1000, 1], "10.5.0.0/16", 1000),
            ("10.6.0.0/16", [2000000000, True, "x"], "10.6.0.0/16", 2000000000),
            # A relative time that would pass the largest time ends there.
            ("10.7.0.0/16", [LARGEST_TIME], "10.7.0.0/16", ("at", LARGEST_TIME)),
        ]
        for target, extra, listed, until in cases:
            with self.subTest(target=target, extra=extra):
                self.assertIsNone(node.rpc("setban", target, "add", *extra))
                entry = self.entry(node, listed)
                expected = until[1] if isinstance(until, tuple) else entry["ban_created"] + until
                self.assertEqual(entry["banned_until"], expected)
        # In the order of the subnets' bytes, IPv4 as mapped into IPv6.
        listed = [e["address"] for e in node.rpc("listbanned")]
        self.assertEqual(listed, ["::1/128", "10.0.0.1/32"] + ["10.%d.0.0/16" % n for n in range(1, 8)])

        for target in ("localhost", "10.0.0.300", "10.8.0.0/40", "", "10.8.0.0/"):
            with self.subTest(invalid=target):
                self.assertEqual(rpc_error(node, "setban", target, "add"), INVALID)
        code, message = rpc_error(node, "setban", "10.8.0.1", "ban")
        self.assertEqual(code, -1)
        self.assertTrue(message.startswith('setban "ip(/netmask)" "add|remove" (bantime) (absolute)\n'), message)

    def test_covering_subnets(self):
        node = self.start_node()
        node.rpc("setban", "192.168.1.1", "add")
        # A subnet that holds a banned address is a ban of its own; an address inside a banned subnet is not.
        self.assertIsNone(node.rpc("setban", "192.168.1.0/24", "add"))
        self.assertEqual(rpc_error(node, "setban", "192.168.1.7", "add"), ALREADY_BANNED)
        self.assertEqual(rpc_error(node, "setban", "192.168.1.0/24", "add"), ALREADY_BANNED)
        self.assertIsNone(node.rpc("setban", "192.168.0.0/16", "add"))
        # Only the exact entry can be removed.
        self.assertIsNone(node.rpc("setban", "192.168.1.1", "remove"))
        self.assertEqual(rpc_error(node, "setban", "192.168.1.1", "remove"), UNBAN_FAILED)
        self.assertEqual(rpc_error(node, "setban", "192.168.1.1", "add"), ALREADY_BANNED)
        self.assertEqual([e["address"] for e in node.rpc("listbanned")], ["192.168.0.0/16", "192.168.1.0/24"])

        # An absolute end in the past bans nothing (the saved list drops it): the address can be banned again at
        # once.
        self.assertIsNone(node.rpc("setban", "172.16.0.1", "add", 1000, True))
        self.assertIsNone(node.rpc("setban", "172.16.0.1", "add"))
        entry = self.entry(node, "172.16.0.1/32")
        self.assertEqual(entry["banned_until"], entry["ban_created"] + DAY)

    def test_the_list_outlives_a_restart_until_cleared(self):
        node = self.start_node()
        for target in ("10.0.0.1", "2001:db8::/32", "192.168.0.0/16"):
            node.rpc("setban", target, "add")
        node.rpc("setban", "10.9.0.0/16", "add", 2000000000, True)
        before = node.rpc("listbanned")
        self.assertEqual(len(before), 4)
        self.assertEqual(node.stop(), 0, node.stderr)
        node.start()
        self.assertEqual(node.rpc("listbanned"), before)

        self.assertIsNone(node.rpc("clearbanned"))
        self.assertEqual(node.rpc("listbanned"), [])
        self.assertEqual(node.stop(), 0, node.stderr)
        node.start()
        self.assertEqual(node.rpc("listbanned"), [])
        for command in ("listbanned", "clearbanned"):
            self.assertEqual(rpc_error(node, command, 1)[0], -1)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
