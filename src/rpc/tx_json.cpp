/*
 * Builds the JSON object that describes a transaction, its inputs, its outputs and its place in
 * the chain. TxToJSON writes the keys in a fixed order and hands each input, each output and the
 * block hash to a helper. The spent index is asked from both sides: by an input's prevout for what
 * that input spends, and by the transaction's own outpoints for who spends them. TxInErrorToJSON
 * stands apart and describes one input together with an error message.
 */
#include "rpc/tx_json.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "chain/index_records.h"
#include "primitives/script_ids.h"
#include "rpc/parameters.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"
#include "util/strencodings.h"
#include "validation/chainstate_queries.h"

#include <cassert>
#include <cstdint>

namespace {

// "value", "valueSat" and, for a key or script hash, "address" of the output an input spends.
void PushSpentOutput(const CSpentIndexValue& spent, UniValue& in)
{
    // The same amount goes out twice: formatted by ValueFromAmount, and as the plain integer.
    in.pushKV("value", ValueFromAmount(spent.satoshis));
    in.pushKV("valueSat", spent.satoshis);
    if (spent.addressType == ADDRESS_INDEX_KEY_HASH) {
        in.pushKV("address", CFerroxAddress(CKeyID(spent.addressHash)).ToString());
    } else if (spent.addressType == ADDRESS_INDEX_SCRIPT_HASH) {
        in.pushKV("address", CFerroxAddress(CScriptID(spent.addressHash)).ToString());
    }
}

// With the spent index, what the input spends: "value", "valueSat" and the address.
UniValue InputToJSON(const CTxIn& txin, bool fCoinBase)
{
    // A coinbase input spends no earlier output, so its prevout is no key for the spent index and
    // no lookup is made.
    if (fCoinBase) return TxInToUniv(txin, true);
    return TxInToUniv(txin, false, [&txin](UniValue& in) {
        CSpentIndexValue spent;
        if (GetSpentIndex(CSpentIndexKey(txin.prevout.hash, txin.prevout.n), spent)) PushSpentOutput(spent, in);
    });
}

// The index is keyed by outpoint, so (txid, n) finds the input that spends this output. Without a
// record the three "spent" keys are left out, not set to null.
UniValue OutputToJSON(const uint256& txid, const CTxOut& txout, uint32_t n)
{
    UniValue out(UniValue::VOBJ);
    out.pushKV("value", ValueFromAmount(txout.nValue));
    out.pushKV("valueSat", txout.nValue);
    out.pushKV("n", static_cast<uint64_t>(n));
    UniValue script(UniValue::VOBJ);
    ScriptPubKeyToJSON(txout.scriptPubKey, script, true);
    out.pushKV("scriptPubKey", script);
    CSpentIndexValue spending;
    if (GetSpentIndex(CSpentIndexKey(txid, n), spending)) {
        out.pushKV("spentTxId", spending.txid.GetHex());
        out.pushKV("spentIndex", static_cast<uint64_t>(spending.inputIndex));
        out.pushKV("spentHeight", spending.blockHeight);
    }
    return out;
}

// Where the block stands: nothing more for a block the index does not know.
void PushBlockPlace(const uint256& hashBlock, UniValue& entry)
{
    entry.pushKV("blockhash", hashBlock.GetHex());
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hashBlock);
    if (pindex == nullptr) return;
    // A block can be known to the index and still be off the active chain, so finding pindex is
    // not enough to count confirmations.
    if (chainActive.Contains(pindex)) {
        entry.pushKV("height", pindex->nHeight);
        // The block itself counts as one: with the tip at 100, a block at height 98 has 3
        // confirmations and the tip has 1.
        entry.pushKV("confirmations", 1 + chainActive.Height() - pindex->nHeight);
        entry.pushKV("time", pindex->GetBlockTime());
        entry.pushKV("blocktime", pindex->GetBlockTime());
    } else {
        entry.pushKV("height", -1);
        entry.pushKV("confirmations", 0);
    }
}

} // namespace

void TxToJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    assert(entry.isObject());
    const uint256& txid = tx.GetHash();
    entry.pushKV("txid", txid.GetHex());
    entry.pushKV("size", GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION));
    entry.pushKV("version", static_cast<int64_t>(tx.nVersion));
    entry.pushKV("locktime", static_cast<uint64_t>(tx.nLockTime));

    // Worked out once for the whole transaction, as each input needs the answer.
    const bool fCoinBase = tx.IsCoinBase();
    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin) vin.push_back(InputToJSON(txin, fCoinBase));
    entry.pushKV("vin", vin);

    UniValue vout(UniValue::VARR);
    // The position in tx.vout is the output number shown as "n" and used in the index lookup, so
    // the order must stay as it is.
    for (size_t i = 0; i < tx.vout.size(); ++i) vout.push_back(OutputToJSON(txid, tx.vout[i], static_cast<uint32_t>(i)));
    entry.pushKV("vout", vout);

    if (!hashBlock.IsNull()) PushBlockPlace(hashBlock, entry);
}

void TxInErrorToJSON(const CTxIn& txin, UniValue& vErrorsRet, const std::string& strMessage)
{
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("txid", txin.prevout.hash.GetHex());
    entry.pushKV("vout", static_cast<uint64_t>(txin.prevout.n));
    entry.pushKV("scriptSig", HexEncode(txin.scriptSig.begin(), txin.scriptSig.end()));
    entry.pushKV("sequence", static_cast<uint64_t>(txin.nSequence));
    entry.pushKV("error", strMessage);
    vErrorsRet.push_back(entry);
}
