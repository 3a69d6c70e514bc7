"""A transaction spending a coinbase of the regtest chain fixture back to the fixture key, made and signed
by zorvane-tx."""

import hashlib
import json
import subprocess

from .fixture_blocks import coinbase, fixture_key

FEE = 100000  # 0.001


def spend_coinbase(tx_tool, block, fee=FEE):
    """The transaction spending the first output of the block's coinbase to the fixture key, less the fee,
    signed by the tool at tx_tool; its bytes and its txid."""
    key = fixture_key()
    txid, outputs = coinbase(block)
    value, script = outputs[0]
    prevtxs = [{"txid": txid, "vout": 0, "scriptPubKey": script.hex()}]
    amount = "%d.%08d" % divmod(value - fee, 100000000)
    args = [tx_tool, "-regtest", "-create", "in=%s:0" % txid, "outaddr=%s:%s" % (amount, key["address"]),
            "set=privatekeys:" + json.dumps([key["wif"]]), "set=prevtxs:" + json.dumps(prevtxs), "sign=ALL"]
    raw = bytes.fromhex(subprocess.run(args, check=True, capture_output=True, text=True, timeout=60).stdout.strip())
    return raw, hashlib.sha256(hashlib.sha256(raw).digest()).digest()[::-1].hex()
