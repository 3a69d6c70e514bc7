"""What a raw peer does with a node's peer logic: the version handshake, and reading until a message."""

import time

from .messages import read_reject, version_payload
from .raw_peer import PeerClosed


def read_until(peer, command, timeout=10):
    """The frames the node sends up to and including the first `command`."""
    deadline = time.monotonic() + timeout
    frames = []
    while True:
        frame = peer.read_frame(timeout=max(0.01, deadline - time.monotonic()))
        frames.append(frame)
        if frame.command == command:
            return frames


def read_reject_frame(peer, timeout=10):
    """The command, code and reason of the next "reject" the node sends."""
    return read_reject(read_until(peer, "reject", timeout)[-1].payload)


def handshake(peer, payload=None):
    """Sends our "version" and, once the node acknowledged it, our "verack"; then waits for the node's
    "sendheaders", which it sends when it takes ours. The frames the node sent meanwhile."""
    peer.send_frame("version", version_payload() if payload is None else payload)
    frames = read_until(peer, "verack")
    peer.send_frame("verack")
    return frames + read_until(peer, "sendheaders")


def silent(peer, timeout=0.5):
    """True when the node sends nothing for `timeout` seconds (and keeps the connection)."""
    try:
        peer.read_frame(timeout=timeout)
    except TimeoutError:
        return True
    except PeerClosed:
        return False
    return False
