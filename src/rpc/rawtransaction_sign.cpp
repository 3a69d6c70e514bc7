// signrawtransaction: signing the inputs of a transaction and merging partial signatures.
#include "rpc/rawtransaction.h"

#include "chain/chainstate_globals.h"
#include "key/key.h"
#include "mempool/coins_view_mempool.h"
#include "mempool/txmempool.h"
#include "primitives/coins.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/tx_json.h"
#include "rpc/wallet_seam.h"
#include "script/keystore.h"
#include "script/script_flags.h"
#include "script/sigchecker.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/verify.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "textforms/base58_secret.h"
#include "textforms/script_asm.h"
#include "textforms/tx_hex.h"
#include "util/sync.h"

#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The hash type of each of the six names the command takes, exactly as written. Requests run on
// several workers at once: the table is built once, on first use, by the one thread that gets
// there first, and only read afterwards.
const std::map<std::string, int>& SigHashTypesByName()
{
    static const std::map<std::string, int> byName = [] {
        std::map<std::string, int> table;
        for (const auto& [nHashType, name] : mapSigHashTypeNames) table.emplace(name, nHashType);
        return table;
    }();
    return byName;
}

// The call's own key store. The public key of each given key is kept beside it: the store would
// otherwise derive it again for every input it signs. Lives within one call, on one thread.
class GivenKeyStore : public CBasicKeyStore
{
public:
    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override
    {
        pubkeys[pubkey.GetID()] = pubkey;
        return CBasicKeyStore::AddKeyPubKey(key, pubkey);
    }
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override
    {
        const auto it = pubkeys.find(address);
        if (it == pubkeys.end()) return CBasicKeyStore::GetPubKey(address, vchPubKeyOut);
        vchPubKeyOut = it->second;
        return true;
    }

private:
    std::map<CKeyID, CPubKey> pubkeys;
};

// Every transaction of the hex, one after another; the first is the one that gets signed.
std::vector<CMutableTransaction> ReadVariants(const UniValue& hexParam)
{
    const std::vector<unsigned char> txData = ParseHexV(hexParam, "argument 1");
    CDataStream ssData(txData, SER_NETWORK, PROTOCOL_VERSION);
    std::vector<CMutableTransaction> txVariants;
    while (!ssData.empty()) {
        try {
            CMutableTransaction tx;
            ssData >> tx;
            txVariants.push_back(std::move(tx));
        } catch (const std::exception&) {
            throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "TX decode failed");
        }
    }
    return txVariants;
}

// Loads into view the coin of every input of tx that the chain or the pool holds, then cuts view
// off from both again. Requires cs_main.
void FetchSpentCoins(const CMutableTransaction& tx, CCoinsViewCache& view, CCoinsView& viewEmpty)
{
    LOCK(mempool.cs);
    CCoinsViewMemPool viewMempool(pcoinsTip.get(), mempool);
    view.SetBackend(viewMempool);
    for (const CTxIn& txin : tx.vin) view.AccessCoin(txin.prevout);
    view.SetBackend(viewEmpty);
}

// The keys of the third parameter into keystore. Each key lands in the store's own CKey at once;
// no text of a key is kept, logged or repeated in an error.
void AddGivenKeys(const UniValue& keys, CBasicKeyStore& keystore)
{
    for (size_t idx = 0; idx < keys.size(); idx++) {
        CFerroxSecret vchSecret;
        if (!vchSecret.SetString(keys[idx].get_str())) {
            throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid private key");
        }
        const CKey key = vchSecret.GetKey();
        if (!key.IsValid()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
        keystore.AddKey(key);
    }
}

// One element of "prevtxs": its coin into view (replacing what is there) and, when keys were
// given, the redeem script of a script-hash output into keystore.
void AddPrevOut(const UniValue& prevOut, bool fGivenKeys, CCoinsViewCache& view, CBasicKeyStore& keystore)
{
    if (!prevOut.isObject()) {
        throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}");
    }
    std::map<std::string, UniValue::VType> expected{
        {"txid", UniValue::VSTR}, {"vout", UniValue::VNUM}, {"scriptPubKey", UniValue::VSTR}};
    RPCTypeCheckObj(prevOut, expected);

    const uint256 txid = ParseHashO(prevOut, "txid");
    const int nOut = find_value(prevOut, "vout").get_int();
    if (nOut < 0) throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "vout must be positive");
    const std::vector<unsigned char> pkData = ParseHexO(prevOut, "scriptPubKey");
    const CScript scriptPubKey(pkData.begin(), pkData.end());

    const COutPoint out(txid, static_cast<uint32_t>(nOut));
    {
        const Coin& coin = view.AccessCoin(out);
        if (!coin.IsSpent() && coin.out.scriptPubKey != scriptPubKey) {
            throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "Previous output scriptPubKey mismatch:\n" +
                                                              ScriptToAsmStr(coin.out.scriptPubKey, false) +
                                                              "\nvs:\n" + ScriptToAsmStr(scriptPubKey, false));
        }
    }
    // The amount is not signed over; an unspendable script is not stored, leaving the input unknown.
    view.AddCoin(out, Coin(CTxOut(0, scriptPubKey), 1, false), true);

    if (fGivenKeys && scriptPubKey.IsPayToScriptHash()) {
        expected.emplace("redeemScript", UniValue::VSTR);
        RPCTypeCheckObj(prevOut, expected);
        const std::vector<unsigned char> rsData = ParseHexV(find_value(prevOut, "redeemScript"), "redeemScript");
        // A script the store refuses for its size is left out.
        keystore.AddCScript(CScript(rsData.begin(), rsData.end()));
    }
}

