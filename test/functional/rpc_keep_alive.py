#!/usr/bin/env python3
"""zorvaned's RPC server on connections kept alive, where the event loop answers getblockcount and
getbestblockhash itself once the connection's login was accepted: a caller that saw generate return
reads the new tip at once, the replies are the bytes the workers give, and a wrong login on such a
connection still waits and fails."""

import http.client
import json
import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.rpc_http import basic, cookie_login

ZORVANED = None  # set from the command line

FAILED_LOGIN_DELAY = 0.25  # seconds


class KeptAlive:
    """One connection used for every request."""

    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)

    def post(self, body, auth):
        """(status, headers without Date, body bytes, seconds taken)."""
        began = time.monotonic()
        self.connection.request("POST", "/", body, {"Authorization": auth, "Content-Type": "application/json"})
        response = self.connection.getresponse()
        data = response.read()
        headers = [(k.lower(), v) for k, v in response.getheaders() if k.lower() != "date"]
        return response.status, headers, data, time.monotonic() - began

    def result(self, method, auth, *params):
        status, _, data, _ = self.post('{"method":"%s","params":%s,"id":1}' % (method, list(params)), auth)
        assert status == 200, (status, data)
        return json.loads(data)["result"]

    def close(self):
        self.connection.close()


class KeepAliveTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-algo=x11"], wallet=True)
        cls.node.start()
        cls.auth = basic(cookie_login(cls.node.chaindir))

    @classmethod
    def tearDownClass(cls):
        try:
            cls.node.stop()
        finally:
            cls.node.cleanup()

    def test_a_generated_block_is_seen_at_once(self):
        miner, reader = KeptAlive(self.node.rpcport), KeptAlive(self.node.rpcport)
        try:
            height = reader.result("getblockcount", self.auth)  # the login is accepted from here on
            for _ in range(5):
                hashes = miner.result("generate", self.auth, 1)
                height += 1
                self.assertEqual(reader.result("getblockcount", self.auth), height)
                self.assertEqual(reader.result("getbestblockhash", self.auth), hashes[0])
                self.assertEqual(miner.result("getblockcount", self.auth), height)
        finally:
            miner.close()
            reader.close()

    def test_replies_are_the_same_bytes_on_either_path(self):
        # The first request on a connection goes to a worker (its login is checked in full); the same
        # request again is answered by the event loop.
        bodies = [
            '{"jsonrpc": "1.0", "id": "curltest", "method": "getblockcount", "params": []}',
            '{"method":"getblockcount","id":{"a":[1]}}',
            '{"method":"getblockcount","params":null}',
            '{"method":"getbestblockhash","params":[],"id":7}',
            '{"method":"getblockcount","params":[1],"id":8}',  # wrong count: the help text as error -1
            '[{"method":"getblockcount","id":1},{"method":"getbestblockhash","id":2}]',
            '[{"method":"getblockcount","id":1},{"method":"help","params":["stop"],"id":2}]',  # a worker's
            '[]',
            '{"method":"getblockcount","params":{"a":1},"id":9}',  # refused: a worker's
        ]
        for body in bodies:
            with self.subTest(body=body):
                client = KeptAlive(self.node.rpcport)
                try:
                    first = client.post(body, self.auth)[:3]
                    second = client.post(body, self.auth)[:3]
                finally:
                    client.close()
                self.assertEqual(first, second)
                self.assertTrue(first[2].endswith(b"\n"))

    def test_a_wrong_login_still_waits_and_fails(self):
        client = KeptAlive(self.node.rpcport)
        try:
            self.assertEqual(client.result("getblockcount", self.auth), client.result("getblockcount", self.auth))
            for wrong in [basic("__cookie__:wrong"), "basic " + self.auth[6:], basic("wrong")]:
                status, headers, data, seconds = client.post('{"method":"getblockcount","id":1}', wrong)
                self.assertEqual((status, data), (401, b""))
                self.assertIn(("www-authenticate", 'Basic realm="jsonrpc"'), headers)
                self.assertGreaterEqual(seconds, FAILED_LOGIN_DELAY)
                # The accepted login still works on the same connection.
                self.assertEqual(client.post('{"method":"getblockcount","id":1}', self.auth)[0], 200)
        finally:
            client.close()
        self.assertEqual(self.node.log().count("incorrect password attempt"), 3)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
