"""Payloads of the peer-to-peer messages the tests send: the protocol's integer and string forms, the
"version" message field by field, and network alerts signed with a test key."""

import hashlib
import struct
import time

PROTOCOL_VERSION = 70208
NODE_NETWORK = 1
NODE_BLOOM = 4


def compact_size(n):
    if n < 253:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + struct.pack("<H", n)
    if n <= 0xFFFFFFFF:
        return b"\xfe" + struct.pack("<I", n)
    return b"\xff" + struct.pack("<Q", n)


def var_bytes(data):
    return compact_size(len(data)) + bytes(data)


def var_string(text):
    return var_bytes(text.encode("utf-8") if isinstance(text, str) else text)


def address(ip="127.0.0.1", port=0, services=NODE_NETWORK):
    """An address without its time field, as "version" carries it: services, IPv4-mapped IPv6, port."""
    raw = bytes(10) + b"\xff\xff" + bytes(int(part) for part in ip.split("."))
    return struct.pack("<Q", services) + raw + struct.pack(">H", port)


def version_payload(version=PROTOCOL_VERSION, services=NODE_NETWORK, timestamp=None, fields=10,
                    user_agent="/raw-peer:0.1/", start_height=0, relay=True, nonce=0x5eed):
    """A "version" payload holding its first `fields` fields (4 to 10)."""
    timestamp = int(time.time()) if timestamp is None else timestamp
    payload = struct.pack("<iQq", version, services, timestamp) + address()
    if fields >= 6:
        payload += address() + struct.pack("<Q", nonce)
    if fields >= 7:
        payload += var_string(user_agent)
    if fields >= 8:
        payload += struct.pack("<i", start_height)
    if fields >= 9:
        payload += b"\x01" if relay else b"\x00"
    return payload


def alert_body(alert_id, relay_until, expiration, cancel=0, set_cancel=(), min_ver=0, max_ver=0x7FFFFFFF,
               sub_vers=(), priority=100, comment="", status_bar="", reserved=""):
    """The signed body of an alert, its fields in wire order."""
    body = struct.pack("<iqqii", 1, relay_until, expiration, alert_id, cancel)
    body += compact_size(len(set_cancel)) + b"".join(struct.pack("<i", n) for n in sorted(set(set_cancel)))
    body += struct.pack("<ii", min_ver, max_ver)
    body += compact_size(len(sub_vers)) + b"".join(var_string(s) for s in sorted(set(sub_vers)))
    body += struct.pack("<i", priority) + var_string(comment) + var_string(status_bar) + var_string(reserved)
    return body


def alert_payload(key, body):
    """The "alert" payload: the body and its signature by key over the body's double SHA-256."""
    digest = hashlib.sha256(hashlib.sha256(body).digest()).digest()
    return var_bytes(body) + var_bytes(key.sign(digest))


def read_compact_size(data, pos):
    first = data[pos]
    if first < 253:
        return first, pos + 1
    size = {253: 2, 254: 4, 255: 8}[first]
    return int.from_bytes(data[pos + 1:pos + 1 + size], "little"), pos + 1 + size


def inventory(items):
    """An "inv", "getdata" or "notfound" payload of (type, hash) items, each hash in its wire form."""
    return compact_size(len(items)) + b"".join(struct.pack("<I", t) + h for t, h in items)


def read_inventory(payload):
    """The (type, hash) items of an "inv", "getdata" or "notfound" payload."""
    count, pos = read_compact_size(payload, 0)
    return [(struct.unpack_from("<I", payload, pos + 36 * i)[0], payload[pos + 36 * i + 4:pos + 36 * i + 36])
            for i in range(count)]


def read_reject(payload):
    """The command, code and reason of a "reject" payload."""
    length, pos = read_compact_size(payload, 0)
    command = payload[pos:pos + length].decode()
    pos += length
    code = payload[pos]
    length, pos = read_compact_size(payload, pos + 1)
    return command, code, payload[pos:pos + length].decode()
