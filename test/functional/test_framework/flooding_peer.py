"""A raw peer that floods a node with announcements while a thread reads everything the node sends, so that the
node never stops serving it for a full send buffer; and the "inv" frames such peers send."""

import os
import socket
import struct
import threading

from .frames import encode_frame
from .messages import compact_size, read_inventory
from .p2p_peer import handshake
from .raw_peer import PeerClosed, RawPeer

# The most entries one "inv" may carry.
INV_ITEMS = 50000


def inv_frames(magic, count, kinds, known=()):
    """"inv" frames of `count` entries in all, at most INV_ITEMS each: new items, random hashes of the inventory
    types in `kinds` in turn, and, when `known` (a list of (type, hash) items) is given, one of those in turn
    after each new one."""
    frames = []
    for start in range(0, count, INV_ITEMS):
        n = min(INV_ITEMS, count - start)
        digests = os.urandom(32 * n)
        entries = []
        for i in range(n):
            if known and i % 2:
                kind, digest = known[i // 2 % len(known)]
            else:
                kind, digest = kinds[(i // 2 if known else i) % len(kinds)], digests[32 * i:32 * i + 32]
            entries.append(struct.pack("<I", kind) + digest)
        frames.append(encode_frame(magic, "inv", compact_size(n) + b"".join(entries)))
    return frames


class FloodingPeer:
    """Counts the items the node asks it for and the pongs it gets."""

    def __init__(self, port, magic):
        self.peer = RawPeer(port, magic, timeout=300)
        handshake(self.peer)
        self.requested = 0
        self.pongs = 0
        self.sent = 0
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                frame = self.peer.read_frame(timeout=3600)
            except (PeerClosed, TimeoutError, OSError):
                return
            with self.changed:
                if frame.command == "getdata":
                    self.requested += len(read_inventory(frame.payload))
                elif frame.command == "pong":
                    self.pongs += 1
                self.changed.notify_all()

    def wait(self, predicate, timeout):
        with self.changed:
            return self.changed.wait_for(predicate, timeout)

    def send(self, frame):
        self.peer.send_raw(frame)
        self.sent += 1

    def handled(self, timeout):
        """True once the node has answered a ping sent after everything before it."""
        with self.changed:
            expected = self.pongs + 1
        self.peer.send_frame("ping", b"\x00" * 8)
        return self.wait(lambda: self.pongs >= expected, timeout)

    def close(self):
        """Leaves: the reading thread holds the socket, so the connection is shut down before it is closed."""
        try:
            self.peer.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.peer.close()
