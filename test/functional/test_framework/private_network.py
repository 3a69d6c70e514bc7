"""A network namespace of the test's own: the process that enters it, and every process it starts from then
on, sees only a loopback interface of its own. A test that runs commands as a document writes them, on the
fixed ports the document names, takes those ports there without meeting any other program on the machine.
Entering needs root (CAP_SYS_ADMIN)."""

import ctypes
import os
import fcntl
import socket
import struct

CLONE_NEWNET = 0x40000000
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1
IFREQ = "16sH22x"


def _bring_loopback_up():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack(IFREQ, b"lo", 0)
        flags = struct.unpack(IFREQ, fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack(IFREQ, b"lo", flags | IFF_UP))


def enter_private_network():
    """Moves this process into a new network namespace with its loopback interface up. None when done, else
    the reason it could not be (the process then stays where it was)."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        errno = ctypes.get_errno()
        return "a network namespace of its own needs root (unshare: %s)" % os.strerror(errno)
    _bring_loopback_up()
    return None
