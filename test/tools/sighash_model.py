#!/usr/bin/env python3
"""An independent model of the transaction signature hash, used once to write
test/data/sighash_model.txt. The C++ tests read that table; nothing at build or
test time runs this script.

Each output line: tx_hex script_code_hex input_index hash_type flags digest_hex
(the digest in the byte order SHA-256 produces it). Run:
    python3 test/tools/sighash_model.py > test/data/sighash_model.txt
"""
import hashlib
import random
import struct

FORKID_FLAG = 0x10000
FORKID_MIXIN = 0x51564F << 8
ONE = bytes([1]) + bytes(31)


def compact_size(n):
    if n < 253:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + struct.pack("<H", n)
    if n <= 0xFFFFFFFF:
        return b"\xfe" + struct.pack("<I", n)
    return b"\xff" + struct.pack("<Q", n)


def serialize_tx(tx):
    out = struct.pack("<i", tx["version"]) + compact_size(len(tx["vin"]))
    for prev_hash, prev_n, script, seq in tx["vin"]:
        out += prev_hash + struct.pack("<I", prev_n) + compact_size(len(script)) + script + struct.pack("<I", seq)
    out += compact_size(len(tx["vout"]))
    for value, script in tx["vout"]:
        out += struct.pack("<q", value) + compact_size(len(script)) + script
    return out + struct.pack("<I", tx["locktime"])


def instructions(script):
    """Yields (opcode, end offset) per readable instruction; stops at the end or a truncated push."""
    i = 0
    while i < len(script):
        op = script[i]
        i += 1
        if op <= 0x4E:
            if op < 0x4C:
                size = op
            else:
                width = {0x4C: 1, 0x4D: 2, 0x4E: 4}[op]
                if len(script) - i < width:
                    return
                size = int.from_bytes(script[i:i + width], "little")
                i += width
            if len(script) - i < size:
                return
            i += size
        yield op, i


def script_code_bytes(script):
    """The script code as hashed: length less the separators, then the bytes between them, up to
    where reading stops."""
    seps = [end for op, end in instructions(script) if op == 0xAB]
    stop = 0
    for _, end in instructions(script):
        stop = end
    # Reading stops after the opcode (and a complete length field) of a truncated push.
    rest = script[stop:]
    if rest:
        op = rest[0]
        stop += 1
        width = {0x4C: 1, 0x4D: 2, 0x4E: 4}.get(op, 0)
        if op <= 0x4E and len(rest) - 1 >= width:
            stop += width
    body = b""
    start = 0
    for end in seps:
        body += script[start:end - 1]
        start = end
    if start != len(script):
        body += script[start:stop]
    return compact_size(len(script) - len(seps)) + body


def signature_hash(script, tx, n_in, hash_type, flags):
    if n_in >= len(tx["vin"]):
        return ONE
    base = hash_type & 0x1F
    if base == 3 and n_in >= len(tx["vout"]):
        return ONE
    anyone = bool(hash_type & 0x80)
    serialized_type = hash_type
    if (flags & FORKID_FLAG) and (hash_type & 0x40):
        serialized_type |= FORKID_MIXIN
    out = struct.pack("<i", tx["version"])
    inputs = [n_in] if anyone else range(len(tx["vin"]))
    out += compact_size(len(inputs))
    for i in inputs:
        prev_hash, prev_n, _, seq = tx["vin"][i]
        out += prev_hash + struct.pack("<I", prev_n)
        out += script_code_bytes(script) if i == n_in else b"\x00"
        if i != n_in and base in (2, 3):
            seq = 0
        out += struct.pack("<I", seq)
    if base == 2:
        outputs = []
    elif base == 3:
        outputs = range(n_in + 1)
    else:
        outputs = range(len(tx["vout"]))
    out += compact_size(len(outputs))
    for i in outputs:
        if base == 3 and i != n_in:
            out += struct.pack("<q", -1) + b"\x00"
        else:
            value, spk = tx["vout"][i]
            out += struct.pack("<q", value) + compact_size(len(spk)) + spk
    out += struct.pack("<I", tx["locktime"]) + struct.pack("<I", serialized_type & 0xFFFFFFFF)
    return hashlib.sha256(hashlib.sha256(out).digest()).digest()


def random_script(rng, allow_truncated):
    parts = []
    for _ in range(rng.randrange(0, 8)):
        kind = rng.randrange(12)
        if kind == 0:
            parts.append(b"\xab")
        elif kind == 1:
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 40)))
            if rng.random() < 0.3:
                data += b"\xab"
            parts.append(bytes([len(data)]) + data)
        elif kind == 2 and rng.random() < 0.3:
            data = bytes(rng.randrange(256) for _ in range(rng.choice([76, 100, 255, 256, 300])))
            parts.append((b"\x4c" + bytes([len(data)]) if len(data) < 256 else b"\x4d" + struct.pack("<H", len(data))) + data)
        else:
            parts.append(bytes([rng.choice([0x51, 0x76, 0xa9, 0x87, 0x88, 0xac, 0xae, 0x63, 0x68, 0x00])]))
    script = b"".join(parts)
    if allow_truncated and rng.random() < 0.5:
        script += rng.choice([b"\x4c", b"\x4d\x01", b"\x4d\x05\x00ab", b"\x4e\xff\xff", b"\x10abc", b"\xab\x05\xab"])
    return script


def random_tx(rng):
    vin = []
    for _ in range(rng.randrange(1, 5)):
        vin.append((bytes(rng.randrange(256) for _ in range(32)), rng.choice([0, 1, 7, 0xFFFFFFFF, rng.randrange(1 << 32)]),
                    random_script(rng, False), rng.choice([0xFFFFFFFF, 0xFFFFFFFE, 0, rng.randrange(1 << 32)])))
    vout = []
    for _ in range(rng.randrange(0, 5)):
        vout.append((rng.choice([0, 1, 5000000000, rng.randrange(1 << 62), -1]), random_script(rng, False)))
    return {"version": rng.choice([1, 2, -1, rng.randrange(-(1 << 31), 1 << 31)]), "vin": vin, "vout": vout,
            "locktime": rng.choice([0, 499999999, 500000000, rng.randrange(1 << 32)])}


def main():
    rng = random.Random(20180407)
    edge_types = [0x00, 0x01, 0x02, 0x03, 0x04, 0x1f, 0x20, 0x21, 0x41, 0x42, 0x43, 0x81, 0x82, 0x83, 0xc1, 0xc2, 0xc3, 0x40, 0xff]
    for k in range(500):
        tx = random_tx(rng)
        script = random_script(rng, True)
        n_in = rng.randrange(len(tx["vin"]) + (1 if k % 20 == 0 else 0))
        hash_type = edge_types[k % len(edge_types)] if k % 2 == 0 else rng.randrange(256)
        flags = rng.choice([0, FORKID_FLAG, FORKID_FLAG | 0x107DF & 0xFFFF, 0x107DF])
        digest = signature_hash(script, tx, n_in, hash_type, flags)
        print(serialize_tx(tx).hex(), script.hex() or "-", n_in, hash_type, flags, digest.hex())


if __name__ == "__main__":
    main()
