"""The peer-to-peer frame codec.

Every message is a 24-byte header and a payload: the network's four start bytes, the command as
up to 12 printable ASCII characters padded with NUL bytes, the payload length (32-bit little
endian), and the first four bytes of the double SHA-256 of the payload.
"""

import hashlib
import struct
from collections import namedtuple

HEADER_SIZE = 24
COMMAND_SIZE = 12
# The largest payload a node takes from a peer; a header announcing more ends the connection.
MAX_PAYLOAD = 0x300000

# The start bytes of each network.
NETWORK_MAGIC = {
    "main": bytes.fromhex("d4c7c3cf"),
    "test": bytes.fromhex("fbc0b6db"),
    "regtest": bytes.fromhex("fab3b2db"),
}

_HEADER = struct.Struct("<4s12sI4s")

Frame = namedtuple("Frame", ["command", "payload"])


class FrameError(Exception):
    """Bytes that break the framing rules."""


def checksum(payload):
    return hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4]


def encode_command(command):
    raw = command.encode("ascii")
    if len(raw) > COMMAND_SIZE:
        raise ValueError("command longer than %d characters: %r" % (COMMAND_SIZE, command))
    return raw.ljust(COMMAND_SIZE, b"\0")


def encode_header(magic, command, length, check):
    return _HEADER.pack(magic, encode_command(command), length, check)


def encode_frame(magic, command, payload=b""):
    payload = bytes(payload)
    return encode_header(magic, command, len(payload), checksum(payload)) + payload


def decode_command(raw):
    """The command of 12 header bytes: printable characters, then only NUL bytes."""
    text, _, padding = raw.partition(b"\0")
    if padding.strip(b"\0") or any(c < 32 or c > 126 for c in text):
        raise FrameError("malformed command %r" % raw)
    return text.decode("ascii")


class FrameDecoder:
    """Cuts a byte stream into frames, checking every rule; feed bytes, then take frames."""

    def __init__(self, magic):
        self.magic = magic
        self.buffer = bytearray()

    def feed(self, data):
        self.buffer += data

    def pending(self):
        """Bytes of an incomplete frame."""
        return len(self.buffer)

    def next_frame(self):
        """The next complete frame, or None. FrameError for a frame that breaks a rule."""
        if len(self.buffer) < HEADER_SIZE:
            return None
        magic, raw_command, length, check = _HEADER.unpack_from(self.buffer)
        if magic != self.magic:
            raise FrameError("start bytes %s, expected %s" % (magic.hex(), self.magic.hex()))
        command = decode_command(raw_command)
        if length > MAX_PAYLOAD:
            raise FrameError("payload of %d bytes announced" % length)
        if len(self.buffer) < HEADER_SIZE + length:
            return None
        payload = bytes(self.buffer[HEADER_SIZE:HEADER_SIZE + length])
        if checksum(payload) != check:
            raise FrameError("checksum %s of %r, expected %s" % (check.hex(), command, checksum(payload).hex()))
        del self.buffer[:HEADER_SIZE + length]
        return Frame(command, payload)

    def frames(self):
        while True:
            frame = self.next_frame()
            if frame is None:
                return
            yield frame
