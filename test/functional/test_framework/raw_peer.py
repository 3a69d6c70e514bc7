"""A raw peer: a plain TCP connection that speaks frames and reads every byte the node sends."""

import socket
import time

from .frames import FrameDecoder, encode_frame


class PeerClosed(Exception):
    """The node closed the connection."""


class RawPeer:
    def __init__(self, port, magic, host="127.0.0.1", timeout=10, sock=None):
        """Connects to the node, or, given sock, speaks over a connection the node made to us."""
        self.magic = magic
        self.timeout = timeout
        self.sock = sock if sock is not None else socket.create_connection((host, port), timeout=timeout)
        self.decoder = FrameDecoder(magic)
        self.closed = False

    def send_raw(self, data):
        """Sends every byte, at the pace the node reads them: TimeoutError only when it takes none for the
        connection's timeout (a reading left a shorter one on the socket)."""
        self.sock.settimeout(self.timeout)
        pending = memoryview(data)
        while pending:
            pending = pending[self.sock.send(pending):]

    def send_frame(self, command, payload=b""):
        self.send_raw(encode_frame(self.magic, command, payload))

    def _receive(self, deadline):
        """Feeds what arrives to the decoder; False once the node closed the connection."""
        self.sock.settimeout(max(0.001, deadline - time.monotonic()))
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return True
        except ConnectionResetError:
            data = b""
        if not data:
            self.closed = True
            return False
        self.decoder.feed(data)
        return True

    def read_frame(self, timeout=10):
        """The next frame the node sends. TimeoutError when none comes, PeerClosed when it closes."""
        deadline = time.monotonic() + timeout
        while True:
            frame = self.decoder.next_frame()
            if frame is not None:
                return frame
            if self.closed or not self._receive(deadline):
                raise PeerClosed("connection closed with %d bytes of a frame pending" % self.decoder.pending())
            if time.monotonic() >= deadline:
                raise TimeoutError("no frame within %s seconds" % timeout)

    def read_until_closed(self, timeout=10):
        """Every frame the node sends until it closes the connection; TimeoutError if it does not."""
        deadline = time.monotonic() + timeout
        frames = []
        while True:
            frames.extend(self.decoder.frames())
            if self.closed or not self._receive(deadline):
                frames.extend(self.decoder.frames())
                if self.decoder.pending():
                    raise AssertionError("%d bytes of an incomplete frame" % self.decoder.pending())
                return frames
            if time.monotonic() >= deadline:
                raise TimeoutError("the connection stayed open for %s seconds" % timeout)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class RawListener:
    """A loopback port for the connections a node makes; accept() hands each over as a RawPeer."""

    def __init__(self, magic, host="127.0.0.1"):
        self.magic = magic
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind((host, 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]

    def accept(self, timeout=10):
        """The next connection; TimeoutError when none comes."""
        self.sock.settimeout(timeout)
        try:
            conn, _ = self.sock.accept()
        except socket.timeout:
            raise TimeoutError("no connection within %s seconds" % timeout)
        return RawPeer(None, self.magic, sock=conn)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
