/*
 * Answers the commands that fetch, build, decode and send raw transactions as hex, and the one
 * that decodes a lone script. Each handler throws its usage text on a help request or a wrong
 * parameter count, and reports a refusal by throwing a JSON error object to the dispatcher.
 * Building fills one mutable transaction, lock time first, then inputs, then outputs, and encodes
 * it unsigned. Sending decodes a transaction, offers it to the mempool if neither pool nor coins
 * know it, and then relays it. The handlers that work on whole transactions hold cs_main from
 * their first parameter check to their answer.
 */
#include "rpc/rawtransaction.h"

#include "chain/chainstate_globals.h"
#include "chain/get_transaction.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "p2p/swiftlock_hooks.h"
#include "primitives/script_ids.h"
#include "rpc/command_table.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/require_connman.h"
#include "rpc/tx_json.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "textforms/tx_hex.h"
#include "util/format.h"
#include "validation/mempool_accept.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The transaction keys after "txid" in the help of getrawtransaction and decoderawtransaction.
const char* const kTxFieldsHelp =
    "  \"size\" : n,             (numeric) The transaction size\n"
    "  \"version\" : n,          (numeric) The version\n"
    "  \"locktime\" : ttt,       (numeric) The lock time\n"
    "  \"vin\" : [               (array of json objects)\n"
    "     {\n"
    "       \"txid\": \"id\",    (string) The transaction id\n"
    "       \"vout\": n,         (numeric) The output number\n"
    "       \"scriptSig\": {     (json object) The script\n"
    "         \"asm\": \"asm\",  (string) asm\n"
    "         \"hex\": \"hex\"   (string) hex\n"
    "       },\n"
    "       \"sequence\": n      (numeric) The script sequence number\n"
    "     }\n"
    "     ,...\n"
    "  ],\n"
    "  \"vout\" : [              (array of json objects)\n"
    "     {\n"
    "       \"value\" : x.xxx,            (numeric) The value in QVX\n"
    "       \"valueSat\" : n,             (numeric) The value in pilts\n"
    "       \"n\" : n,                    (numeric) index\n"
    "       \"scriptPubKey\" : {          (json object)\n"
    "         \"asm\" : \"asm\",          (string) the asm\n"
    "         \"hex\" : \"hex\",          (string) the hex\n"
    "         \"reqSigs\" : n,            (numeric) The required sigs\n"
    "         \"type\" : \"pubkeyhash\",  (string) The type, eg 'pubkeyhash'\n"
    "         \"addresses\" : [           (json array of string)\n"
    "           \"address\"        (string) Zorvane address\n"
    "           ,...\n"
    "         ]\n"
    "       }\n"
    "     }\n"
    "     ,...\n";

// The inputs of createrawtransaction's first parameter, appended to rawTx in order.
void AppendInputs(const UniValue& inputs, CMutableTransaction& rawTx)
{
    // A transaction whose inputs all carry the maximum sequence number ignores its lock time. With
    // a non-zero lock time the inputs therefore get 4294967294 instead of 4294967295. This reads
    // rawTx.nLockTime, so the caller must have set it before this call.
    const uint32_t nSequence =
        rawTx.nLockTime != 0 ? std::numeric_limits<uint32_t>::max() - 1 : std::numeric_limits<uint32_t>::max();
    for (size_t idx = 0; idx < inputs.size(); idx++) {
        // An element that is not an object fails in get_obj with that accessor's exception, not
        // with one of the JSON errors below.
        const UniValue& o = inputs[idx].get_obj();
        const uint256 txid = ParseHashO(o, "txid");
        const UniValue& voutValue = find_value(o, "vout");
        // A missing key reads as null, so an absent vout and one of another kind, such as "0" in
        // quotes, get the same message.
        if (!voutValue.isNum()) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, missing vout key");
        const int nOutput = voutValue.get_int();
        // Zero passes, being the index of a transaction's first output. get_int has already
        // refused fractions and numbers too large for an int, so the cast below keeps the value.
        if (nOutput < 0) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, vout must be positive");
        // The empty script is the place for a signature that a later step supplies. The named
        // output is not looked up, so an input may refer to a transaction this node does not know.
        rawTx.vin.emplace_back(COutPoint(txid, static_cast<uint32_t>(nOutput)), CScript(), nSequence);
    }
}

