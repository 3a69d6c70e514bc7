"""Signed messages as the node verifies them: the double SHA-256 of the network's message prefix and the
message, signed in the compact form from which the public key is recovered (a header byte of 27 plus the
recovery id, plus 4 for a compressed key, then R and S). For the tests' own keys only."""

import base64
import hashlib

from .ecdsa import G, N, Key, _multiply
from .messages import var_string

MESSAGE_MAGIC = "Zorvane Signed Message:\n"


def compressed_pubkey(key):
    """The 33-byte public key: 02 or 03 by the parity of Y, then X."""
    x, y = key.point
    return bytes([2 + (y & 1)]) + x.to_bytes(32, "big")


def message_digest(message):
    data = var_string(MESSAGE_MAGIC) + var_string(message)
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def sign_message(key, message, compressed=True):
    """The base64 text of the compact signature of the message by key, S in the lower half."""
    digest = message_digest(message)
    z = int.from_bytes(digest, "big")
    k = key._nonce(digest)
    point = _multiply(k, G)
    r = point[0] % N
    s = pow(k, -1, N) * (z + r * key.secret) % N
    recovery = (point[1] & 1) | (2 if point[0] >= N else 0)
    if s > N // 2:
        s = N - s
        recovery ^= 1  # -S recovers the key from -R
    header = 27 + recovery + (4 if compressed else 0)
    return base64.b64encode(bytes([header]) + r.to_bytes(32, "big") + s.to_bytes(32, "big")).decode()


def key_from_secret_hex(secret):
    return Key(int(secret, 16))


def recover_message_pubkey(message, signature):
    """The 33-byte compressed public key that made the 65-byte compact signature of the message (None when
    it names no point)."""
    from .ecdsa import P, _add  # pylint: disable=import-outside-toplevel
    if len(signature) != 65 or not 27 <= signature[0] <= 34:
        return None
    recovery = (signature[0] - 27) & 3
    r = int.from_bytes(signature[1:33], "big")
    s = int.from_bytes(signature[33:], "big")
    x = r + (recovery >> 1) * N
    if not 0 < r < N or not 0 < s < N or x >= P:
        return None
    y = pow((x * x * x + 7) % P, (P + 1) // 4, P)
    if (y * y - x * x * x - 7) % P:
        return None
    if (y & 1) != (recovery & 1):
        y = P - y
    z = int.from_bytes(message_digest(message), "big")
    r_inverse = pow(r, -1, N)
    point = _add(_multiply(s * r_inverse % N, (x, y)), _multiply((-z * r_inverse) % N, G))
    if point is None:
        return None
    return bytes([2 + (point[1] & 1)]) + point[0].to_bytes(32, "big")
