"""Addresses and output scripts for the tests' own keys and scripts: Base58Check texts with the network's
prefixes (the same on every network), and the key-hash and script-hash output scripts."""

import hashlib

KEY_HASH_PREFIX = 30
SCRIPT_HASH_PREFIX = 5
BASE58_DIGITS = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"

OP_DUP, OP_HASH160, OP_EQUAL, OP_EQUALVERIFY, OP_CHECKSIG = 0x76, 0xA9, 0x87, 0x88, 0xAC
OP_CHECKMULTISIG = 0xAE


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


def base58check(payload):
    data = payload + hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4]
    number = int.from_bytes(data, "big")
    text = ""
    while number:
        number, digit = divmod(number, 58)
        text = BASE58_DIGITS[digit] + text
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + text


def decode_base58check(text):
    """The payload of a Base58Check text (ValueError for a bad digit or checksum)."""
    number = 0
    for char in text:
        number = number * 58 + BASE58_DIGITS.index(char)
    data = number.to_bytes((number.bit_length() + 7) // 8, "big")
    data = b"\0" * (len(text) - len(text.lstrip("1"))) + data
    payload, check = data[:-4], data[-4:]
    if hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4] != check:
        raise ValueError("bad checksum")
    return payload


def key_hash_address(pubkey):
    return base58check(bytes([KEY_HASH_PREFIX]) + hash160(pubkey))


def script_hash_address(script):
    return base58check(bytes([SCRIPT_HASH_PREFIX]) + hash160(script))


def push(data):
    """The script that pushes data (up to 75 bytes, or with OP_PUSHDATA1 up to 255)."""
    if len(data) < 0x4C:
        return bytes([len(data)]) + data
    return bytes([0x4C, len(data)]) + data


def key_hash_script(key_hash):
    return bytes([OP_DUP, OP_HASH160, 20]) + key_hash + bytes([OP_EQUALVERIFY, OP_CHECKSIG])


def script_hash_script(script_hash):
    return bytes([OP_HASH160, 20]) + script_hash + bytes([OP_EQUAL])


def address_script(address):
    """The output script that pays an address text."""
    payload = decode_base58check(address)
    if payload[0] == KEY_HASH_PREFIX:
        return key_hash_script(payload[1:])
    if payload[0] == SCRIPT_HASH_PREFIX:
        return script_hash_script(payload[1:])
    raise ValueError("not an address: %s" % address)


def multisig_script(required, pubkeys):
    """OP_m <keys> OP_n OP_CHECKMULTISIG, for m and n up to 16."""
    return (bytes([0x50 + required]) + b"".join(push(k) for k in pubkeys) + bytes([0x50 + len(pubkeys)]) +
            bytes([OP_CHECKMULTISIG]))