int HashTypeParam(const UniValue& params)
{
    if (params.size() <= 3 || params[3].isNull()) return SIGHASH_ALL;
    const std::map<std::string, int>& byName = SigHashTypesByName();
    const auto it = byName.find(params[3].get_str());
    if (it == byName.end()) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid sighash param");
    return it->second;
}

// Signs input i of mergedTx (spending prevPubKey) unless the hash type cannot sign it, merges in
// what every variant holds for the input, and checks the result; a failure goes to vErrors.
// txUnsigned is mergedTx before signing: the digests do not cover input scripts, so one copy
// serves every input.
void SignInput(const CKeyStore& keystore, const CScript& prevPubKey, const CTransaction& txUnsigned,
               const std::vector<CMutableTransaction>& txVariants, int nHashType, unsigned int i,
               CMutableTransaction& mergedTx, UniValue& vErrors)
{
    CTxIn& txin = mergedTx.vin[i];
    txin.scriptSig.clear();
    const bool fHashSingle = (nHashType & ~SIGHASH_ANYONECANPAY) == SIGHASH_SINGLE;
    // With SINGLE an input without an output of its index would sign the digest "one".
    bool fSignedAndChecked = false;
    if (!fHashSingle || i < mergedTx.vout.size()) {
        const TransactionSignatureCreator creator(&keystore, &txUnsigned, i, nHashType);
        fSignedAndChecked = ProduceSignature(creator, prevPubKey, txin.scriptSig);
    }
    const CScript scriptSigned = txin.scriptSig;

    const TransactionSignatureChecker checker(&txUnsigned, i);
    for (const CMutableTransaction& txv : txVariants) {
        // A variant without input i has nothing to add for it.
        if (i < txv.vin.size()) {
            txin.scriptSig = CombineSignatures(prevPubKey, checker, txin.scriptSig, txv.vin[i].scriptSig);
        }
    }
    // A successful ProduceSignature has checked this very script with the standard flags against
    // the same transaction and input: checking it again would only repeat the result.
    if (fSignedAndChecked && txin.scriptSig == scriptSigned) return;
    ScriptError serror = SCRIPT_ERR_OK;
    if (!VerifyScript(txin.scriptSig, prevPubKey, STANDARD_SCRIPT_VERIFY_FLAGS, checker, &serror)) {
        TxInErrorToJSON(txin, vErrors, ScriptErrorString(serror));
    }
}

} // namespace

