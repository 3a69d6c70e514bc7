#!/usr/bin/env python3
"""The masternode commands on regtest zorvaned nodes holding the chain fixture: a wallet node with two
"masternode.conf" entries whose collaterals it does not hold ("masternode", "masternodelist",
"masternodebroadcast", the mixing and watchdog commands, the set-up's refusals), a masternode started with
the wallet node's new key (the target of "connect", the relay of a Python-made announcement), and the set-up
commands' whole life on a third node: "deletemasternode" stopping it, "setupmasternode" without a coin, and a
locked wallet."""

import base64
import hashlib
import os
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from masternode_list import announcement
from test_framework.addresses import base58check, decode_base58check, key_hash_address
from test_framework.daemon import FIXTURE_ARGS, FIXTURE_HEIGHT, Daemon
from test_framework.ecdsa import Key
from test_framework.masternode_peers import tx_in
from test_framework.message_signing import compressed_pubkey
from test_framework.messages import var_bytes
from test_framework.rpc_errors import rpc_error, stop_nodes
from test_framework.util import free_port, loopback, wait_until

ZORVANED = None  # set from the command line

NODE_ARGS = ["-listenonion=0", "-keypool=5"] + FIXTURE_ARGS
CONF_ENTRIES = [
    ("mn1", "127.0.0.2:17899", "1" * 64, "0"),
    ("mn2", "127.0.0.3:17899", "2" * 64, "01"),
]
LIST_MODES = ["activeseconds", "addr", "full", "info", "lastpaidblock", "lastpaidtime", "lastseen", "payee",
              "protocol", "pubkey", "rank", "status"]
LOCKED = (-13, "Error: Please enter the wallet passphrase with walletpassphrase first.")
REFUSED_SETUP = ("Error Masternode already exist \nPlease delete it (deletemasternode) first if you want to use the "
                 "Masternode setup tool.")
NOT_FOUND = "Could not find alias in config. Verify with list-conf."
REGTEST_SECRET_PREFIX = 239


def wif(secret):
    """An uncompressed regtest private key text."""
    return base58check(bytes([REGTEST_SECRET_PREFIX]) + secret)


