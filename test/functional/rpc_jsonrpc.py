#!/usr/bin/env python3
"""JSON-RPC on zorvaned's RPC server over plain http.client: the reply's exact form (no protocol version,
the caller's id), batches, the error objects and their HTTP statuses, wrong parameter counts answered
with the help text, and the help listing."""

import json
import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon
from test_framework.rpc_http import RpcClient, cookie_login
from test_framework.util import wait_until

ZORVANED = None  # set from the command line

STOP_HELP = "stop\n\nStop Zorvane Core server."
REPLY_KEYS = ["result", "error", "id"]


def error(code, message):
    return {"code": code, "message": message}


def ordered(body):
    """A JSON reply with every object as a list of its (key, value) pairs, so that key order shows."""
    return json.loads(body, object_pairs_hook=list)


class JsonRpcTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-debug=rpc", "-disablewallet"])
        cls.node.start()
        cls.client = RpcClient(cls.node.rpcport, cookie_login(cls.node.chaindir))

    @classmethod
    def tearDownClass(cls):
        try:
            cls.node.stop()
        finally:
            cls.node.cleanup()

    def test_a_version_1_0_request_gets_a_reply_without_version(self):
        reply = self.client.post('{"jsonrpc": "1.0", "id": "curltest", "method": "help", "params": ["stop"]}')
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.headers["Content-Type"], "application/json")
        self.assertEqual(reply.body, b'{"result":"stop\\n\\nStop Zorvane Core server.","error":null,"id":"curltest"}\n')
        # Any id comes back as it was sent; none is null; no "params" is an empty list.
        for sent, echoed in [(7, "7"), ({"a": [1]}, '{"a":[1]}'), (None, "null")]:
            with self.subTest(id=sent):
                request = {"method": "help", "params": ["stop"]}
                if sent is not None:
                    request["id"] = sent
                self.assertEqual(self.client.post(request).body,
                                 b'{"result":"stop\\n\\nStop Zorvane Core server.","error":null,"id":%s}\n' %
                                 echoed.encode())
        self.assertEqual(self.client.post({"method": "help", "id": 1}).json()["result"], self.client.call("help"))

    def test_error_replies_and_their_statuses(self):
        help_help = self.client.call("help", "help")
        rows = [
            # (body, HTTP status, error object, id)
            ("{", 500, error(-32700, "Parse error"), None),
            ("", 500, error(-32700, "Parse error"), None),
            ("7", 500, error(-32700, "Top-level object parse error"), None),
            ('"help"', 500, error(-32700, "Top-level object parse error"), None),
            ({"id": 5, "method": "nosuch"}, 404, error(-32601, "Method not found"), 5),
            ({"id": 6, "method": "getbalance"}, 404, error(-32601, "Method not found (disabled)"), 6),
            ({"id": 7}, 400, error(-32600, "Missing method"), 7),
            ({"id": 8, "method": None}, 400, error(-32600, "Missing method"), 8),
            ({"id": 9, "method": 3}, 400, error(-32600, "Method must be a string"), 9),
            ({"id": 10, "method": "help", "params": {"command": "stop"}}, 400, error(-32600, "Params must be an array"),
             10),
            ({"id": 11, "method": "help", "params": "stop"}, 400, error(-32600, "Params must be an array"), 11),
            # A wrong parameter count is answered with the command's help text.
            ({"id": 12, "method": "help", "params": ["stop", "x"]}, 500, error(-1, help_help), 12),
            ({"id": 13, "method": "stop", "params": [1, 2]}, 500, error(-1, STOP_HELP), 13),
            ({"id": 14, "method": "help", "params": [5]}, 500, error(-1, "JSON value is not a string as expected"),
             14),
        ]
        for body, status, expected, request_id in rows:
            with self.subTest(body=body):
                reply = self.client.post(body)
                self.assertEqual(reply.status, status)
                self.assertEqual(reply.headers["Content-Type"], "application/json")
                self.assertTrue(reply.body.endswith(b"}\n"), reply.body)
                self.assertEqual(ordered(reply.body), [("result", None), ("error", list(expected.items())),
                                                       ("id", request_id)])
        self.assertTrue(help_help.startswith('help ( "command" )\n'), help_help)
        # The refused "stop" stopped nothing.
        self.assertEqual(self.client.call("help", "stop"), STOP_HELP)
        self.assertIsNone(self.node.process.poll())

    def test_batch(self):
        batch = [
            {"id": 1, "method": "help", "params": ["stop"]},
            {"id": 2, "method": "nosuch"},
            7,
            {"id": "x", "method": "help", "params": {}},
            {"method": "stop", "params": [1, 2]},
            {"id": 3, "method": "help", "params": ["nosuch"]},
        ]
        reply = self.client.post(batch)
        self.assertEqual((reply.status, reply.headers["Content-Type"]), (200, "application/json"))
        self.assertTrue(reply.body.endswith(b"]\n"))
        answers = ordered(reply.body)
        self.assertEqual([[key for key, _ in answer] for answer in answers], [REPLY_KEYS] * len(batch))
        self.assertEqual([dict(answer) for answer in answers], [
            {"result": STOP_HELP, "error": None, "id": 1},
            {"result": None, "error": list(error(-32601, "Method not found").items()), "id": 2},
            {"result": None, "error": list(error(-32600, "Invalid Request object").items()), "id": None},
            {"result": None, "error": list(error(-32600, "Params must be an array").items()), "id": "x"},
            {"result": None, "error": list(error(-1, STOP_HELP).items()), "id": None},
            {"result": "help: unknown command: nosuch", "error": None, "id": 3},
        ])
        self.assertEqual(self.client.post([]).body, b"[]\n")
        self.assertIsNone(self.node.process.poll())

    def test_help_listing(self):
        listing = self.client.call("help")
        self.assertFalse(listing.endswith("\n"))
        groups = listing.split("\n\n")
        headings = []
        lines = []
        for group in groups:
            heading, *synopses = group.split("\n")
            self.assertRegex(heading, r"\A== [A-Z][a-z]* ==\Z")
            self.assertTrue(synopses, group)
            headings.append(heading)
            lines += synopses
        self.assertEqual(len(set(headings)), len(headings))
        self.assertIn("== Control ==", headings)
        self.assertNotIn("== Hidden ==", headings)
        self.assertIn('help ( "command" )', lines)
        self.assertIn("stop", lines)
        # Each line is the first line of that command's own help; hidden and disabled rows are not listed.
        names = [line.split(" ")[0] for line in lines]
        self.assertEqual(len(set(names)), len(names))
        for name, line in zip(names, lines):
            with self.subTest(command=name):
                self.assertEqual(self.client.call("help", name).split("\n")[0], line)
        self.assertNotIn("setmocktime", names)
        self.assertTrue(self.client.call("help", "setmocktime").startswith("setmocktime timestamp\n"))
        self.assertNotIn("getbalance", names)
        self.assertEqual(self.client.call("help", "getbalance"), "help: unknown command: getbalance")
        self.assertEqual(self.client.call("help", "nosuch"), "help: unknown command: nosuch")

    def test_the_method_is_logged_with_unsafe_characters_removed(self):
        reply = self.client.post({"id": 1, "method": "no\nsuch<b>%s\x7f"})
        self.assertEqual(reply.status, 404)
        self.assertTrue(wait_until(lambda: "ThreadRPCServer method=nosuchbs\n" in self.node.log(), timeout=30),
                        self.node.log()[-2000:])


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
