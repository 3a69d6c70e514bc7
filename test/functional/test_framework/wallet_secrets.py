"""A wallet's private keys as a dump shows them, and the files under a directory that hold one of them in
the clear: its 32 raw bytes or its WIF text."""

import os

from .addresses import decode_base58check


def dumped_key_lines(call, scratch):
    """The key lines of a "dumpwallet" into the directory scratch (through call(method, *params), the
    wallet unlocked or plain), each split at its spaces. The dump file is removed again."""
    path = os.path.join(scratch, "dump-%d.txt" % len(os.listdir(scratch)))
    call("dumpwallet", path)
    try:
        with open(path, encoding="ascii") as f:
            return [line.split(" ") for line in f.read().split("\n") if line and not line.startswith("#")]
    finally:
        os.remove(path)


def dumped_secrets(call, scratch):
    """The wallet's private keys from a dump (as dumped_key_lines takes it): a dict from each key's WIF text
    to its 32 bytes."""
    wifs = [fields[0] for fields in dumped_key_lines(call, scratch)]
    return {wif: decode_base58check(wif)[1:33] for wif in wifs}


def dumped_addresses(call, scratch):
    """The addresses of the keys a dump (as dumped_key_lines takes it) holds, each with its role ("label=...",
    "reserve=1" or "change=1")."""
    lines = dumped_key_lines(call, scratch)
    return {field[len("addr="):]: fields[2] for fields in lines for field in fields if field.startswith("addr=")}


def files_holding(directory, secrets):
    """The paths, relative to directory, of the files anywhere under it whose bytes hold one of the secrets
    (a dict as dumped_secrets gives) in either form, each with how many of them it holds."""
    patterns = list(secrets.values()) + [wif.encode("ascii") for wif in secrets]
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                continue  # a file the node removed meanwhile
            count = sum(1 for pattern in patterns if pattern in data)
            if count:
                found[os.path.relpath(path, directory)] = count
    return found
