#!/usr/bin/env python3
"""The chain commands and the REST interface as zorvaned serves them: the rows bound at start-up and
listed by help (the hidden two left out), the refusals that need no chain, and the REST paths, present
with -rest only, with their refusal texts."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError
from test_framework.rest import rest

ZORVANED = None  # set from the command line

BLOCKCHAIN_ROWS = [
    "getbestblockhash", "getblock", "getblockchaininfo", "getblockcount", "getblockhash", "getblockhashes",
    "getblockheader", "getblockheaders", "getchaintips", "getdifficulty", "getmempoolinfo", "getrawmempool",
    "gettxout", "gettxoutsetinfo", "verifychain",
]

FORMATS = "output format not found (available: .bin, .hex, .json)"


class ChainCommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.node = Daemon(ZORVANED, extra_args=["-rest"])
        cls.node.start()

    @classmethod
    def tearDownClass(cls):
        cls.node.stop()
        cls.node.cleanup()

    def error_of(self, method, *params):
        with self.assertRaises(RpcError) as caught:
            self.node.rpc(method, *params)
        return caught.exception.code, caught.exception.message

    def refusal(self, path, status, text, method="GET", body=None):
        got_status, content_type, got_body = rest(self.node, path, method, body)
        self.assertEqual((got_status, content_type, got_body.decode()), (status, "text/plain", text + "\r\n"), path)

    def test_rows_are_bound_and_listed(self):
        listing = self.node.rpc("help")
        self.assertIn("== Blockchain ==", listing)
        synopses = {line.split(" ")[0] for line in listing.split("\n")}
        for command in BLOCKCHAIN_ROWS:
            self.assertIn(command, synopses)
        for hidden in ["invalidateblock", "reconsiderblock"]:
            self.assertNotIn(hidden, synopses)
            self.assertTrue(self.node.rpc("help", hidden).startswith(hidden + ' "hash"\n'))
        self.assertTrue(self.node.rpc("help", "getblockheaders").startswith('getblockheaders "hash" ( count verbose )\n'))

    def test_refusals_that_need_no_chain(self):
        self.assertEqual(self.error_of("getblock", "no digits here"), (-5, "Block not found"))
        self.assertEqual(self.error_of("getblockheaders", "zz", 2001), (-5, "Block not found"))
        self.assertEqual(self.error_of("invalidateblock", "00" * 32), (-5, "Block not found"))
        self.assertEqual(self.error_of("reconsiderblock", "00" * 32), (-5, "Block not found"))
        self.assertEqual(self.error_of("getblockhash", 1000000), (-8, "Block height out of range"))
        self.assertEqual(self.error_of("getblockhashes", 2, 1), (-5, "No information available for block hashes"))
        self.assertEqual(self.error_of("getblock", 5), (-1, "JSON value is not a string as expected"))
        code, message = self.error_of("getblockcount", 1)
        self.assertEqual(code, -1)
        self.assertTrue(message.startswith("getblockcount\n"), message)
        self.assertEqual(self.node.rpc("getrawmempool"), [])
        self.assertEqual(list(self.node.rpc("getmempoolinfo").keys()),
                         ["size", "bytes", "usage", "maxmempool", "mempoolminfee"])

    def test_rest_refusals(self):
        hash64 = "ab" * 32
        self.refusal("/rest/tx/xyz.json", 400, "Invalid hash: xyz")
        self.refusal("/rest/tx/%s.JSON" % hash64, 400, "Invalid hash: %s.JSON" % hash64)
        self.refusal("/rest/block/%s.bin" % hash64, 404, hash64 + " not found")
        self.refusal("/rest/block/notxdetails/%s" % hash64, 404, hash64 + " not found")
        self.refusal("/rest/headers/%s.bin" % hash64, 400,
                     "No header count specified. Use /rest/headers/<count>/<hash>.<ext>.")
        self.refusal("/rest/headers/2001/%s.bin" % hash64, 400, "Header count out of range: 2001")
        self.refusal("/rest/headers/1/%s" % hash64, 404, FORMATS)
        self.refusal("/rest/chaininfo", 404, "output format not found (available: json)")
        self.refusal("/rest/mempool/info.bin", 404, "output format not found (available: json)")
        self.refusal("/rest/getutxos.bin", 500, "Error: empty request")
        self.refusal("/rest/getutxos/checkmempool.json", 500, "Error: empty request")
        self.refusal("/rest/getutxos/xyz-0.json", 500, "Parse error")
        outpoint = "/%s-0" % hash64
        self.refusal("/rest/getutxos" + outpoint * 16 + ".json", 500, "Error: max outpoints exceeded (max: 15, tried: 16)")
        self.refusal("/rest/getutxos" + outpoint + ".bin", 500,
                     "Combination of URI scheme inputs and raw post data is not allowed", "POST", b"\x00\x00")
        request = b"\x01" + bytes([16]) + (bytes.fromhex(hash64) + b"\x00" * 4) * 16
        self.refusal("/rest/getutxos.bin", 500, "Error: max outpoints exceeded (max: 15, tried: 16)", "POST", request)
        self.refusal("/rest/getutxos.hex", 500, "Error: max outpoints exceeded (max: 15, tried: 16)", "POST",
                     request.hex().encode())

    def test_a_hex_body_that_is_not_hex_is_refused(self):
        for body in (b"zz", b"0g01", b"000", b"00 0", b"0000\x00"):
            with self.subTest(body=body):
                self.refusal("/rest/getutxos.hex", 500, "Parse error: the request body is not hex", "POST", body)
        # White space alone is no query at all.
        self.refusal("/rest/getutxos.hex", 500, "Error: empty request", "POST", b" \r\n")

    def test_a_body_of_no_outpoints_gets_the_tip_and_an_empty_bitmap(self):
        tip = bytes.fromhex(self.node.rpc("getbestblockhash"))[::-1]
        height = self.node.rpc("getblockcount").to_bytes(4, "little")
        for body in (b"0000", b"00 00\n"):
            with self.subTest(body=body):
                status, content_type, answer = rest(self.node, "/rest/getutxos.hex", "POST", body)
                self.assertEqual((status, content_type), (200, "text/plain"))
                self.assertEqual(answer.decode(), (height + tip + b"\x00\x00").hex() + "\n")

    def test_the_pool_in_json(self):
        status, content_type, body = rest(self.node, "/rest/mempool/contents.json")
        self.assertEqual((status, content_type, body), (200, "application/json", b"{}\n"))


class WithoutRestTest(unittest.TestCase):
    def test_no_rest_paths_without_the_option(self):
        with Daemon(ZORVANED) as node:
            status, _, body = rest(node, "/rest/mempool/contents.json")
            self.assertEqual((status, body), (404, b""))
            self.assertEqual(node.rpc("getrawmempool"), [])


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
