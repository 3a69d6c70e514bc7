#!/usr/bin/env python3
"""Lines any peer can have written at every log level, once per message, across zorvane-testnet-node processes:
on a network of two enabled masternodes and a wallet node, none logging a debug category, one raw peer first
sends a masternode twenty mixing requests ("nxa") whose refused collateral is 2.4 MB of inputs: they grow its
debug.log by less than 1 MB. Then it sends 100,000 copies of each of these: frames that do not read (a wrong
checksum, a malformed header, a payload shorter than its counts, a count too large); before any handshake a
"version" with a 300-byte user agent and one cut short; verification broadcasts naming an unlisted masternode,
the wrong address or a bad signature; a lock request spending nothing; and to the masternode a verification
request for an unknown height, an empty mixing entry and mixing requests with a refused collateral. Each flood
grows debug.log (and standard error) by less than 2 MB, and the first of its lines are still written."""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import key_hash_script
from test_framework.frames import NETWORK_MAGIC, encode_frame, encode_header
from test_framework.masternode_network import EnabledMasternodesTestCase, MasternodeNetworkTestCase, raw_peer
from test_framework.masternode_peers import serialized_transaction, tx_in
from test_framework.messages import var_bytes, version_payload
from test_framework.p2p_peer import handled
from test_framework.raw_peer import RawPeer

MAGIC = NETWORK_MAGIC["regtest"]
COPIES = 100000
BATCH = 2000
FLOOD_LOG_LIMIT = 2 * 1000 * 1000
LARGE_REQUESTS = 20
LARGE_REQUEST_INPUTS = 60000  # 41 bytes each: 2.46 MB
LARGE_LOG_LIMIT = 1000 * 1000
DENOMINATION_BITS = 4
COLLATERAL_FEE = 100000
BAD_SIGNATURE = b"\x1b" + b"\x01" * 64
LONG_USER_AGENT = "/" + "u" * 298 + "/"
PING = b"\x00" * 8
INVALID_SCRIPT_LINE = "CCloakPay::IsCollateralValid -- Invalid Script, txCollateral=CTransaction(hash="
NOT_COMPATIBLE_LINE = "NXACCEPT -- not compatible with existing transactions!"
SHORT_PAYLOAD_LINE = ("Exception 'CDataStream::read(): end of data: iostream error' caught, normally caused by a "
                      "message being shorter than its stated length")


def wire_hash(hex_text):
    return bytes.fromhex(hex_text)[::-1]


def endpoint(port, ip=(127, 0, 0, 1)):
    return b"\x00" * 10 + b"\xff\xff" + bytes(ip) + struct.pack(">H", port)


def verification(first, second, address, height, signature=BAD_SIGNATURE):
    """A verification ("mnv") of two collaterals, each (hash in wire form, index), for a block height: a
    broadcast with both signatures, a request without any."""
    signatures = var_bytes(signature) + var_bytes(signature)
    return tx_in(*first) + tx_in(*second) + address + struct.pack("<ii", 7, height) + signatures


def refused_collateral(inputs=1):
    """A collateral spending `inputs` coins nobody has to an output that is not a key-hash script."""
    return serialized_transaction([tx_in(os.urandom(32)) for _ in range(inputs)], [(COLLATERAL_FEE, b"\x51")])


def mixing_request(collateral):
    return struct.pack("<i", DENOMINATION_BITS) + collateral


def read_answers(peer, command, count, timeout=120):
    """Reads frames until `count` of `command` have come."""
    seen = 0
    while seen < count:
        if peer.read_frame(timeout=timeout).command == command:
            seen += 1