// The outputs of createrawtransaction's second parameter, in the order of its keys. The object is
// read by position: a key the request repeats is seen each time.
void AppendOutputs(const UniValue& sendTo, CMutableTransaction& rawTx)
{
    // Both vectors run in parallel: values[i] belongs to keys[i]. Looking a value up by name
    // instead would give the first of two equal keys both times.
    const std::vector<std::string>& keys = sendTo.getKeys();
    const std::vector<UniValue>& values = sendTo.getValues();
    std::set<CFerroxAddress> setAddress;
    for (size_t i = 0; i < keys.size(); i++) {
        const std::string& name = keys[i];
        // Tested before the address is decoded, because this key is a word and would be refused as
        // an invalid address.
        if (name == "data") {
            // getValStr gives the written text of a string or a number, and the new string value
            // is the kind ParseHexV accepts. An unquoted 1234 thus reads as the two bytes 12 34,
            // while an empty text is refused with -8.
            const std::vector<unsigned char> data = ParseHexV(UniValue(values[i].getValStr()), "Data");
            // The output carries no coins: OP_RETURN makes it unspendable, so an amount placed on
            // it would be lost.
            rawTx.vout.emplace_back(0, CScript() << OP_RETURN << data);
            continue;
        }
        const CFerroxAddress address(name);
        if (!address.IsValid()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid Zorvane address: " + name);
        // insert reports false for an address already in the set, so {"A":1,"A":2} is refused
        // rather than paying A twice. Data outputs leave the loop body earlier and may repeat.
        if (!setAddress.insert(address).second) {
            throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + name);
        }
        const CScript scriptPubKey = GetScriptForDestination(address.Get());
        // An amount that does not parse or lies out of range throws from here and ends the whole
        // command; the outputs appended so far are dropped with rawTx.
        rawTx.vout.emplace_back(AmountFromValue(values[i]), scriptPubKey);
    }
}

// Whether the coins tip holds an unspent output of tx.
bool HasUnspentOutputInChain(const CTransaction& tx)
{
    // True proves that the transaction is in the chain, but false does not prove the contrary:
    // once all its outputs are spent, none is found here. The caller holds cs_main while pcoinsTip
    // is read.
    const uint256& hashTx = tx.GetHash();
    for (size_t o = 0; o < tx.vout.size(); o++) {
        if (pcoinsTip->HaveCoin(COutPoint(hashTx, static_cast<uint32_t>(o)))) return true;
    }
    return false;
}

// Offers tx to the pool; a refusal becomes the command's error.
void SubmitToMempool(const CTransaction& tx, bool fAllowHighFees)
{
    CValidationState state;
    bool fMissingInputs = false;
    // The last argument is the caller's flag turned round: allowing high fees switches off the
    // pool's refusal of them. On success nothing is returned, so coming back from this function
    // means that the pool took the transaction.
    if (AcceptToMemoryPool(mempool, state, tx, false, &fMissingInputs, false, !fAllowHighFees)) return;
    // An invalid state is tested first because it carries a reject code and a reason of its own. A
    // refusal that also sets fMissingInputs is therefore reported as -26, not as missing inputs.
    if (state.IsInvalid()) {
        throw JSONRPCError(RPC_VERIFY_REJECTED,
                           FormatToString("%i: %s", state.GetRejectCode(), state.GetRejectReason()));
    }
    if (fMissingInputs) throw JSONRPCError(RPC_VERIFY_ERROR, "Missing inputs");
    // What remains is a refusal that neither marks the state invalid nor reports missing inputs.
    // It goes out as -25 with whatever reason the state holds.
    throw JSONRPCError(RPC_VERIFY_ERROR, state.GetRejectReason());
}

} // namespace

