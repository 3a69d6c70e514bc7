/*
 * Signs the inputs of a transaction from two JSON registers. The secrets go into a temporary key
 * store and the listed previous outputs into a temporary coins view, with redeem scripts joining
 * the keys. Each input whose previous output is in the view is then signed on a working copy and
 * combined with the signature it came in with. The caller's transaction is replaced only at the
 * end. The signing context must be live throughout, which SigningSession ensures for the
 * dispatched command.
 */
#include "tools/rawtx_sign.h"

#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "script/keystore.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "textforms/base58_secret.h"
#include "textforms/hex_params.h"
#include "textforms/script_asm.h"
#include "util/parse_numbers.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct SighashOption {
    const char* flagStr;
    int nHashType;
};

constexpr SighashOption sighashOptions[] = {
    {"ALL", SIGHASH_ALL},
    {"NONE", SIGHASH_NONE},
    {"SINGLE", SIGHASH_SINGLE},
    {"ALL|ANYONECANPAY", SIGHASH_ALL | SIGHASH_ANYONECANPAY},
    {"NONE|ANYONECANPAY", SIGHASH_NONE | SIGHASH_ANYONECANPAY},
    {"SINGLE|ANYONECANPAY", SIGHASH_SINGLE | SIGHASH_ANYONECANPAY},
};

const UniValue& RequireRegister(const RawTxRegisterMap& registers, const std::string& name)
{
    auto it = registers.find(name);
    // A missing register is an error, while an empty list is not: "prevtxs" set to [] passes and
    // leaves the inputs unsigned.
    if (it == registers.end()) throw std::runtime_error(name + " register variable must be set.");
    return it->second;
}

void AddPrivateKeys(CBasicKeyStore& keystore, const UniValue& keysObj)
{
    // size() and operator[] see no elements in a value that is neither array nor object.
    for (size_t kidx = 0; kidx < keysObj.size(); kidx++) {
        if (!keysObj[kidx].isStr()) throw std::runtime_error("privatekey not a string");
        CFerroxSecret vchSecret;
        if (!vchSecret.SetString(keysObj[kidx].getValStr())) throw std::runtime_error("privatekey not valid");
        // A payload of the right shape may still not be a usable secret (zero, or not below the
        // curve order); such a key cannot go into the store.
        const CKey key = vchSecret.GetKey();
        if (!key.IsValid()) throw std::runtime_error("privatekey not valid");
        keystore.AddKey(key);
    }
}

void AddPrevOut(CCoinsViewCache& view, CBasicKeyStore& keystore, const UniValue& prevOut)
{
    if (!prevOut.isObject()) throw std::runtime_error("expected prevtxs internal object");
    // find_value gives a null value for an absent key, so this type check also catches missing
    // fields.
    if (!find_value(prevOut, "txid").isStr() || !find_value(prevOut, "vout").isNum() ||
        !find_value(prevOut, "scriptPubKey").isStr()) {
        throw std::runtime_error("prevtxs internal object typecheck fail");
    }

    const uint256 txid = ParseHashUV(find_value(prevOut, "txid"), "txid");
    const int nOut = StringToInt(find_value(prevOut, "vout").getValStr());
    if (nOut < 0) throw std::runtime_error("vout must be positive");
    const std::vector<unsigned char> pkData = ParseHexUV(find_value(prevOut, "scriptPubKey"), "scriptPubKey");
    const CScript scriptPubKey(pkData.begin(), pkData.end());

    const COutPoint out(txid, static_cast<uint32_t>(nOut));
    {
        // The base view holds nothing, so an unspent coin here comes from an earlier entry of the
        // same list. Repeating an output with the same script is harmless; a different script is
        // an error. The inner block ends the reference before AddCoin changes the cache.
        const Coin& coin = view.AccessCoin(out);
        if (!coin.IsSpent() && coin.out.scriptPubKey != scriptPubKey) {
            throw std::runtime_error("Previous output scriptPubKey mismatch:\n" +
                                     ScriptToAsmStr(coin.out.scriptPubKey, false) + "\nvs:\n" +
                                     ScriptToAsmStr(scriptPubKey, false));
        }
    }
    // The amount is not signed over, so the tool needs none.
    view.AddCoin(out, Coin(CTxOut(0, scriptPubKey), 1, false), true);

    // For other script types a "redeemScript" is ignored without being parsed.
    if (scriptPubKey.IsPayToScriptHash() && prevOut.exists("redeemScript")) {
        const std::vector<unsigned char> rsData = ParseHexUV(find_value(prevOut, "redeemScript"), "redeemScript");
        // A redeem script the store refuses (too large to push) is left out.
        keystore.AddCScript(CScript(rsData.begin(), rsData.end()));
    }
}

