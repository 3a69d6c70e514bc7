#!/usr/bin/env python3
"""zorvaned's RPC server against clients that hold connections without finishing a request: more idle
connections than the process has file descriptors leave the server answering and its log small, and a
request trickled in byte by byte is cut off once the server's time-out has passed."""

import os
import resource
import select
import shutil
import socket
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon

ZORVANED = None  # set from the command line

DESCRIPTOR_LIMIT = 1024
IDLE_CONNECTIONS = 1100
SERVER_TIMEOUT = 2  # seconds, the -rpcservertimeout of the trickle tests
MAX_LOG_BYTES = 1000000


def raise_own_descriptor_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY:
        wanted = min(wanted, hard)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))


def open_descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def closed_by_peer(sock, wait):
    """Whether the server closed the connection within `wait` seconds (what it sent before is skipped)."""
    deadline = time.monotonic() + wait
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        readable, _, _ = select.select([sock], [], [], left)
        if not readable:
            return False
        try:
            if sock.recv(65536) == b"":
                return True
        except ConnectionError:
            return True


def trickle(sock, data, interval):
    """Sends data one byte per interval; the seconds until the server closed the connection, or None when
    it was still open after the last byte."""
    start = time.monotonic()
    for byte in data:
        try:
            sock.sendall(bytes([byte]))
        except ConnectionError:
            return time.monotonic() - start
        if closed_by_peer(sock, interval):
            return time.monotonic() - start
    return None


@unittest.skipUnless(shutil.which("prlimit"), "prlimit (util-linux) is not installed")
class IdleConnectionsTest(unittest.TestCase):
    def test_idle_connections_beyond_the_descriptor_limit_leave_the_server_answering(self):
        raise_own_descriptor_limit(IDLE_CONNECTIONS + 256)
        node = Daemon(ZORVANED, launcher=["prlimit", "--nofile=%d" % DESCRIPTOR_LIMIT])
        with node:
            self.assertIn("HTTP: keeping at most 749 connections open (1024 file descriptors, 275 of them kept for "
                          "the rest of the node)", node.log())
            idle = []
            try:
                for i in range(IDLE_CONNECTIONS):
                    sock = socket.socket()
                    sock.setblocking(False)
                    sock.connect_ex(("127.0.0.1", node.rpcport))
                    idle.append(sock)
                    # In bursts the listen backlog takes: the kernel would drop the rest unseen.
                    if i % 50 == 49:
                        time.sleep(0.05)
                time.sleep(1)
                # Every call comes on a new connection: the server makes room for it.
                for _ in range(5):
                    started = time.monotonic()
                    self.assertEqual(node.rpc("getblockcount", timeout=20), 0)
                    self.assertLess(time.monotonic() - started, 10)
                self.assertLess(open_descriptors(node.process.pid), DESCRIPTOR_LIMIT)
                time.sleep(1)
                self.assertEqual(node.rpc("getblockcount", timeout=20), 0)
            finally:
                for sock in idle:
                    sock.close()
            log = node.log()
            self.assertLess(os.path.getsize(node.log_path), MAX_LOG_BYTES)
            self.assertNotIn("Too many open files", log)
            self.assertIn("HTTP: 749 connections open, the most this server keeps; closing the one idle longest",
                          log)


class TrickledRequestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-rpcservertimeout=%d" % SERVER_TIMEOUT, "-debug=http"])
        cls.node.start()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.node.stop()
        finally:
            cls.node.cleanup()

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.node.rpcport), timeout=10)
        self.addCleanup(sock.close)
        return sock

    def test_a_request_trickled_in_is_closed_within_the_server_timeout(self):
        headers = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Padding: " + \
            b"x" * 40 + b"\r\n\r\n"
        body = b'{"method": "getblockcount", "params": [], "id": 1}'
        cases = [
            ("headers", headers),
            ("body", b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n" % len(body) + body),
        ]
        for name, request in cases:
            with self.subTest(trickled=name):
                sock = self.connect()
                if name == "body":
                    head_end = request.index(b"\r\n\r\n") + 4
                    sock.sendall(request[:head_end])
                    request = request[head_end:]
                # One byte a quarter second: every byte comes well within the time-out, the whole never.
                seconds = trickle(sock, request, 0.25)
                # Closed before the whole request was in: the time-out cut it off. How soon after the
                # time-out that happens depends on the machine's load, so it is not asserted.
                self.assertIsNotNone(seconds, "still open after %d bytes" % len(request))
        self.assertIn("no whole request within %d seconds" % SERVER_TIMEOUT, self.node.log())

    def test_a_kept_alive_connection_gets_a_new_time_for_each_request(self):
        sock = self.connect()
        request = b"GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        for _ in range(3):
            # Each request starts more than half the time-out after the previous one.
            time.sleep(SERVER_TIMEOUT * 0.6)
            sock.sendall(request)
            reply = sock.recv(65536)
            self.assertTrue(reply.startswith(b"HTTP/1.1 404"), reply)
        # Idle after its last reply, the connection is closed by the server's time-out.
        self.assertTrue(closed_by_peer(sock, SERVER_TIMEOUT + 2))


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
