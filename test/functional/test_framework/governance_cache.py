"""The governance store's cache file, "governance.dat", as far as the tests edit it: its envelope (the magic
text, the network's start bytes, the content, the double SHA-256 of all before it) and the invalid-vote cache
near the front of the content (after the version text and the erased-object hashes)."""

import struct

from .messages import compact_size, read_compact_size
from .mining import double_sha256

MAGIC_TEXT = b"\x14magicGovernanceCache"
START_BYTES = 4
CHECKSUM = 32


def add_invalid_vote(path, digest, wire):
    """Puts (vote hash `digest`, vote in wire form `wire`) at the front of the file's invalid-vote cache, as the
    store would write a vote it remembers as invalid, and writes the file back with its checksum."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(MAGIC_TEXT):
        raise AssertionError("not a governance cache file: %r" % data[:len(MAGIC_TEXT)])
    if double_sha256(data[:-CHECKSUM]) != data[-CHECKSUM:]:
        raise AssertionError("the file's checksum does not match")
    pos = len(MAGIC_TEXT) + START_BYTES
    version, pos = read_compact_size(data, pos)
    pos += version
    erased, pos = read_compact_size(data, pos)
    pos += erased * (32 + 8)
    capacity, size = struct.unpack_from("<II", data, pos)
    count, items = read_compact_size(data, pos + 8)
    body = data[:pos] + struct.pack("<II", capacity, size + 1) + compact_size(count + 1) + digest + wire + \
        data[items:-CHECKSUM]
    with open(path, "wb") as f:
        f.write(body + double_sha256(body))
