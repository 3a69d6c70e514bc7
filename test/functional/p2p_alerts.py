#!/usr/bin/env python3
"""Network alerts between raw peers and a harness node whose alert key the test made: cancelling, the
special alert, penalties, relay once per peer and never before "version", "-alertnotify" and
"-alerts=0"."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.ecdsa import Key
from test_framework.frames import NETWORK_MAGIC
from test_framework.messages import alert_body, alert_payload
from test_framework.p2p_peer import handshake, read_until, silent
from test_framework.raw_peer import RawPeer
from test_framework.test_node import FIXTURE_BLOCKS, FIXTURE_TIP_TIME, TestNode
from test_framework.util import wait_until

HARNESS = None  # set from the command line
MAGIC = NETWORK_MAGIC["regtest"]
NOW = FIXTURE_TIP_TIME + 60
INT32_MAX = 0x7FFFFFFF
SPECIAL_TEXT = "URGENT: Alert key compromised, upgrade required"


def body(alert_id, **fields):
    """An alert for every version, relayed for 15 minutes and in effect for an hour."""
    fields.setdefault("status_bar", "Alert %d" % alert_id)
    return alert_body(alert_id, NOW + 900, NOW + 3600, **fields)


class AlertTest(unittest.TestCase):
    def setUp(self):
        self.key = Key()
        self.notified = None
        self.node = None

    def tearDown(self):
        if self.node is not None:
            try:
                self.node.stop()
            finally:
                self.node.cleanup()

    def start_node(self, *args, notify=False):
        self.node = TestNode(HARNESS, extra_args=["-debug=net", "-debug=alert", "-fixture=" + FIXTURE_BLOCKS,
                                                  "-mocktime=%d" % NOW,
                                                  "-testalertpubkey=" + self.key.pubkey().hex()] + list(args))
        self.notified = os.path.join(self.node.datadir, "notified.txt")
        if notify:
            self.node.extra_args.append("-alertnotify=echo %s %s >> " + self.notified)
        return self.node.start()

    def peer(self, shake=True):
        peer = RawPeer(self.node.port, MAGIC)
        self.addCleanup(peer.close)
        if shake:
            handshake(peer)
        return peer

    def send(self, peer, alert_body_bytes, key=None):
        peer.send_frame("alert", alert_payload(key or self.key, alert_body_bytes))

    def notifications(self):
        """What the "-alertnotify" commands wrote so far."""
        if not os.path.exists(self.notified):
            return ""
        with open(self.notified, encoding="utf-8") as f:
            return f.read()

    def held(self):
        return sorted(self.node.command_json("alerts")["ids"])

    def score(self, peer):
        addr = "127.0.0.1:%d" % peer.sock.getsockname()[1]
        return self.node.peer(lambda p: p["addr"] == addr)["banscore"]

    def test_cancelling_and_relay_once_per_peer_and_never_before_version(self):
        self.start_node()
        sender, listener = self.peer(), self.peer()
        waiting = self.peer(shake=False)  # connected, no "version" yet

        for alert_id in (3, 5, 7, 9):
            self.send(sender, body(alert_id, priority=alert_id))
        self.assertTrue(wait_until(lambda: self.held() == [3, 5, 7, 9]))
        relayed = [read_until(listener, "alert")[-1] for _ in range(4)]
        self.assertEqual(len(relayed), 4)

        cancelling = body(10, cancel=5, set_cancel=[9], priority=10)
        self.send(sender, cancelling)
        self.assertTrue(wait_until(lambda: self.held() == [7, 10]))
        self.assertEqual(self.node.command_json("alerts")["statusbar"], "Alert 10")
        read_until(listener, "alert")

        # The sender is not sent its own alerts back; a peer that sends one it was sent is ignored.
        self.assertTrue(silent(sender))
        listener.send_frame("alert", alert_payload(self.key, cancelling))
        self.assertTrue(silent(sender))
        self.assertTrue(silent(listener))
        self.assertEqual((self.score(sender), self.score(listener)), (0, 0))

        # Nothing before "version"; the held alerts come with the handshake.
        self.assertTrue(silent(waiting))
        frames = handshake(waiting)
        self.assertEqual(sorted(f.command for f in frames), ["alert", "alert", "sendheaders", "verack", "version"])

    def test_refused_alerts_cost_ten_points_and_the_special_alert_is_taken_only_exactly(self):
        self.start_node()
        peer = self.peer()
        self.send(peer, body(1))
        self.assertTrue(wait_until(lambda: self.held() == [1]))

        self.send(peer, body(2), key=Key())  # not signed with the network's key
        self.assertTrue(wait_until(lambda: self.score(peer) == 10))
        special = dict(cancel=INT32_MAX - 1, priority=INT32_MAX, status_bar=SPECIAL_TEXT)
        self.send(peer, alert_body(INT32_MAX, NOW, INT32_MAX, **dict(special, cancel=INT32_MAX)))
        self.assertTrue(wait_until(lambda: self.score(peer) == 20))
        self.assertEqual(self.held(), [1])

        self.send(peer, alert_body(INT32_MAX, NOW, INT32_MAX, **special))
        self.assertTrue(wait_until(lambda: self.held() == [INT32_MAX]))
        self.assertEqual(self.score(peer), 20)
        self.assertEqual(self.node.command_json("alerts")["statusbar"], SPECIAL_TEXT)

    def test_the_notify_command_gets_the_safe_text_in_quotes_once_per_alert(self):
        self.start_node(notify=True)
        peer = self.peer()
        text = 'Upgrade now! "really" (v2); `touch %s`' % os.path.join(self.node.datadir, "pwned")
        applies = body(1, status_bar=text)
        self.send(peer, applies)
        self.send(peer, applies)  # the same again: already known from this peer
        self.send(peer, body(2, max_ver=70207, status_bar="not for this node"))
        self.assertTrue(wait_until(lambda: self.held() == [1, 2]))
        safe = "Upgrade now really (v2); touch %s" % os.path.join(self.node.datadir, "pwned")
        self.assertTrue(wait_until(lambda: self.notifications() == "%s %s\n" % (safe, safe)), self.notifications())
        self.assertTrue(silent(peer))  # time for a second command that must not come
        self.assertEqual(self.notifications(), "%s %s\n" % (safe, safe))
        self.assertFalse(os.path.exists(os.path.join(self.node.datadir, "pwned")))

    def test_with_alerts_off_the_message_is_not_read(self):
        self.start_node("-alerts=0")
        peer = self.peer()
        peer.send_frame("alert", b"\xfd\xff")  # would not even read
        self.send(peer, body(1), key=Key())
        self.send(peer, body(2))
        self.assertTrue(silent(peer))
        self.assertEqual(self.held(), [])
        self.assertEqual(self.score(peer), 0)


if __name__ == "__main__":
    HARNESS = os.path.abspath(sys.argv.pop(1))
    unittest.main()
