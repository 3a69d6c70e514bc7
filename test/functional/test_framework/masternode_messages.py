"""The masternode layer's messages in their wire form, signed with the tests' own keys: pings ("mnp"),
announcements ("mnb"), SwiftLock votes ("txlvote") and payment votes ("mnw")."""

import base64
import hashlib
import socket
import struct
import time

from .addresses import hash160, key_hash_script
from .masternode_peers import tx_in
from .message_signing import compressed_pubkey, sign_message
from .messages import var_bytes
from .p2p_peer import read_until

PROTOCOL_VERSION = 70208
DEFAULT_VIGILOR_VERSION = 0x00010001


def outpoint_text(prev_hash, index):
    return "COutPoint(%s, %d)" % (prev_hash[::-1].hex(), index)


def ping(prev_hash, index, block_hash, sig_time, key=None, watchdog=False):
    """A ping in its wire form, signed by `key` (no signature without one); `watchdog` sets its unsigned
    watchdog-current flag."""
    text = "CTxIn(%s, scriptSig=)%s%d" % (outpoint_text(prev_hash, index), block_hash[::-1].hex(), sig_time)
    signature = base64.b64decode(sign_message(key, text)) if key else b""
    return (tx_in(prev_hash, index) + block_hash + struct.pack("<q", sig_time) + var_bytes(signature)
            + (b"\x01" if watchdog else b"\x00") + struct.pack("<I", DEFAULT_VIGILOR_VERSION))


def empty_ping():
    return ping(b"\x00" * 32, 0xFFFFFFFF, b"\x00" * 32, 0)


def key_id_hex(key):
    """The key identifier as the node prints it: most significant byte first."""
    return hash160(compressed_pubkey(key))[::-1].hex()


def announcement(collateral_key, masternode_key, prev_hash, protocol=PROTOCOL_VERSION, ip="1.2.3.4", port=17899,
                 sig_time=None, spoil_signature=False, index=0):
    """An announcement of the collateral (prev_hash, index) in its wire form, signed by the collateral key,
    with an empty first ping."""
    sig_time = int(time.time()) if sig_time is None else sig_time
    text = "%s:%d%d%s%s%d" % (ip, port, sig_time, key_id_hex(collateral_key), key_id_hex(masternode_key), protocol)
    signature = bytearray(base64.b64decode(sign_message(collateral_key, text)))
    if spoil_signature:
        signature[10] ^= 1
    address = b"\x00" * 10 + b"\xff\xff" + socket.inet_aton(ip) + struct.pack(">H", port)
    return (tx_in(prev_hash, index) + address + var_bytes(compressed_pubkey(collateral_key))
            + var_bytes(compressed_pubkey(masternode_key)) + var_bytes(bytes(signature))
            + struct.pack("<q", sig_time) + struct.pack("<i", protocol) + empty_ping())


def lock_vote(tx_hash, outpoint, voter, signature=b"\x1f" * 65):
    """A "txlvote" payload: the transaction, the locked outpoint and the voter's collateral, each outpoint as
    (hash in wire form, index), and the signature."""
    return (tx_hash + outpoint[0] + struct.pack("<I", outpoint[1]) + voter[0] + struct.pack("<I", voter[1])
            + var_bytes(signature))


def whole_list_count(peer):
    """The item and count of the "ssc" that answers the peer's whole-list request ("nxeg" of the null input)."""
    peer.send_frame("nxeg", tx_in(b"\x00" * 32, 0xFFFFFFFF))
    return struct.unpack("<ii", read_until(peer, "ssc")[-1].payload)


def payee_script(pubkey):
    """The script a payment vote names for a masternode: pay to the hash of its collateral key."""
    return key_hash_script(hash160(pubkey))


def payment_vote(voter, height, payee, signature=b"\x01" * 65):
    """A payment vote ("mnw") in its wire form and its hash: the voter's collateral (hash in wire form, index),
    the height it names a payee for, the payee script and the signature. The hash leaves the signature out."""
    prev_hash, index = voter
    wire = tx_in(prev_hash, index) + struct.pack("<i", height) + var_bytes(payee) + var_bytes(signature)
    hashed = var_bytes(payee) + struct.pack("<i", height) + prev_hash + struct.pack("<I", index)
    return wire, hashlib.sha256(hashlib.sha256(hashed).digest()).digest()


def lock_vote_hash(tx_hash, outpoint, voter):
    """The hash of a "txlvote" (its inventory hash), which leaves the signature out: the transaction, then the
    locked outpoint and the voter's collateral, as lock_vote takes them."""
    hashed = tx_hash + outpoint[0] + struct.pack("<I", outpoint[1]) + voter[0] + struct.pack("<I", voter[1])
    return hashlib.sha256(hashlib.sha256(hashed).digest()).digest()