// The signing context and a verification handle for one scope.
class SigningSession
{
public:
    // The member verifyHandle is built before this body runs and destroyed after the destructor's
    // body, so the handle encloses the signing context.
    SigningSession() { ECC_Start(); }
    ~SigningSession() { ECC_Stop(); }
    // A copy would call ECC_Stop a second time for one ECC_Start, so copying is ruled out.
    SigningSession(const SigningSession&) = delete;
    SigningSession& operator=(const SigningSession&) = delete;

private:
    ECCVerifyHandle verifyHandle;
};

} // namespace

int ParseSighashFlags(const std::string& flagStr)
{
    // A bare "sign" without "=" arrives as empty text and so means the same as "sign=ALL".
    if (flagStr.empty()) return SIGHASH_ALL;
    for (const SighashOption& option : sighashOptions) {
        if (flagStr == option.flagStr) return option.nHashType;
    }
    throw std::runtime_error("unknown sighash flag/sign option");
}

void SignRawTxCommand(CMutableTransaction& tx, const std::string& flagStr, const RawTxRegisterMap& registers)
{
    const int nHashType = ParseSighashFlags(flagStr);

    // The transaction as it came in: its signatures are merged back from here.
    const CTransaction txOld(tx);
    // Work happens on this copy, so a throw from any step below leaves tx unchanged.
    CMutableTransaction mergedTx(txOld);

    // The cache keeps a pointer to this base view, so it must be declared first and outlive it.
    CCoinsView viewDummy;
    CCoinsViewCache view(&viewDummy);
    CBasicKeyStore tempKeystore;

    const UniValue keysObj = RequireRegister(registers, "privatekeys");
    AddPrivateKeys(tempKeystore, keysObj);

    const UniValue prevtxsObj = RequireRegister(registers, "prevtxs");
    for (size_t previdx = 0; previdx < prevtxsObj.size(); previdx++) {
        AddPrevOut(view, tempKeystore, prevtxsObj[previdx]);
    }

    // The mask drops the modifier bit, so 0x83 and 3 both count as SINGLE. With three inputs and
    // two outputs, input 2 then gets no new signature.
    const bool fHashSingle = (nHashType & ~SIGHASH_ANYONECANPAY) == SIGHASH_SINGLE;
    for (unsigned int i = 0; i < mergedTx.vin.size(); i++) {
        const Coin& coin = view.AccessCoin(mergedTx.vin[i].prevout);
        // An output that was not listed shows up as a spent coin; such an input keeps the
        // scriptSig it had.
        if (coin.IsSpent()) continue;
        const CScript& prevPubKey = coin.out.scriptPubKey;

        // After clearing, the field holds only what this run produces. The old scriptSig is still
        // available in txOld for the merge.
        mergedTx.vin[i].scriptSig.clear();
        // With SINGLE an input without an output of its index would sign the value "one".
        if (!fHashSingle || i < mergedTx.vout.size()) {
            // The result is not tested, since a key that is missing is no error. The merge below
            // still runs and can keep what the input already carried.
            SignSignature(tempKeystore, prevPubKey, mergedTx, i, nHashType);
        }
        mergedTx.vin[i].scriptSig = CombineSignatures(prevPubKey, CTransaction(mergedTx), i,
                                                      mergedTx.vin[i].scriptSig, txOld.vin[i].scriptSig);
    }
    tx = mergedTx;
}

void SignRawTxCommandWithContext(CMutableTransaction& tx, const std::string& flagStr,
                                 const RawTxRegisterMap& registers)
{
    // The destructor ends the context also when signing throws, so a second "sign" in the same run
    // can start a new one.
    SigningSession session;
    SignRawTxCommand(tx, flagStr, registers);
}