UniValue signrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 4) {
        throw std::runtime_error(
            "signrawtransaction \"hexstring\" ( [{\"txid\":\"id\",\"vout\":n,\"scriptPubKey\":\"hex\",\"redeemScript\":\"hex\"},...] "
            "[\"privatekey1\",...] sighashtype )\n"
            "\nSign inputs for raw transaction (serialized, hex-encoded).\n"
            "The second optional argument (may be null) is an array of previous transaction outputs that\n"
            "this transaction depends on but may not yet be in the block chain.\n"
            "The third optional argument (may be null) is an array of base58-encoded private\n"
            "keys that, if given, will be the only keys used to sign the transaction.\n" +
            PassphraseHelpNote() +
            "\n"
            "\nArguments:\n"
            "1. \"hexstring\"     (string, required) The transaction hex string\n"
            "2. \"prevtxs\"       (string, optional) An json array of previous dependent transaction outputs\n"
            "     [               (json array of json objects, or 'null' if none provided)\n"
            "       {\n"
            "         \"txid\":\"id\",             (string, required) The transaction id\n"
            "         \"vout\":n,                  (numeric, required) The output number\n"
            "         \"scriptPubKey\": \"hex\",   (string, required) script key\n"
            "         \"redeemScript\": \"hex\"    (string, required for P2SH) redeem script\n"
            "       }\n"
            "       ,...\n"
            "    ]\n"
            "3. \"privatekeys\"     (string, optional) A json array of base58-encoded private keys for signing\n"
            "    [                  (json array of strings, or 'null' if none provided)\n"
            "      \"privatekey\"   (string) private key in base58-encoding\n"
            "      ,...\n"
            "    ]\n"
            "4. \"sighashtype\"     (string, optional, default=ALL) The signature hash type. Must be one of\n"
            "       \"ALL\"\n"
            "       \"NONE\"\n"
            "       \"SINGLE\"\n"
            "       \"ALL|ANYONECANPAY\"\n"
            "       \"NONE|ANYONECANPAY\"\n"
            "       \"SINGLE|ANYONECANPAY\"\n"
            "\nResult:\n"
            "{\n"
            "  \"hex\" : \"value\",           (string) The hex-encoded raw transaction with signature(s)\n"
            "  \"complete\" : true|false,   (boolean) If the transaction has a complete set of signatures\n"
            "  \"errors\" : [                 (json array of objects) Script verification errors (if there are any)\n"
            "    {\n"
            "      \"txid\" : \"hash\",           (string) The hash of the referenced, previous transaction\n"
            "      \"vout\" : n,                (numeric) The index of the output to spent and used as input\n"
            "      \"scriptSig\" : \"hex\",       (string) The hex-encoded signature script\n"
            "      \"sequence\" : n,            (numeric) Script sequence number\n"
            "      \"error\" : \"text\"           (string) Verification or signing error related to the input\n"
            "    }\n"
            "    ,...\n"
            "  ]\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("signrawtransaction", "\"myhex\"") + HelpExampleRpc("signrawtransaction", "\"myhex\""));
    }

    const RPCWalletSeam* wallet = GetRPCWalletSeam();
    LOCK(cs_main);
    const std::unique_lock<CCriticalSection> walletLock = LockWalletOf(wallet);

    RPCTypeCheck(params, {UniValue::VSTR, UniValue::VARR, UniValue::VARR, UniValue::VSTR}, true);

    const std::vector<CMutableTransaction> txVariants = ReadVariants(params[0]);
    CMutableTransaction mergedTx(txVariants[0]);

    CCoinsView viewEmpty;
    CCoinsViewCache view(&viewEmpty);
    FetchSpentCoins(mergedTx, view, viewEmpty);

    GivenKeyStore tempKeystore;
    const bool fGivenKeys = params.size() > 2 && !params[2].isNull();
    if (fGivenKeys) {
        AddGivenKeys(params[2].get_array(), tempKeystore);
    } else if (wallet != nullptr) {
        CheckWalletUnlocked();
    }

    if (params.size() > 1 && !params[1].isNull()) {
        const UniValue& prevTxs = params[1].get_array();
        for (size_t idx = 0; idx < prevTxs.size(); idx++) AddPrevOut(prevTxs[idx], fGivenKeys, view, tempKeystore);
    }

    const CKeyStore& keystore = (fGivenKeys || wallet == nullptr) ? tempKeystore : wallet->KeyStore();
    const int nHashType = HashTypeParam(params);

    UniValue vErrors(UniValue::VARR);
    const CTransaction txUnsigned(mergedTx);
    for (unsigned int i = 0; i < mergedTx.vin.size(); i++) {
        const Coin& coin = view.AccessCoin(mergedTx.vin[i].prevout);
        if (coin.IsSpent()) {
            TxInErrorToJSON(mergedTx.vin[i], vErrors, "Input not found or already spent");
            continue;
        }
        SignInput(keystore, coin.out.scriptPubKey, txUnsigned, txVariants, nHashType, i, mergedTx, vErrors);
    }

    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", EncodeHexTx(CTransaction(mergedTx)));
    result.pushKV("complete", vErrors.empty());
    if (!vErrors.empty()) result.pushKV("errors", vErrors);
    return result;
}
