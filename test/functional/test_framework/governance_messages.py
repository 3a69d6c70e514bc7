"""The governance layer's messages in their wire form: objects ("govobj"), votes ("govobjvote") and the
inventory items that announce them; a trigger signed with the tests' own keys."""

import base64
import json
import os
import struct

from .messages import compact_size, var_bytes, var_string
from .message_signing import sign_message
from .mining import double_sha256

MSG_GOVERNANCE_OBJECT = 17
MSG_GOVERNANCE_OBJECT_VOTE = 18
NULL_INPUT = b"\x00" * 32 + struct.pack("<I", 0xFFFFFFFF) + var_bytes(b"") + struct.pack("<I", 0xFFFFFFFF)
NO_PARENT = b"\x00" * 32


def data_hex(data):
    """An object's JSON content as the object carries it: compact JSON, hex-encoded."""
    return json.dumps(data, separators=(",", ":")).encode().hex()


def governance_object(data, time_created, collateral=b"\x00" * 32, vin=NULL_INPUT, revision=1, signature=b""):
    """An object's wire form and its hash (stored byte order). The hash covers the signature but neither the
    collateral nor the type."""
    content = var_string(data_hex(data))
    head = NO_PARENT + struct.pack("<iq", revision, time_created)
    identity = head + content + vin + var_bytes(signature)
    wire = head + collateral + content + struct.pack("<i", data[0][1]["type"]) + vin + var_bytes(signature)
    return wire, double_sha256(identity)


def signed_trigger(data, time_created, masternode, key, revision=1):
    """A trigger naming the masternode `masternode` (collateral hash in wire form, index), signed by `key` over
    the object's signed text: parent, revision, time, data, the masternode's outpoint and the collateral hash.
    Its wire form and hash."""
    prev_hash, index = masternode
    text = "%s|%d|%d|%s|%s-%d|%s" % (NO_PARENT[::-1].hex(), revision, time_created, data_hex(data),
                                      prev_hash[::-1].hex(), index, (b"\x00" * 32).hex())
    vin = prev_hash + struct.pack("<I", index) + var_bytes(b"") + struct.pack("<I", 0xFFFFFFFF)
    return governance_object(data, time_created, vin=vin, revision=revision,
                             signature=base64.b64decode(sign_message(key, text)))


def vote(vin, parent, signal, outcome, time_voted, signature=None):
    """A vote's wire form (outcome before signal) and its hash (signal before outcome, no signature). The
    signature is 65 random bytes unless given."""
    signature = os.urandom(65) if signature is None else signature
    wire = vin + parent + struct.pack("<iiq", outcome, signal, time_voted) + var_bytes(signature)
    return wire, double_sha256(vin + parent + struct.pack("<iiq", signal, outcome, time_voted))


def signed_vote(key, masternode, parent, signal, outcome, time_voted):
    """A vote of the masternode `masternode` (collateral hash in wire form, index) on the object `parent`
    (hash in wire form), signed by its masternode key `key` over the vote's signed text: the outpoint, the
    parent, the signal, the outcome and the time. Its wire form, hash and signature."""
    prev_hash, index = masternode
    text = "%s-%d|%s|%d|%d|%d" % (prev_hash[::-1].hex(), index, parent[::-1].hex(), signal, outcome, time_voted)
    signature = base64.b64decode(sign_message(key, text))
    vin = prev_hash + struct.pack("<I", index) + var_bytes(b"") + struct.pack("<I", 0xFFFFFFFF)
    wire, digest = vote(vin, parent, signal, outcome, time_voted, signature)
    return wire, digest, signature


def spoilt(wire):
    """A vote's wire form with one bit of its signature (the last byte) flipped: the same hash."""
    return wire[:-1] + bytes([wire[-1] ^ 1])


def inv(kind, digest):
    return compact_size(1) + struct.pack("<I", kind) + digest
