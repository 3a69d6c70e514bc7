"""ECDSA on secp256k1 for the tests' own keys: key pairs made in the test and DER signatures with a
low S, which the node's verifier takes. Plain integer arithmetic, for signing a handful of test
messages; never for anything that guards value."""

import hashlib
import hmac
import os

P = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
     0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)


def _add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P == 0:
        return None
    if a == b:
        slope = 3 * a[0] * a[0] * pow(2 * a[1], -1, P) % P
    else:
        slope = (b[1] - a[1]) * pow(b[0] - a[0], -1, P) % P
    x = (slope * slope - a[0] - b[0]) % P
    return x, (slope * (a[0] - x) - a[1]) % P


def _multiply(k, point=G):
    result = None
    while k:
        if k & 1:
            result = _add(result, point)
        point = _add(point, point)
        k >>= 1
    return result


class Key:
    """A private key; a random one unless the secret is given."""

    def __init__(self, secret=None):
        while secret is None or not 0 < secret < N:
            secret = int.from_bytes(os.urandom(32), "big")
        self.secret = secret
        self.point = _multiply(secret)

    def pubkey(self):
        """The uncompressed public key: 0x04, X and Y."""
        return b"\x04" + self.point[0].to_bytes(32, "big") + self.point[1].to_bytes(32, "big")

    def _nonce(self, digest):
        # Deterministic per message (HMAC of the secret and the digest), so a test never reuses one.
        seed = hmac.new(self.secret.to_bytes(32, "big"), digest, hashlib.sha256).digest()
        return int.from_bytes(seed, "big") % (N - 1) + 1

    def sign(self, digest):
        """The DER signature of a 32-byte digest, S in the lower half."""
        z = int.from_bytes(digest, "big")
        k = self._nonce(digest)
        r = _multiply(k)[0] % N
        s = pow(k, -1, N) * (z + r * self.secret) % N
        if s > N // 2:
            s = N - s
        return _der(r, s)


def _der_integer(value):
    raw = value.to_bytes((value.bit_length() + 8) // 8, "big")  # a leading zero keeps it positive
    return b"\x02" + bytes([len(raw)]) + raw


def _der(r, s):
    body = _der_integer(r) + _der_integer(s)
    return b"\x30" + bytes([len(body)]) + body