class LogQuotaTest(EnabledMasternodesTestCase):
    network_options = {"masternodes": 2, "wallets": 1, "log_categories": False}

    def setUp(self):
        super().setUp()
        network = self.network
        self.wallet = network.wallets[0]
        self.masternode = network.masternodes[0].node
        self.growth = []

    def handshaken_floods(self):
        """(node, what, frame, lines) of each flood a handshaken peer sends."""
        network = self.network
        first, second = network.masternodes
        mn1 = (wire_hash(first.txid), first.index)
        mn2 = (wire_hash(second.txid), second.index)
        tip = network.controller.rpc("getblockcount")
        wallet, masternode = self.wallet, self.masternode
        bad_command = struct.pack("<4s12sI", MAGIC, b"pi\x00ng" + b"\x00" * 7, 0) + bytes.fromhex("5df6e0e2")
        lock_request = serialized_transaction([tx_in(os.urandom(32))],
                                              [(COLLATERAL_FEE, key_hash_script(b"\x01" * 20))])
        return [
            (wallet, "wrong checksum", encode_header(MAGIC, "ping", len(PING), b"\x00" * 4) + PING,
             ["ProcessMessages(ping, 8 bytes): CHECKSUM ERROR expected"]),
            (wallet, "malformed header", bad_command, ["PROCESSMESSAGE: ERRORS IN HEADER pi"]),
            (wallet, "payload shorter than its count", encode_frame(MAGIC, "inv", b"\x01"),
             ["ProcessMessages(inv, 1 bytes): " + SHORT_PAYLOAD_LINE, "ProcessMessages(inv, 1 bytes) FAILED"]),
            (wallet, "count too large", encode_frame(MAGIC, "inv", b"\xfe\xff\xff\xff\xff"),
             ["ProcessMessages(inv, 5 bytes): Exception 'ReadCompactSize(): size too large"]),
            (wallet, "verification of an unlisted masternode",
             encode_frame(MAGIC, "mnv", verification((os.urandom(32), 0), mn2, endpoint(first.port), tip - 1)),
             ["CMasternodeMan::ProcessVerifyBroadcast -- can't find masternode1"]),
            (wallet, "verification at another address",
             encode_frame(MAGIC, "mnv", verification(mn1, mn2, endpoint(1), tip - 1)),
             ["CMasternodeMan::ProcessVerifyBroadcast -- addr 127.0.0.1:1 does not match"]),
            (wallet, "verification with a bad signature",
             encode_frame(MAGIC, "mnv", verification(mn1, mn2, endpoint(first.port), tip - 1)),
             ["CMasternodeMan::ProcessVerifyBroadcast -- VerifyMessage() for masternode1 failed"]),
            (wallet, "lock request spending nothing", encode_frame(MAGIC, "sx", lock_request),
             # Its refusal's "FAILED" line is of the site whose first lines the short payloads wrote.
             ["CSwiftLock::ProcessTxLockRequest -- CreateTxLockCandidate failed"]),
            (masternode, "verification request for an unknown height",
             encode_frame(MAGIC, "mnv", verification(mn1, mn2, endpoint(first.port), tip + 1000, signature=b"")),
             ["MasternodeMan::SendVerifyReply -- can't get block hash for unknown block height %d" % (tip + 1000)]),
            (masternode, "empty mixing entry", encode_frame(MAGIC, "nxi"), ["NXVIN -- session not complete!"]),
            (masternode, "mixing request with a refused collateral",
             encode_frame(MAGIC, "nxa", mixing_request(refused_collateral())),
             [INVALID_SCRIPT_LINE, NOT_COMPATIBLE_LINE]),
        ]

    def unversioned_floods(self):
        """(what, frame, lines) of each flood sent before any handshake; every copy is answered with a reject."""
        cut_short = version_payload()[:30]
        return [
            ("version with a 300-byte user agent",
             encode_frame(MAGIC, "version", version_payload(user_agent=LONG_USER_AGENT)),
             ["String length limit exceeded", " in ProcessMessages()"]),
            # Its line is of the site whose first lines the short "inv" payloads wrote.
            ("version cut short", encode_frame(MAGIC, "version", cut_short), [SHORT_PAYLOAD_LINE]),
        ]

    def measure(self, node, what, lines, send):
        """Runs `send` and records how much it grew the node's debug.log and standard error; each of `lines`
        is in the log."""
        log_before, err_before = os.path.getsize(node.log_path), len(node.stderr_so_far())
        send()
        grown = os.path.getsize(node.log_path) - log_before
        err_grown = len(node.stderr_so_far()) - err_before
        self.growth.append((what, grown, err_grown))
        sys.stderr.write("%s: debug.log +%d bytes, standard error +%d bytes\n" % (what, grown, err_grown))
        log = node.log()
        for line in lines:
            self.assertTrue(line in log, "%s: %r is not in the log" % (what, line))
        return grown, err_grown

    def flood(self, peer, frame, answered):
        """COPIES copies of the frame, in batches; `answered` waits until the node has handled a batch."""
        frames = frame * BATCH
        for _ in range(COPIES // BATCH):
            peer.send_raw(frames)
            answered(peer)

    def test_no_peer_writes_the_log_at_will(self):
        masternode = self.masternode
        mixer = raw_peer(self, masternode)
        large = encode_frame(MAGIC, "nxa", mixing_request(refused_collateral(LARGE_REQUEST_INPUTS)))

        def send_large():
            for _ in range(LARGE_REQUESTS):
                mixer.send_raw(large)
            read_answers(mixer, "nxsu", LARGE_REQUESTS)
        grown, _ = self.measure(masternode, "%d mixing requests of %d bytes" % (LARGE_REQUESTS, len(large)),
                                [INVALID_SCRIPT_LINE, NOT_COMPATIBLE_LINE], send_large)
        self.assertLess(grown, LARGE_LOG_LIMIT)

        peers = {self.wallet.port: raw_peer(self, self.wallet), masternode.port: mixer}
        for node, what, frame, lines in self.handshaken_floods():
            peer = peers[node.port]
            self.measure(node, what, lines, lambda: self.flood(peer, frame, handled))
        for what, frame, lines in self.unversioned_floods():
            peer = RawPeer(self.wallet.port, MAGIC)
            self.addCleanup(peer.close)
            self.measure(self.wallet, what, lines,
                         lambda: self.flood(peer, frame, lambda p: read_answers(p, "reject", BATCH)))

        for what, grown, err_grown in self.growth[1:]:
            self.assertLess(grown, FLOOD_LOG_LIMIT, what)
            self.assertLess(err_grown, FLOOD_LOG_LIMIT, what)
        # The reports of the exceptions reach standard error as they reach the log.
        self.assertIn("String length limit exceeded", self.wallet.stderr_so_far())


if __name__ == "__main__":
    MasternodeNetworkTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
