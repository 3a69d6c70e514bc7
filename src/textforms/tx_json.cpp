/*
 * Builds the JSON view of a transaction and of its inputs and output scripts. TxToUniv writes the
 * top-level members and calls TxInToUniv for each input and ScriptPubKeyToUniv for each output.
 * Members appear in the order they are pushed, so moving a pushKV call changes the output. The two
 * functions that append to a caller's value assert that it is an object.
 */
#include "textforms/tx_json.h"

#include "script/standard.h"
#include "textforms/base58_address.h"
#include "textforms/script_asm.h"
#include "textforms/tx_hex.h"
#include "util/money_text.h"
#include "util/strencodings.h"

#include <cassert>
#include <cstdint>
#include <univalue.h>
#include <vector>

namespace {

// An amount as a JSON number written with the money text, so 100000000 pilts reads 1.00.
UniValue AmountToUniv(CAmount amount)
{
    UniValue value;
    // The number is set from text, not from a double, so the decimals appear exactly as
    // FormatAmount wrote them.
    const bool ok = value.setNumStr(FormatAmount(amount));
    assert(ok); // the money text is always a valid JSON number
    (void)ok;
    return value;
}

} // namespace

UniValue TxInToUniv(const CTxIn& txin, bool fCoinBase, const std::function<void(UniValue&)>& addBeforeSequence)
{
    UniValue in(UniValue::VOBJ);
    // A coinbase input spends no earlier output and its script is free-form data, so it is shown
    // as hex alone.
    if (fCoinBase) {
        in.pushKV("coinbase", HexEncode(txin.scriptSig.begin(), txin.scriptSig.end()));
    } else {
        in.pushKV("txid", txin.prevout.hash.GetHex());
        in.pushKV("vout", static_cast<uint64_t>(txin.prevout.n));
        UniValue scriptSig(UniValue::VOBJ);
        // Input scripts usually carry signatures, so hash-type decoding is on: a signature ending
        // in 0x01 is shown without that byte and followed by [ALL].
        scriptSig.pushKV("asm", ScriptToAsmStr(txin.scriptSig, true));
        scriptSig.pushKV("hex", HexEncode(txin.scriptSig.begin(), txin.scriptSig.end()));
        in.pushKV("scriptSig", scriptSig);
    }
    // Called at this point so a caller's extra members land between the script and "sequence"; an
    // empty function is skipped because calling it would throw.
    if (addBeforeSequence) addBeforeSequence(in);
    in.pushKV("sequence", static_cast<uint64_t>(txin.nSequence));
    return in;
}

void ScriptPubKeyToUniv(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex)
{
    assert(out.isObject());
    // Decoding is off for output scripts, so a long push is shown as its full hex.
    out.pushKV("asm", ScriptToAsmStr(scriptPubKey, false));
    if (fIncludeHex) out.pushKV("hex", HexEncode(scriptPubKey.begin(), scriptPubKey.end()));

    txnouttype type = TX_NONSTANDARD;
    std::vector<CTxDestination> addresses;
    int nRequired = 0;
    // A false result still leaves a type worth reporting, such as "nulldata", but no destinations,
    // so "reqSigs" and "addresses" are left out.
    if (!ExtractDestinations(scriptPubKey, type, addresses, nRequired)) {
        out.pushKV("type", GetTxnOutputType(type));
        return;
    }
    out.pushKV("reqSigs", nRequired);
    out.pushKV("type", GetTxnOutputType(type));
    UniValue a(UniValue::VARR);
    // A 2-of-3 multisig script gives reqSigs 2 and three addresses, in the order
    // ExtractDestinations returned them.
    for (const CTxDestination& addr : addresses) a.push_back(CFerroxAddress(addr).ToString());
    out.pushKV("addresses", a);
}

void TxToUniv(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    assert(entry.isObject());
    entry.pushKV("txid", tx.GetHash().GetHex());
    entry.pushKV("version", static_cast<int64_t>(tx.nVersion));
    entry.pushKV("locktime", static_cast<uint64_t>(tx.nLockTime));

    // Being a coinbase is a property of the whole transaction, so it is determined once and passed
    // to each input.
    const bool fCoinBase = tx.IsCoinBase();
    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin) vin.push_back(TxInToUniv(txin, fCoinBase));
    entry.pushKV("vin", vin);

    UniValue vout(UniValue::VARR);
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        const CTxOut& txout = tx.vout[i];
        UniValue out(UniValue::VOBJ);
        out.pushKV("value", AmountToUniv(txout.nValue));
        // The position in tx.vout, counted from 0, is the number a spending input shows as "vout".
        out.pushKV("n", static_cast<uint64_t>(i));
        UniValue o(UniValue::VOBJ);
        ScriptPubKeyToUniv(txout.scriptPubKey, o, true);
        // pushKV stores a copy, so the script object has to be filled before it is attached here.
        out.pushKV("scriptPubKey", o);
        vout.push_back(out);
    }
    entry.pushKV("vout", vout);

    // A zero hash means the caller has no block to name, and the member is omitted.
    if (!hashBlock.IsNull()) entry.pushKV("blockhash", hashBlock.GetHex());
    entry.pushKV("hex", EncodeHexTx(tx));
}
