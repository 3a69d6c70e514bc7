"""Transactions spending key-hash outputs, signed in the test with the network's replay protection: the
signature hash of SIGHASH_ALL with SIGHASH_FORKID (the transaction with the spent output's script in the
signed input, the other input scripts empty, then the hash type with the fork id mixed into its upper
bytes), a DER signature with a low S, and the input script of the signature and the compressed key."""

from .addresses import push
from .message_signing import compressed_pubkey
from .mining import double_sha256, transaction

SIGHASH_ALL = 0x01
SIGHASH_FORKID = 0x40
FORK_ID = 0x51564F
FINAL = 0xFFFFFFFF


def spend_key_hash_outputs(key, spent, outputs):
    """A transaction spending the key-hash outputs `spent`, (txid text, index, output script), all paying
    key, to `outputs`, (value, script bytes). Its bytes."""
    signatures = []
    for n in range(len(spent)):
        unsigned = transaction([(txid, index, script if i == n else b"", FINAL)
                                for i, (txid, index, script) in enumerate(spent)], outputs)
        hash_type = SIGHASH_ALL | SIGHASH_FORKID
        digest = double_sha256(unsigned + (FORK_ID << 8 | hash_type).to_bytes(4, "little"))
        signatures.append(push(key.sign(digest) + bytes([hash_type])) + push(compressed_pubkey(key)))
    return transaction([(txid, index, signatures[i], FINAL) for i, (txid, index, _) in enumerate(spent)], outputs)