// Finds a transaction by id and answers with its hex alone, or with an object that adds the
// decoded fields and its place in the chain.
UniValue getrawtransaction(const UniValue& params, bool fHelp)
{
    // Help and a wrong parameter count leave the same way, before the lock is taken or a parameter
    // is read. Past this test params[0] exists, while params[1] still needs a size check.
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            "getrawtransaction \"txid\" ( verbose )\n"
            "\nNOTE: By default this function only works sometimes. This is when the tx is in the mempool\n"
            "or there is an unspent output in the utxo for this transaction. To make it always work,\n"
            "you need to maintain a transaction index, using the -txindex command line option.\n"
            "\nReturn the raw transaction data.\n"
            "\nIf verbose=0, returns a string that is serialized, hex-encoded data for 'txid'.\n"
            "If verbose is non-zero, returns an Object with information about 'txid'.\n"
            "\nArguments:\n"
            "1. \"txid\"      (string, required) The transaction id\n"
            "2. verbose       (numeric, optional, default=0) If 0, return a string, other return a json object\n"
            "\nResult (if verbose is not set or set to 0):\n"
            "\"data\"      (string) The serialized, hex-encoded data for 'txid'\n"
            "\nResult (if verbose > 0):\n"
            "{\n"
            "  \"hex\" : \"data\",       (string) The serialized, hex-encoded data for 'txid'\n"
            "  \"txid\" : \"id\",        (string) The transaction id (same as provided)\n"
            + std::string(kTxFieldsHelp) +
            "  ],\n"
            "  \"blockhash\" : \"hash\",   (string) the block hash\n"
            "  \"height\" : n,             (numeric) the block height, -1 off the active chain\n"
            "  \"confirmations\" : n,      (numeric) The confirmations\n"
            "  \"time\" : ttt,             (numeric) The transaction time in seconds since epoch (Jan 1 1970 GMT)\n"
            "  \"blocktime\" : ttt         (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getrawtransaction", "\"mytxid\"") + HelpExampleCli("getrawtransaction", "\"mytxid\" 1") +
            HelpExampleRpc("getrawtransaction", "\"mytxid\", 1"));
    }

    // Held across both the lookup and TxToJSON, so that the block found and the height and
    // confirmations reported for it belong to one state of the chain.
    LOCK(cs_main);
    const uint256 hash = ParseHashV(params[0], "parameter 1");
    // An integer only: a boolean or a string fails in the accessor.
    const bool fVerbose = params.size() > 1 && params[1].get_int() != 0;

    CTransaction tx;
    uint256 hashBlock;
    // A failure here does not prove the id wrong. As the usage text says, without -txindex a
    // transaction is found only in the mempool or through an unspent output, so a confirmed one
    // that is fully spent can be missed.
    if (!GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, true)) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "No information available about transaction");
    }

    const std::string strHex = EncodeHexTx(tx);
    if (!fVerbose) return strHex;
    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", strHex);
    // Adds its keys to the object that already holds "hex", so that key stays first in the answer.
    TxToJSON(tx, hashBlock, result);
    return result;
}

// Builds an unsigned transaction from the two JSON lists and returns it as hex. Nothing is stored
// or sent. Empty lists pass: [] and {} give a transaction without inputs or outputs.
UniValue createrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 3) {
        throw std::runtime_error(
            "createrawtransaction [{\"txid\":\"id\",\"vout\":n},...] {\"address\":amount,\"data\":\"hex\",...} ( locktime )\n"
            "\nCreate a transaction spending the given inputs and creating new outputs.\n"
            "Outputs can be addresses or data.\n"
            "Returns hex-encoded raw transaction.\n"
            "Note that the transaction's inputs are not signed, and\n"
            "it is not stored in the wallet or transmitted to the network.\n"
            "\nArguments:\n"
            "1. \"transactions\"        (string, required) A json array of json objects\n"
            "     [\n"
            "       {\n"
            "         \"txid\":\"id\",    (string, required) The transaction id\n"
            "         \"vout\":n        (numeric, required) The output number\n"
            "       }\n"
            "       ,...\n"
            "     ]\n"
            "2. \"outputs\"             (string, required) a json object with outputs\n"
            "    {\n"
            "      \"address\": x.xxx   (numeric or string, required) The key is the Zorvane address, the numeric "
            "value (can be string) is the QVX amount\n"
            "      \"data\": \"hex\",     (string, required) The key is \"data\", the value is hex encoded data\n"
            "      ...\n"
            "    }\n"
            "3. locktime                (numeric, optional, default=0) Raw locktime. Non-0 value also "
            "locktime-activates inputs\n"
            "\nResult:\n"
            "\"transaction\"            (string) hex string of the transaction\n"
            "\nExamples:\n" +
            HelpExampleCli("createrawtransaction", "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\" \"{\\\"address\\\":0.01}\"") +
            HelpExampleCli("createrawtransaction",
                           "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\" \"{\\\"data\\\":\\\"00010203\\\"}\"") +
            HelpExampleRpc("createrawtransaction", "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\", \"{\\\"address\\\":0.01}\"") +
            HelpExampleRpc("createrawtransaction",
                           "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\", \"{\\\"data\\\":\\\"00010203\\\"}\""));
    }

    LOCK(cs_main);
    // Nulls are let through so that the lock time may be given as null, which then counts as 0.
    // The check cannot allow that for one position alone, so the next test takes it back for the
    // first two.
    RPCTypeCheck(params, {UniValue::VARR, UniValue::VOBJ, UniValue::VNUM}, true);
    // Without this a null first argument would have size 0 and pass for an empty list of inputs.
    if (params[0].isNull() || params[1].isNull()) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, arguments 1 and 2 must be non-null");
    }

    CMutableTransaction rawTx;
    rawTx.nVersion = 1;
    rawTx.nLockTime = 0;
    if (params.size() > 2 && !params[2].isNull()) {
        // Read as 64 bits because the upper half of the allowed range, 0 to 4294967295, does not
        // fit a signed 32-bit integer. The test below then makes the narrowing cast exact.
        const int64_t nLockTime = params[2].get_int64();
        if (nLockTime < 0 || nLockTime > std::numeric_limits<uint32_t>::max()) {
            throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, locktime out of range");
        }
        rawTx.nLockTime = static_cast<uint32_t>(nLockTime);
    }
    // Must follow the lock time, which decides the sequence number of each input. Setting it
    // afterwards would leave the inputs final and the lock time without effect.
    AppendInputs(params[0], rawTx);
    AppendOutputs(params[1], rawTx);
    return EncodeHexTx(CTransaction(rawTx));
}

