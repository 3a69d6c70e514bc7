#!/usr/bin/env python3
"""The peer and connection commands on three zorvaned nodes over loopback: A listens, B dials it with
-connect, C with -addnode. The added-node list and one-try connections, disconnection, switching the
network off and on, pings, and the reports of the peers, the byte totals and the network."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, DaemonTestCase
from test_framework.rpc_errors import rpc_error
from test_framework.util import loopback, wait_until

NODE_ARGS = ["-listenonion=0"]
# The keys of a "getpeerinfo" object in their order; the optional ones may be left out.
PEER_KEYS = [
    "id", "addr", "addrlocal", "services", "relaytxes", "lastsend", "lastrecv", "bytessent", "bytesrecv",
    "conntime", "timeoffset", "pingtime", "minping", "pingwait", "version", "subver", "inbound",
    "startingheight", "banscore", "synced_headers", "synced_blocks", "inflight", "whitelisted",
    "bytessent_per_msg", "bytesrecv_per_msg",
]
OPTIONAL_PEER_KEYS = {"addrlocal", "pingtime", "minping", "pingwait", "banscore", "synced_headers",
                      "synced_blocks", "inflight"}
NET_TOTALS_KEYS = ["totalbytesrecv", "totalbytessent", "timemillis", "uploadtarget"]
UPLOAD_TARGET_KEYS = ["timeframe", "target", "target_reached", "serve_historical_blocks", "bytes_left_in_cycle",
                      "time_left_in_cycle"]
NETWORK_INFO_KEYS = ["version", "subversion", "protocolversion", "localservices", "localrelay", "timeoffset",
                     "networkactive", "connections", "networks", "relayfee", "localaddresses", "warnings"]
NETWORK_KEYS = ["name", "limited", "reachable", "proxy", "proxy_randomize_credentials"]
# A loopback port nothing of the test listens on.
ABSENT = "127.0.0.1:1"
NOT_ADDED = (-24, "Error: Node has not been added.")


class PeerCommandsTest(DaemonTestCase):
    node_args = NODE_ARGS

    def setUp(self):
        super().setUp()
        try:
            self.a = self.start_node()
            self.b = self.start_node("-connect=" + loopback(self.a.port))
            self.c = self.start_node("-addnode=" + loopback(self.a.port))
            self.assertTrue(wait_until(lambda: self.handshaken(self.a, 2), timeout=60), self.a.peers())
        except BaseException:
            self.tearDown()  # not called after a failed setUp: stop what did start
            raise

    @staticmethod
    def handshaken(node, count):
        peers = node.peers()
        return len(peers) == count and all(p["version"] == 70208 for p in peers)


    def test_added_nodes_and_one_try_connections(self):
        name = loopback(self.a.port)
        self.assertTrue(wait_until(lambda: self.c.rpc("getaddednodeinfo", True)[0]["connected"], timeout=60))
        listed = [{"addednode": name, "connected": True, "addresses": [{"address": name, "connected": "outbound"}]}]
        # The first parameter is never read: any kind of value lists the whole list.
        for dummy in (True, False, "x", 0):
            self.assertEqual(self.c.rpc("getaddednodeinfo", dummy), listed)
        self.assertEqual(self.c.rpc("getaddednodeinfo", True, name), listed)
        self.assertEqual(rpc_error(self.c, "getaddednodeinfo", True, ABSENT), NOT_ADDED)

        self.assertEqual(rpc_error(self.c, "addnode", name, "add"), (-23, "Error: Node already added"))
        self.assertIsNone(self.c.rpc("addnode", name, "remove"))
        self.assertEqual(self.c.rpc("getaddednodeinfo", True), [])
        self.assertEqual(rpc_error(self.c, "addnode", name, "remove"), NOT_ADDED)
        self.assertEqual(rpc_error(self.c, "getaddednodeinfo", True, name), NOT_ADDED)
        # Removal leaves the connection open.
        self.assertEqual(len(self.c.peers()), 1)
        # A name added while the list thread sleeps is listed, not yet connected.
        self.assertIsNone(self.c.rpc("addnode", ABSENT, "add"))
        self.assertEqual(self.c.rpc("getaddednodeinfo", True),
                         [{"addednode": ABSENT, "connected": False, "addresses": []}])

        # A one-try connection is made at once and never enters the list.
        c_name = loopback(self.c.port)
        self.assertIsNone(self.a.rpc("addnode", c_name, "onetry"))
        self.assertTrue(wait_until(lambda: any(p["addr"] == c_name and not p["inbound"] for p in self.a.peers()),
                                   timeout=60), self.a.peers())
        self.assertEqual(self.a.rpc("getaddednodeinfo", True), [])
        self.assertEqual(rpc_error(self.a, "addnode", c_name, "remove"), NOT_ADDED)

        for params in ([name, "connect"], [name, "add", 1], [name]):
            with self.subTest(params=params):
                code, message = rpc_error(self.a, "addnode", *params)
                self.assertEqual(code, -1)
                self.assertTrue(message.startswith('addnode "node" "add|remove|onetry"\n'), message)
        self.assertEqual(rpc_error(self.a, "getaddednodeinfo")[0], -1)
        self.assertEqual(rpc_error(self.a, "addnode", 5, "add"), (-1, "JSON value is not a string as expected"))

    def test_network_activity_and_disconnection(self):
        # Switching B's network off drops its peer; switching it on lets -connect dial again.
        self.assertEqual(rpc_error(self.b, "setnetworkactive", "false"),
                         (-1, "JSON value is not a boolean as expected"))
        self.assertFalse(self.b.rpc("setnetworkactive", False))
        self.assertFalse(self.b.rpc("getnetworkinfo")["networkactive"])
        self.assertTrue(wait_until(lambda: self.b.peers() == [] and self.handshaken(self.a, 1), timeout=60),
                        (self.a.peers(), self.b.peers()))
        self.assertEqual(self.b.rpc("getconnectioncount"), 0)
        self.assertTrue(self.b.rpc("setnetworkactive", True))
        self.assertTrue(self.b.rpc("getnetworkinfo")["networkactive"])
        self.assertTrue(wait_until(lambda: self.handshaken(self.b, 1) and self.handshaken(self.a, 2), timeout=60))

        self.assertEqual(rpc_error(self.a, "disconnectnode", ABSENT), (-29, "Node not found in connected nodes"))
        # An inbound peer, named as A shows it, is dropped.
        victim = [p for p in self.a.peers() if p["inbound"]][0]
        self.assertIsNone(self.a.rpc("disconnectnode", victim["addr"]))
        self.assertTrue(wait_until(lambda: victim["id"] not in [p["id"] for p in self.a.peers()], timeout=60))

    def test_ping_and_the_peer_report(self):
        # Every peer answered the ping sent after the handshake.
        self.assertTrue(wait_until(lambda: all("pingtime" in p for p in self.a.peers()), timeout=60), self.a.peers())
        sent = {p["id"]: p["bytessent_per_msg"]["ping"] for p in self.a.peers()}
        self.assertIsNone(self.a.rpc("ping"))
        # One more ping of 32 bytes to each peer (or more, should the routine one fall due), and its answer.
        self.assertTrue(wait_until(lambda: all(p["bytessent_per_msg"].get("ping") >= sent[p["id"]] + 32 and
                                               p["bytesrecv_per_msg"].get("pong", 0) >= 64
                                               for p in self.a.peers()), timeout=60), self.a.peers())
        self.assertTrue(wait_until(lambda: all("pingwait" not in p for p in self.a.peers()), timeout=60))
        for peer in self.a.peers():
            self.assertGreater(peer["pingtime"], 0)
            self.assertLessEqual(peer["minping"], peer["pingtime"])

        outbound = self.b.peer()
        inbound = [p for p in self.a.peers() if p["inbound"]]
        self.assertEqual(len(inbound), 2)
        for peer in [outbound] + inbound:
            keys = list(peer)
            self.assertEqual(keys, [k for k in PEER_KEYS if k in peer], keys)
            self.assertEqual(set(PEER_KEYS) - set(keys) - OPTIONAL_PEER_KEYS, set())
            self.assertEqual(peer["services"], "0000000000000005")
            self.assertEqual((peer["version"], peer["subver"], peer["startingheight"]), (70208, "/QVXO:5.2.2/", 0))
            self.assertEqual((peer["banscore"], peer["synced_headers"], peer["inflight"]), (0, -1, []))
            self.assertFalse(peer["whitelisted"])
            for counters in (peer["bytessent_per_msg"], peer["bytesrecv_per_msg"]):
                self.assertEqual(list(counters), sorted(counters))
                self.assertTrue(all(n > 0 for n in counters.values()), counters)
                self.assertIn("version", counters)
                self.assertEqual(counters["verack"], 24)
        self.assertFalse(outbound["inbound"])
        self.assertEqual(outbound["addr"], loopback(self.a.port))
        self.assertTrue(all(p["inbound"] and p["addr"].startswith("127.0.0.1:") for p in inbound))
        # Only the side that dialled asks for addresses.
        self.assertIn("getaddr", inbound[0]["bytesrecv_per_msg"])
        self.assertNotIn("getaddr", inbound[0]["bytessent_per_msg"])

    def test_byte_totals_and_the_network_report(self):
        peers = self.a.peers()
        # The wall clock, whatever the test clock says.
        self.a.rpc("setmocktime", 1400000000)
        totals = self.a.rpc("getnettotals")
        self.assertEqual(list(totals), NET_TOTALS_KEYS)
        self.assertLess(abs(totals["timemillis"] - time.time() * 1000), 600000)
        self.assertGreaterEqual(totals["totalbytesrecv"], sum(p["bytesrecv"] for p in peers))
        self.assertGreaterEqual(totals["totalbytessent"], sum(p["bytessent"] for p in peers))
        self.assertEqual(totals["uploadtarget"], {"timeframe": 86400, "target": 0, "target_reached": False,
                                                  "serve_historical_blocks": True, "bytes_left_in_cycle": 0,
                                                  "time_left_in_cycle": 0})
        self.assertEqual(list(totals["uploadtarget"]), UPLOAD_TARGET_KEYS)

        info = self.a.rpc("getnetworkinfo")
        self.assertEqual(list(info), NETWORK_INFO_KEYS)
        self.assertEqual((info["version"], info["subversion"], info["protocolversion"]),
                         (5020200, "/QVXO:5.2.2/", 70208))
        self.assertEqual(info["localservices"], "0000000000000005")
        self.assertTrue(info["localrelay"])
        self.assertTrue(info["networkactive"])
        self.assertEqual(info["connections"], 2)
        self.assertEqual([n["name"] for n in info["networks"]], ["ipv4", "ipv6", "onion"])
        for network in info["networks"]:
            self.assertEqual(list(network), NETWORK_KEYS)
            self.assertEqual((network["proxy"], network["proxy_randomize_credentials"]), ("", False))
        self.assertEqual(info["relayfee"], 0.00001)
        self.assertEqual(info["warnings"], "")


class LoneNodeNetworkReportTest(DaemonTestCase):
    node_args = NODE_ARGS

    def test_proxy_relay_options_and_the_report(self):
        proxy = "127.0.0.1:%d" % 9  # only reported: this node dials nobody
        node = self.start_node("-proxy=" + proxy, "-blocksonly", "-minrelaytxfee=0.00002")
        info = node.rpc("getnetworkinfo")
        self.assertFalse(info["localrelay"])
        self.assertEqual(info["relayfee"], 0.00002)
        self.assertEqual(info["connections"], 0)
        for network in info["networks"]:
            self.assertEqual((network["proxy"], network["proxy_randomize_credentials"]), (proxy, True), network)
        # A proxy turns listening off by default, and with it the addresses offered to peers.
        self.assertEqual(node.rpc("getnetworkinfo")["localaddresses"], [])
        listening = self.start_node("-externalip=1.2.3.4")
        self.assertEqual(listening.rpc("getnetworkinfo")["localaddresses"],
                         [{"address": "1.2.3.4", "port": listening.port, "score": 4}])
        # With the network off a one-try connection does nothing.
        node.rpc("setnetworkactive", False)
        self.assertIsNone(node.rpc("addnode", ABSENT, "onetry"))
        self.assertEqual(node.rpc("getconnectioncount"), 0)


class NamedPeerTest(DaemonTestCase):
    node_args = NODE_ARGS

    def test_a_node_added_by_host_name(self):
        a = self.start_node()
        name = "localhost:%d" % a.port
        b = self.start_node("-addnode=" + name)
        self.assertTrue(wait_until(lambda: b.rpc("getaddednodeinfo", True)[0]["connected"], timeout=60))
        # Matched by the name it was dialled by; its address is the one the name led to.
        [info] = b.rpc("getaddednodeinfo", True, name)
        self.assertEqual(info["addresses"][0]["connected"], "outbound")
        self.assertIn(info["addresses"][0]["address"], ("127.0.0.1:%d" % a.port, "[::1]:%d" % a.port))
        self.assertEqual(b.peer()["addr"], name)
        self.assertIsNone(b.rpc("disconnectnode", name))
        self.assertTrue(wait_until(lambda: b.peers() == [], timeout=60))


class SyncedPeerReportTest(DaemonTestCase):
    node_args = NODE_ARGS

    def test_the_heights_known_of_a_peer_that_served_the_chain(self):
        full = self.start_node(*FIXTURE_ARGS, height=FIXTURE_HEIGHT)
        empty = self.start_node("-connect=" + loopback(full.port), "-maxtipage=2000000000")
        empty.wait_for_blocks(FIXTURE_HEIGHT)
        self.assertTrue(wait_until(lambda: empty.peer()["synced_blocks"] == FIXTURE_HEIGHT, timeout=60))
        peer = empty.peer()
        self.assertEqual((peer["startingheight"], peer["synced_headers"], peer["inflight"]), (FIXTURE_HEIGHT,
                                                                                           FIXTURE_HEIGHT, []))
        self.assertEqual(full.peer()["startingheight"], 0)


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
