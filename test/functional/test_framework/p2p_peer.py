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


def handled(peer, timeout=120):
    """Returns once the node has handled everything the peer sent before (it answers a "ping" in
    order): the frames it sent meanwhile."""
    peer.send_frame("ping", b"\x00" * 8)
    return read_until(peer, "pong", timeout=timeout)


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


def handled(peer, timeout=120):
    """Returns, with the frames the node sent meanwhile, once the node has handled everything the peer sent
    before: it answers a "ping" in order."""
    peer.send_frame("ping", b"\x00" * 8)
    return read_until(peer, "pong", timeout=timeout)


# What the node's send cycle sends a peer on its own once the handshake is over: its first "ping", a
# "getheaders" to start syncing, and now and then its own address.
ROUTINE_COMMANDS = frozenset(("ping", "getheaders", "addr"))


def without_routine(frames):
    """`frames` less those the node sends on its own schedule rather than in answer to us."""
    return [frame for frame in frames if frame.command not in ROUTINE_COMMANDS]


def silent(peer, timeout=0.5):
    """True when the node sends nothing but its routine messages for `timeout` seconds (and keeps the
    connection)."""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return True
        try:
            frame = peer.read_frame(timeout=left)
        except TimeoutError:
            return True
        except PeerClosed:
            return False
        if frame.command not in ROUTINE_COMMANDS:
            return False
