#!/usr/bin/env python3
"""The control and utility commands on zorvaned without a wallet: the node summary, switching log
categories at run time, address checks, multisignature scripts, signed messages, and the test clock that
only the regression-test network takes."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import (base58check, hash160, key_hash_address, key_hash_script,
                                      multisig_script, script_hash_address)
from test_framework.daemon import Daemon, DaemonTestCase
from test_framework.ecdsa import Key
from test_framework.fixture_blocks import fixture_key
from test_framework.message_signing import compressed_pubkey, key_from_secret_hex, sign_message
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import free_port, wait_until

NODE_ARGS = ["-listenonion=0"]
# Without a wallet: no wallet version, balances, key pool or unlock time.
INFO_KEYS = ["version", "protocolversion", "blocks", "timeoffset", "connections", "proxy", "pow_algo_id", "pow_algo",
             "difficulty", "difficulty_sha256d", "difficulty_scrypt", "difficulty_x11", "testnet", "paytxfee",
             "relayfee", "errors"]
GENESIS_BITS_DIFFICULTY = 65535.0 / 0x7FFFFF / 256 ** 3  # bits 0x207fffff
REQUEST_LINE = "Received a POST request for / from 127.0.0.1"
TOO_MANY_KEYS = "Number of addresses involved in the multisignature address creation > 16\nReduce the number"


class ControlAndUtilityTest(DaemonTestCase):
    node_args = NODE_ARGS

    @classmethod
    def setUpClass(cls):
        cls.proxy = "127.0.0.1:%d" % free_port()  # only reported: the node dials nobody
        cls.node = Daemon(cls.binary, extra_args=NODE_ARGS + ["-algo=x11", "-proxy=" + cls.proxy])
        try:
            cls.node.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        stop_nodes((cls.node,))

    def test_node_summary(self):
        info = self.node.rpc("getinfo")
        self.assertEqual(list(info), INFO_KEYS)
        self.assertEqual((info["version"], info["protocolversion"]), (5020200, 70208))
        self.assertEqual((info["blocks"], info["connections"], info["timeoffset"]), (0, 0, 0))
        self.assertEqual(info["proxy"], self.proxy)
        self.assertEqual((info["pow_algo_id"], info["pow_algo"]), (2, "x11"))
        # The genesis block is the only block, of scrypt; the other algorithms fall back to their limits, which
        # this network leaves unset.
        self.assertAlmostEqual(info["difficulty_scrypt"], GENESIS_BITS_DIFFICULTY, places=20)
        self.assertEqual((info["difficulty"], info["difficulty_sha256d"], info["difficulty_x11"]), (0, 0, 0))
        self.assertFalse(info["testnet"])
        self.assertEqual((info["paytxfee"], info["relayfee"], info["errors"]), (0, 0.00001, ""))
        self.assertEqual(rpc_error(self.node, "getinfo", 1)[0], -1)

    def request_lines(self):
        return self.node.log().count(REQUEST_LINE)

    def test_debug_switches_the_log_categories(self):
        for text, answer in [("0", "Debug mode: off"), ("net,0", "Debug mode: off"), ("0,net", "Debug mode: 0,net"),
                             ("", "Debug mode: "), ("net", "Debug mode: net")]:
            with self.subTest(text=text):
                self.assertEqual(self.node.rpc("debug", text), answer)
        # A thread builds its categories from the list when it first logs after debugging was off; the HTTP
        # server's thread is seen taking them up: on with the category, off again, on with all.
        self.node.rpc("debug", "0")
        self.node.rpc("getinfo")
        self.assertEqual(self.node.rpc("debug", "http"), "Debug mode: http")
        self.node.rpc("getinfo")
        self.assertTrue(wait_until(lambda: self.request_lines() >= 1, timeout=30), self.node.log()[-2000:])
        self.assertEqual(self.node.rpc("debug", "http,0"), "Debug mode: off")
        self.node.rpc("getinfo")
        count = self.request_lines()
        self.node.rpc("getinfo")
        self.assertEqual(self.request_lines(), count)
        # An empty piece turns every category on.
        self.assertEqual(self.node.rpc("debug", ""), "Debug mode: ")
        self.node.rpc("getinfo")
        self.assertTrue(wait_until(lambda: self.request_lines() > count, timeout=30))
        self.node.rpc("debug", "0")
        self.assertEqual(rpc_error(self.node, "debug", 1), (-1, "JSON value is not a string as expected"))
        self.assertEqual(rpc_error(self.node, "debug")[0], -1)

    def test_validate_address(self):
        key = fixture_key()
        script = key_hash_script(hash160(bytes.fromhex(key["pubkey"])))
        self.assertEqual(self.node.rpc("validateaddress", key["address"]),
                         {"isvalid": True, "address": key["address"], "scriptPubKey": script.hex(), "ismine": False,
                          "iswatchonly": False, "isscript": False})
        redeem = multisig_script(1, [bytes.fromhex(key["pubkey"])])
        p2sh = script_hash_address(redeem)
        self.assertEqual(self.node.rpc("validateaddress", p2sh),
                         {"isvalid": True, "address": p2sh, "scriptPubKey": "a914%s87" % hash160(redeem).hex(),
                          "ismine": False, "iswatchonly": False, "isscript": True})
        other_prefix = base58check(bytes([111]) + hash160(bytes.fromhex(key["pubkey"])))
        for text in ("", "x", key["address"][:-1] + ("a" if key["address"][-1] != "a" else "b"), other_prefix,
                     key["pubkey"]):
            with self.subTest(text=text):
                self.assertEqual(self.node.rpc("validateaddress", text), {"isvalid": False})

    def test_multisig_scripts(self):
        compressed = [compressed_pubkey(Key()) for _ in range(17)]
        uncompressed = [Key().pubkey() for _ in range(8)]
        for required, keys in [(2, compressed[:2]), (1, compressed[:15]), (15, compressed[:15]),
                               (3, uncompressed[:7]), (1, compressed[:1] + uncompressed[:1])]:
            with self.subTest(required=required, keys=len(keys)):
                redeem = multisig_script(required, keys)
                self.assertLessEqual(len(redeem), 520)
                self.assertEqual(self.node.rpc("createmultisig", required, [k.hex() for k in keys]),
                                 {"address": script_hash_address(redeem), "redeemScript": redeem.hex()})
        not_on_curve = b"\x02" + bytes(32)
        for required, keys, message in [
            (1, compressed[:16], "redeemScript exceeds size limit: 547 > 520"),
            (1, uncompressed[:8], "redeemScript exceeds size limit: 531 > 520"),
            (1, compressed[:17], TOO_MANY_KEYS),
            (0, compressed[:2], "a multisignature address must require at least one key to redeem"),
            (3, compressed[:2], "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"),
        ]:
            with self.subTest(message=message):
                self.assertEqual(rpc_error(self.node, "createmultisig", required, [k.hex() for k in keys]),
                                 (-1, message))
        # Without a wallet an address is not a key; the first bad key names the error.
        address = fixture_key()["address"]
        for bad in (address, "zz", "0", not_on_curve.hex(), (b"\x02" + uncompressed[0][1:]).hex()):
            with self.subTest(bad=bad):
                self.assertEqual(rpc_error(self.node, "createmultisig", 1, [compressed[0].hex(), bad, "yy"]),
                                 (-1, " Invalid public key: " + bad))
        self.assertEqual(rpc_error(self.node, "createmultisig", 1)[0], -1)

    def test_verify_message(self):
        key = fixture_key()
        signer = key_from_secret_hex(key["secret"])
        self.assertEqual(key_hash_address(compressed_pubkey(signer)), key["address"])
        signature = sign_message(signer, "a message")
        self.assertTrue(self.node.rpc("verifymessage", key["address"], signature, "a message"))
        self.assertFalse(self.node.rpc("verifymessage", key["address"], signature, "another message"))
        # A well-formed signature by another key, or of the uncompressed form of this one, names another address.
        self.assertFalse(self.node.rpc("verifymessage", key["address"], sign_message(Key(), "a message"), "a message"))
        self.assertFalse(self.node.rpc("verifymessage", key["address"],
                                       sign_message(signer, "a message", compressed=False), "a message"))
        uncompressed_address = key_hash_address(signer.pubkey())
        self.assertTrue(self.node.rpc("verifymessage", uncompressed_address,
                                      sign_message(signer, "a message", compressed=False), "a message"))
        # Bytes that recover no key.
        self.assertFalse(self.node.rpc("verifymessage", key["address"], "AAAA", "a message"))

        p2sh = script_hash_address(b"\x51")
        for address, sig, error in [
            ("x", signature, (-3, "Invalid address")),
            (p2sh, signature, (-3, "Address does not refer to key")),
            (key["address"], "not base64!", (-5, "Malformed base64 encoding")),
        ]:
            with self.subTest(address=address, sig=sig):
                self.assertEqual(rpc_error(self.node, "verifymessage", address, sig, "a message"), error)
        self.assertEqual(rpc_error(self.node, "verifymessage", key["address"], signature)[0], -1)

    def test_the_test_clock(self):
        self.assertIsNone(self.node.rpc("setmocktime", 1500000000))
        self.assertIsNone(self.node.rpc("setmocktime", 0))
        self.assertEqual(rpc_error(self.node, "setmocktime", "1500000000")[0], -3)


class MainNetworkTest(DaemonTestCase):
    def test_the_test_clock_is_refused_before_its_parameter_is_read(self):
        node = Daemon(self.binary, chain="main",
                      extra_args=NODE_ARGS + ["-listen=0", "-dnsseed=0", "-upnp=0", "-connect=127.0.0.1:1"])
        self.nodes.append(node)
        node.start()
        for value in ("not a number", 1500000000):
            with self.subTest(value=value):
                self.assertEqual(rpc_error(node, "setmocktime", value),
                                 (-1, "setmocktime for regression testing (-regtest mode) only"))
        self.assertFalse(node.rpc("getinfo")["testnet"])


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
