#!/usr/bin/env python3
"""Prints the checkpoint hashes that stand in for blocks the chain does not have yet.

Each is the double SHA-256 of the text "Zorvane unmatched checkpoint <network> <height>", shown
in block-hash order (last byte first). It is not the hash of any header, so no block matches it.
usage: placeholder_checkpoints.py NETWORK HEIGHT...
"""
import hashlib
import sys


def placeholder(network: str, height: int) -> str:
    text = f"Zorvane unmatched checkpoint {network} {height}".encode()
    digest = hashlib.sha256(hashlib.sha256(text).digest()).digest()
    return digest[::-1].hex()


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    for height in sys.argv[2:]:
        print(f"{{{int(height)}, uint256S(\"0x{placeholder(sys.argv[1], int(height))}\")}},")
    return 0


if __name__ == "__main__":
    sys.exit(main())