// Decodes a transaction given as hex into the same fields getrawtransaction reports, without those
// about a block. It judges only whether the text decodes: inputs are not looked up and signatures
// are not checked.
UniValue decoderawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "decoderawtransaction \"hexstring\"\n"
            "\nReturn a JSON object representing the serialized, hex-encoded transaction.\n"
            "\nArguments:\n"
            "1. \"hex\"      (string, required) The transaction hex string\n"
            "\nResult:\n"
            "{\n"
            "  \"txid\" : \"id\",        (string) The transaction id\n"
            + std::string(kTxFieldsHelp) +
            "  ]\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("decoderawtransaction", "\"hexstring\"") +
            HelpExampleRpc("decoderawtransaction", "\"hexstring\""));
    }

    LOCK(cs_main);
    RPCTypeCheck(params, {UniValue::VSTR});
    CTransaction tx;
    if (!DecodeHexTx(tx, params[0].get_str())) throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "TX decode failed");
    UniValue result(UniValue::VOBJ);
    // The zero hash says that no block is known for this transaction, even if the same one happens
    // to be in the chain, since no lookup is made.
    TxToJSON(tx, uint256(), result);
    return result;
}

// Describes a script given as hex and adds the address that would pay to its hash. It works on its
// argument alone and so takes no lock.
UniValue decodescript(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "decodescript \"hex\"\n"
            "\nDecode a hex-encoded script.\n"
            "\nArguments:\n"
            "1. \"hex\"     (string) the hex encoded script\n"
            "\nResult:\n"
            "{\n"
            "  \"asm\":\"asm\",   (string) Script public key\n"
            "  \"reqSigs\": n,    (numeric) The required signatures\n"
            "  \"type\":\"type\", (string) The output type\n"
            "  \"addresses\": [   (json array of string)\n"
            "     \"address\"     (string) Zorvane address\n"
            "     ,...\n"
            "  ],\n"
            "  \"p2sh\",\"address\" (string) script address\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("decodescript", "\"hexstring\"") + HelpExampleRpc("decodescript", "\"hexstring\""));
    }

    RPCTypeCheck(params, {UniValue::VSTR});
    CScript script;
    // An empty string is accepted as the empty script. It has to go round ParseHexV, which refuses
    // an empty text with -8.
    if (!params[0].get_str().empty()) {
        // Taken as it is: not parsed, no size limit.
        const std::vector<unsigned char> scriptData = ParseHexV(params[0], "argument");
        script = CScript(scriptData.begin(), scriptData.end());
    }
    UniValue result(UniValue::VOBJ);
    ScriptPubKeyToJSON(script, result, false);
    // This is a reference into result, and the pushKV below may move the stored values. Do not
    // read type after that call.
    const UniValue& type = find_value(result, "type");
    // The kind is tested first because a missing "type" reads as null, on which get_str would
    // throw.
    if (type.isStr() && type.get_str() != "scripthash") {
        // A script-hash script would wrap its own hash: there is no point showing that address.
        result.pushKV("p2sh", CFerroxAddress(CScriptID(script)).ToString());
    }
    return result;
}

