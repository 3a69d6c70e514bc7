"""The TCP sockets a process listens on, read from /proc: its descriptors name the sockets, and its network
namespace's tables give their local addresses."""

import ipaddress
import os

LISTEN_STATE = "0A"


def _address(text):
    """An address of /proc/net/tcp{,6}: 32-bit words in hex, each in the machine's (little-endian) order."""
    raw = bytes.fromhex(text)
    return ipaddress.ip_address(b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4)))


def listening_endpoints(pid):
    """(address, port) of every TCP socket the process listens on, IPv4 and IPv6."""
    inodes = set()
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    endpoints = []
    for table in ("tcp", "tcp6"):
        with open("/proc/%d/net/%s" % (pid, table), encoding="ascii") as f:
            next(f)
            for line in f:
                fields = line.split()
                local, state, inode = fields[1], fields[3], fields[9]
                if state == LISTEN_STATE and inode in inodes:
                    address, port = local.split(":")
                    endpoints.append((_address(address), int(port, 16)))
    return endpoints


def is_loopback(address):
    mapped = getattr(address, "ipv4_mapped", None)
    return address.is_loopback or (mapped is not None and mapped.is_loopback)