def write_file(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def read_file(path):
    with open(path, encoding="ascii") as f:
        return f.read()


def announcement_hash(collateral_key, prev_hash, sig_time):
    data = tx_in(prev_hash, 0) + var_bytes(compressed_pubkey(collateral_key)) + struct.pack("<q", sig_time)
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()[::-1].hex()


class CommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wallet = Daemon(ZORVANED, NODE_ARGS, wallet=True)
        cls.keys = [wif(os.urandom(32)) for _ in CONF_ENTRIES]
        write_file(os.path.join(cls.wallet.chaindir, "masternode.conf"),
                   "".join("%s %s %s %s %s\n" % (alias, addr, key, txid, index)
                           for (alias, addr, txid, index), key in zip(CONF_ENTRIES, cls.keys)))
        cls.masternode = None
        try:
            cls.wallet.start()
            cls.wallet.wait_for_blocks(FIXTURE_HEIGHT)
            cls.genkey = cls.wallet.rpc("masternode", "genkey")
            cls.masternode = Daemon(ZORVANED, ["-listenonion=0", "-masternode=1", "-masternodeprivkey=" + cls.genkey,
                                               "-txindex=1"] + FIXTURE_ARGS)
            cls.masternode.start()
            cls.masternode.wait_for_blocks(FIXTURE_HEIGHT)
        except BaseException:
            stop_nodes([n for n in (cls.wallet, cls.masternode) if n is not None])
            raise

    @classmethod
    def tearDownClass(cls):
        stop_nodes([cls.wallet, cls.masternode])

    def test_counts_and_the_payment_winner_of_an_empty_list(self):
        node = self.wallet
        self.assertEqual(node.rpc("masternode", "count"), 0)
        self.assertEqual([node.rpc("masternode", "count", mode) for mode in ("cp", "enabled", "qualify", "bogus")],
                         [0, 0, 0, None])
        self.assertEqual(node.rpc("masternode", "count", "all"),
                         "Total: 0 (CP Compatible: 0 / Enabled: 0 / Qualify: 0)")
        self.assertEqual(rpc_error(node, "masternode", "count", "all", "enabled"), (-8, "Too many parameters"))
        self.assertEqual(node.rpc("masternode", "current"), "unknown")
        self.assertEqual(node.rpc("masternode", "winner"), "unknown")
        self.assertIsNone(node.rpc("masternode", "debug"))

    def test_winners(self):
        node = self.wallet
        tip = FIXTURE_HEIGHT

        def heights(*params):
            answer = node.rpc("masternode", "winners", *params)
            self.assertEqual(set(answer.values()), {"Unknown"} if answer else set())
            return [int(h) for h, _ in answer.members]

        self.assertEqual(heights(), list(range(tip - 10, tip + 20)))
        self.assertEqual(heights("0"), list(range(tip, tip + 20)))
        self.assertEqual(heights("5", "Unknown"), list(range(tip - 5, tip + 20)))
        self.assertEqual(heights("5", "Somebody"), [])
        # A count beyond the chain starts at height 0: no member for a height below it.
        self.assertEqual(heights(str(10 ** 9)), list(range(0, tip + 20)))
        self.assertEqual(heights("-25"), [])
        self.assertEqual(rpc_error(node, "masternode", "winners", "1", "x", "y"),
                         (-8, "Correct usage is 'masternode winners ( \"count\" \"filter\" )'"))

    def test_the_new_key_starts_another_node_and_outputs_and_conf_entries(self):
        payload = decode_base58check(self.genkey)
        self.assertEqual((payload[0], len(payload)), (REGTEST_SECRET_PREFIX, 33))  # uncompressed
        self.assertIn("status", self.masternode.rpc("masternode", "status"))
        self.assertEqual(self.wallet.rpc("masternode", "outputs"), {})
        entries = self.wallet.rpc("masternode", "list-conf")
        self.assertEqual([key for key, _ in entries.members], ["masternode", "masternode"])
        self.assertEqual([dict(value) for _, value in entries.members],
                         [{"alias": alias, "address": addr, "privateKey": key, "txHash": txid, "outputIndex": index,
                           "status": "MISSING"} for (alias, addr, txid, index), key in zip(CONF_ENTRIES, self.keys)])

    def test_starts_fail_without_the_collaterals(self):
        node = self.wallet
        self.assertEqual(node.rpc("masternode", "start-alias", "nobody"),
                         {"alias": "nobody", "result": "failed", "errorMessage": NOT_FOUND})
        alias, addr, txid, index = CONF_ENTRIES[1]
        self.assertEqual(node.rpc("masternode", "start-alias", alias),
                         {"alias": alias, "result": "failed",
                          "errorMessage": "Could not allocate outpoint %s:%s for masternode %s" % (txid, index, addr)})
        for command in ("start-all", "start-missing", "start-disabled"):
            answer = node.rpc("masternode", command)
            self.assertEqual(answer["overall"], "Successfully started 0 masternodes, failed to start 2, total 2")
            self.assertEqual([(key, value["alias"], value["result"]) for key, value in answer["detail"].members],
                             [("status", "mn1", "failed"), ("status", "mn2", "failed")])
        self.assertEqual(rpc_error(node, "masternode", "start-many"), (-8, "DEPRECATED, please use start-all instead"))
        for command in ("start", "COUNT"):
            code, message = rpc_error(node, "masternode", command)
            self.assertEqual(code, -1)
            self.assertTrue(message.startswith("masternode \"command\"...\n"), message)
        self.assertEqual(rpc_error(node, "masternode", "status"), (-32603, "This is not a masternode"))
        self.assertEqual(rpc_error(self.masternode, "masternode", "start-all"), (-32601, "Method not found (disabled)"))
        self.assertEqual(rpc_error(self.masternode, "masternode", "outputs"), (-32601, "Method not found (disabled)"))

    def test_connect(self):
        node = self.wallet
        self.assertEqual(node.rpc("masternode", "connect", loopback(self.masternode.port)), "successfully connected")
        self.assertEqual(rpc_error(node, "masternode", "connect"), (-8, "Masternode address required"))
        self.assertEqual(rpc_error(node, "masternode", "connect", "localhost:1"),
                         (-32603, "Incorrect masternode address localhost:1"))
        closed = loopback(free_port())
        self.assertEqual(rpc_error(node, "masternode", "connect", closed),
                         (-32603, "Couldn't connect to masternode %s" % closed))

    def test_list_modes(self):
        node = self.wallet
        for mode in LIST_MODES:
            self.assertEqual(node.rpc("masternodelist", mode), {}, mode)
            self.assertEqual(node.rpc("masternode", "list", mode, "x"), {}, mode)
        self.assertEqual(node.rpc("masternodelist"), {})
        code, message = rpc_error(node, "masternodelist", "bogus")
        self.assertEqual(code, -1)
        self.assertTrue(message.startswith("masternodelist ( \"mode\" \"filter\" )\n"), message)

    def test_broadcast_create_and_decode(self):
        node = self.wallet
        created = node.rpc("masternodebroadcast", "create-all")
        self.assertEqual(created["overall"],
                         "Successfully created broadcast messages for 0 masternodes, failed to create 2, total 2")
        self.assertEqual(len(created["detail"].members), 2)
        self.assertEqual(created["hex"], "00")
        self.assertEqual(node.rpc("masternodebroadcast", "create-alias", "nobody"),
                         {"alias": "nobody", "result": "not found", "errorMessage": NOT_FOUND})
        self.assertEqual(node.rpc("masternodebroadcast", "decode", "00"),
                         {"overall": "Successfully decoded broadcast messages for 0 masternodes, failed to decode 0, "
                                     "total 0"})

        collateral, key, prev_hash, sig_time = Key(), Key(), os.urandom(32), int(time.time())
        good = announcement(collateral, key, prev_hash, sig_time=sig_time)
        bad_collateral, bad_hash = Key(), os.urandom(32)
        bad = announcement(bad_collateral, Key(), bad_hash, sig_time=sig_time, spoil_signature=True)
        hex_text = ("02" + good.hex() + bad.hex())
        answer = node.rpc("masternodebroadcast", "decode", hex_text)
        good_key = announcement_hash(collateral, prev_hash, sig_time)
        bad_key = announcement_hash(bad_collateral, bad_hash, sig_time)
        self.assertEqual([k for k, _ in answer.members], [good_key, bad_key, "overall"])
        decoded = answer[good_key]
        self.assertEqual([k for k, _ in decoded.members],
                         ["outpoint", "addr", "pubKeyCollateralAddress", "pubKeyMasternode", "vchSig", "sigTime",
                          "protocolVersion", "nLastNxq", "lastPing"])
        self.assertEqual(decoded["outpoint"], "%s-0" % prev_hash[::-1].hex())
        self.assertEqual(decoded["addr"], "1.2.3.4:17899")
        self.assertEqual(decoded["pubKeyCollateralAddress"], key_hash_address(compressed_pubkey(collateral)))
        self.assertEqual(decoded["pubKeyMasternode"], key_hash_address(compressed_pubkey(key)))
        self.assertEqual(len(base64.b64decode(decoded["vchSig"])), 65)
        self.assertEqual((decoded["sigTime"], decoded["protocolVersion"], decoded["nLastNxq"]), (sig_time, 70208, 0))
        self.assertEqual(decoded["lastPing"], {"outpoint": "0" * 64 + "-4294967295", "blockHash": "0" * 64,
                                               "sigTime": 0, "vchSig": ""})
        self.assertEqual(answer[bad_key], {"errorMessage": "Masternode broadcast signature verification failed"})
        self.assertEqual(answer["overall"],
                         "Successfully decoded broadcast messages for 1 masternodes, failed to decode 1, total 2")
        for broken in ("", "0", hex_text[:-30], "zz"):
            self.assertEqual(rpc_error(node, "masternodebroadcast", "decode", broken),
                             (-22, "Masternode broadcast message decode failed"), broken)
        self.assertEqual(rpc_error(node, "masternodebroadcast", "decode"),
                         (-8, "Correct usage is 'masternodebroadcast decode \"hexstring\"'"))
        self.assertEqual(rpc_error(node, "masternodebroadcast", "relay")[0], -8)

    def test_broadcast_relay_safe_and_fast(self):
        node = self.masternode
        collateral, prev_hash, sig_time = Key(), os.urandom(32), int(time.time())
        hex_text = "01" + announcement(collateral, Key(), prev_hash, sig_time=sig_time).hex()
        mnb_key = announcement_hash(collateral, prev_hash, sig_time)
        outpoint = "%s-0" % prev_hash[::-1].hex()
        safe = node.rpc("masternodebroadcast", "relay", hex_text)
        self.assertEqual(safe[mnb_key], {"outpoint": outpoint, "addr": "1.2.3.4:17899",
                                         "errorMessage": "Masternode broadcast signature verification failed"})
        self.assertEqual(node.rpc("masternodelist"), {})
        fast = node.rpc("masternodebroadcast", "relay", hex_text, "false")
        self.assertEqual(fast[mnb_key], {"outpoint": outpoint, "addr": "1.2.3.4:17899", mnb_key: "successful"})
        self.assertEqual(fast["overall"],
                         "Successfully relayed broadcast messages for 1 masternodes, failed to relay 0, total 1")
        self.assertEqual(list(node.rpc("masternodelist")), [outpoint])
        # The upkeep (once a minute) drops the entry whose collateral does not exist.
        self.assertTrue(wait_until(lambda: node.rpc("masternodelist") == {}, timeout=90))

    def test_pool_info_mixing_and_watchdog(self):
        info = self.wallet.rpc("getpoolinfo")
        self.assertEqual(list(info), ["state", "mixing_mode", "queue", "entries", "status", "keys_left", "warnings"])
        self.assertEqual([info[k] for k in ("state", "mixing_mode", "queue", "entries", "status")],
                         ["IDLE", "normal", 0, 0, "CloakPay is idle."])
        self.assertEqual(info["warnings"], "WARNING: keypool is almost depleted!" if info["keys_left"] < 100 else "")
        self.assertEqual(list(self.masternode.rpc("getpoolinfo")),
                         ["state", "mixing_mode", "queue", "entries", "status"])
        self.assertEqual(rpc_error(self.wallet, "getpoolinfo", "x")[0], -1)

        node = self.wallet
        self.assertEqual(node.rpc("cloakpay", "START"), "Unknown command, please see \"help cloakpay\"")
        self.assertEqual(node.rpc("cloakpay", "start"), "Mixing start failed: CloakPay is idle., will retry")
        self.assertEqual(node.rpc("cloakpay", "stop"), "Mixing was stopped")
        self.assertEqual(node.rpc("cloakpay", "reset"), "Mixing was reset")
        self.assertEqual(rpc_error(node, "cloakpay", "start", "now")[0], -1)
        self.assertEqual(rpc_error(self.masternode, "cloakpay", "stop"), (-32601, "Method not found (disabled)"))

        self.assertIs(self.masternode.rpc("vigilorping", "1.0.2"), True)
        for version in ("1.0", "1.0.256"):
            self.assertEqual(rpc_error(self.masternode, "vigilorping", version)[0], -1, version)

    def test_setup_refusals_and_the_mixed_balance(self):
        node = self.wallet
        self.assertEqual(node.rpc("setupmasternode", "1.2.3.4"), REFUSED_SETUP)
        smuggled = "1.2.3.4\nblocknotify=touch /tmp/x"
        self.assertEqual(rpc_error(node, "setupmasternode", smuggled), (-8, "Invalid IP address: %s" % smuggled))
        self.assertEqual(node.rpc("getinfo")["cloakpay_balance"], 0)
        self.assertNotIn("cloakpay_balance", self.masternode.rpc("getinfo"))


class SetupLifecycleTest(unittest.TestCase):
    def setUp(self):
        self.node = Daemon(ZORVANED, NODE_ARGS, wallet=True)
        self.addCleanup(stop_nodes, [self.node])

    def test_delete_then_setup_without_a_coin_then_locked(self):
        node = self.node
        config = os.path.join(node.datadir, "zorvane.conf")  # the file the node reads, not the network's folder
        masternode_conf = os.path.join(node.chaindir, "masternode.conf")
        write_file(config, "keep=1\nexternalip=9.9.9.9\n\nmasternodeaddr=9.9.9.9:17899\nalso=2")
        write_file(masternode_conf, "")

        node.start(["-litemode"])
        self.assertNotIn("cloakpay_balance", node.rpc("getinfo"))
        self.assertEqual(node.rpc("setupmasternode", "1.2.3.4"), REFUSED_SETUP)
        self.assertEqual(node.rpc("deletemasternode"), "Masternode successfuly deleted, please restart your wallet.")
        self.assertEqual(node.wait_exit(), 0)
        self.assertEqual(read_file(config), "keep=1\n\nalso=2")
        self.assertEqual(os.stat(config).st_mode & 0o777, 0o600)
        self.assertFalse(os.path.exists(masternode_conf))

        node.start()
        self.assertEqual(rpc_error(node, "setupmasternode", "1.2.3.4")[0], -6)  # no coin to pay the collateral
        self.assertFalse(os.path.exists(masternode_conf))
        self.assertEqual(read_file(config), "keep=1\n\nalso=2")

        node.rpc("encryptwallet", "passphrase")
        self.assertEqual(node.wait_exit(), 0)
        node.start()
        for call in (("masternode", "start-all"), ("masternode", "start-alias", "x"), ("cloakpay", "start"),
                     ("masternodebroadcast", "create-all"), ("setupmasternode", "1.2.3.4")):
            self.assertEqual(rpc_error(node, *call), LOCKED, call)
        self.assertEqual(node.rpc("cloakpay", "stop"), "Mixing was stopped")


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