// Submits a signed transaction to the local pool and passes it to the network. It returns the
// transaction id both for a newly accepted transaction and for one the pool already held.
UniValue sendrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 3) {
        throw std::runtime_error(
            "sendrawtransaction \"hexstring\" ( allowhighfees swiftlock )\n"
            "\nSubmits raw transaction (serialized, hex-encoded) to local node and network.\n"
            "\nAlso see createrawtransaction and signrawtransaction calls.\n"
            "\nArguments:\n"
            "1. \"hexstring\"    (string, required) The hex string of the raw transaction)\n"
            "2. allowhighfees  (boolean, optional, default=false) Allow high fees\n"
            "3. swiftlock      (boolean, optional, default=false) Use SwiftLock to send this transaction\n"
            "\nResult:\n"
            "\"hex\"             (string) The transaction hash in hex\n"
            "\nExamples:\n"
            "\nCreate a transaction\n" +
            HelpExampleCli("createrawtransaction",
                           "\"[{\\\"txid\\\" : \\\"mytxid\\\",\\\"vout\\\":0}]\" \"{\\\"myaddress\\\":0.01}\"") +
            "Sign the transaction, and get back the hex\n" + HelpExampleCli("signrawtransaction", "\"myhex\"") +
            "\nSend the transaction (signed hex)\n" + HelpExampleCli("sendrawtransaction", "\"signedhex\"") +
            "\nAs a json rpc call\n" + HelpExampleRpc("sendrawtransaction", "\"signedhex\""));
    }

    LOCK(cs_main);
    // Nulls are not allowed here, so a caller who wants swiftlock must write allowhighfees out as
    // true or false; a null in its place is refused with -3. The get_bool calls below then cannot
    // meet another kind.
    RPCTypeCheck(params, {UniValue::VSTR, UniValue::VBOOL, UniValue::VBOOL});
    CTransaction tx;
    if (!DecodeHexTx(tx, params[0].get_str())) throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "TX decode failed");
    const uint256 hashTx = tx.GetHash();
    const bool fAllowHighFees = params.size() > 1 && params[1].get_bool();
    const bool fSwiftLock = params.size() > 2 && params[2].get_bool();

    const bool fHaveChain = HasUnspentOutputInChain(tx);
    const bool fHaveMempool = mempool.HasTransaction(hashTx);
    // There are three ways on. A transaction unknown to both is submitted. One held only by the
    // pool skips submission and is relayed again, so a repeated call serves as a rebroadcast, and
    // swiftlock has no effect on it. One with an unspent output in the chain ends with -27,
    // whether or not the pool holds it too.
    if (!fHaveMempool && !fHaveChain) {
        // A lock request is the transaction itself. Without a connection manager no candidate can
        // be made: the call fails before anything changes.
        if (fSwiftLock && !GetSwiftLockHooks()->ProcessTxLockRequest(tx, RequireConnman())) {
            // A refused lock request ends the command before the pool is asked, so the transaction
            // is not sent as an ordinary one instead.
            throw JSONRPCError(RPC_VERIFY_ERROR, "Not a valid SwiftLock transaction, see debug.log for more info");
        }
        // Throws on refusal, which keeps a transaction the pool did not take from reaching RelayTx
        // below.
        SubmitToMempool(tx, fAllowHighFees);
    } else if (fHaveChain) {
        throw JSONRPCError(RPC_VERIFY_ALREADY_IN_CHAIN, "transaction already in block chain");
    }
    // After acceptance: a transaction the pool took stays there even without a network.
    RequireConnman().RelayTx(tx);
    return hashTx.GetHex();
}

// Ties the command names to their handlers. BindRPCHandler is given each name once per process,
// however often this function is called.
void RegisterRawTransactionRPCCommands()
{
    static std::once_flag once;
    // Concurrent callers wait until the first has finished. If a binding throws, call_once leaves
    // the flag unset and passes the exception on, so a later call starts again from the first row.
    std::call_once(once, [] {
        BindRPCHandler("getrawtransaction", &getrawtransaction);
        BindRPCHandler("createrawtransaction", &createrawtransaction);
        BindRPCHandler("decoderawtransaction", &decoderawtransaction);
        BindRPCHandler("decodescript", &decodescript);
        BindRPCHandler("sendrawtransaction", &sendrawtransaction);
        BindRPCHandler("signrawtransaction", &signrawtransaction);
        BindRPCHandler("gettxoutproof", &gettxoutproof);
        BindRPCHandler("verifytxoutproof", &verifytxoutproof);
    });
}
