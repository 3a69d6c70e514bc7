#!/usr/bin/env python3
"""Prints the base58 pay-to-key-hash address of a public key.

usage: p2pkh_address.py PUBKEY_HEX [PREFIX]
PREFIX is the version byte in decimal (30, the main network's key-hash prefix, by default).
The address is base58 of prefix + Hash160(key) + the first 4 bytes of its double SHA-256.
"""
import hashlib
import sys

ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def base58check(payload: bytes) -> str:
    data = payload + hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4]
    number = int.from_bytes(data, "big")
    text = ""
    while number:
        number, digit = divmod(number, 58)
        text = ALPHABET[digit] + text
    zeros = len(data) - len(data.lstrip(b"\0"))
    return "1" * zeros + text


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    key = bytes.fromhex(sys.argv[1])
    if not (len(key) == 33 and key[0] in (2, 3)) and not (len(key) == 65 and key[0] == 4):
        print("not a public key: need 33 compressed or 65 uncompressed bytes", file=sys.stderr)
        return 1
    prefix = int(sys.argv[2]) if len(sys.argv) == 3 else 30
    key_hash = hashlib.new("ripemd160", hashlib.sha256(key).digest()).digest()
    print(base58check(bytes([prefix]) + key_hash))
    return 0


if __name__ == "__main__":
    sys.exit(main())
