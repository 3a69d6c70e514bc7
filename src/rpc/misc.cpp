/*
 * Answers general node commands: a state summary, the debug switch, address inspection, multisig
 * creation and message verification. getinfo and validateaddress fetch the optional wallet seam,
 * take cs_main and then the wallet's lock, and build their reply while both are held; without a
 * wallet they still answer, with fewer keys. validateaddress and createmultisig reach the wallet's
 * keys through WalletKeyStore, which may be null. verifymessage needs no wallet, since the
 * signature and the address hold all it compares.
 */
#include "rpc/misc.h"

#include "chain/chain_settings.h"
#include "chain/chain_warnings.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/proxy.h"
#include "rpc/algo_name.h"
#include "rpc/command_table.h"
#include "rpc/difficulty.h"
#include "rpc/help_examples.h"
#include "rpc/multisig.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/wallet_seam.h"
#include "script/keystore.h"
#include "script/standard.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"
#include "textforms/message_signer.h"
#include "util/adjusted_time.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/strencodings.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

// The text split at every comma; empty pieces stay, so "" gives one empty piece.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // Ends on the piece after the last comma, so n commas give n + 1 pieces: "net,,rpc" becomes
    // "net", "" and "rpc". The result is never empty, and debug relies on that when it calls
    // back().
    for (;;) {
        const size_t comma = text.find(',', start);
        // With no comma left, comma is npos and the length is larger than what remains, which
        // substr cuts to the end of the text. For "net," the last round has start at 4, the text's
        // size, where substr still returns an empty piece instead of throwing.
        pieces.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return pieces;
        start = comma + 1;
    }
}

// The keys validateaddress adds for the kind of destination, reading the wallet's key store when
// there is one.
void DescribeDestination(const CTxDestination& dest, const CKeyStore* keystore, UniValue& obj)
{
    // A destination that is neither a key hash nor a script hash adds nothing, not even
    // "isscript".
    if (const CKeyID* keyID = std::get_if<CKeyID>(&dest)) {
        obj.pushKV("isscript", false);
        CPubKey vchPubKey;
        // The address carries only a hash of the public key, so the key itself can be shown only
        // when the store knows it. Otherwise "isscript" stands alone.
        if (keystore != nullptr && keystore->GetPubKey(*keyID, vchPubKey)) {
            obj.pushKV("pubkey", HexEncode(vchPubKey));
            obj.pushKV("iscompressed", vchPubKey.IsCompressed());
        }
    } else if (const CScriptID* scriptID = std::get_if<CScriptID>(&dest)) {
        obj.pushKV("isscript", true);
        CScript subscript;
        // As with keys, the script behind the hash has to come from the store; a script address
        // unknown to it gets no further keys.
        if (keystore != nullptr && keystore->GetCScript(*scriptID, subscript)) {
            std::vector<CTxDestination> addresses;
            txnouttype whichType;
            int nRequired = 0;
            // Takes the stored script apart into its type, the addresses it pays and the number of
            // signatures it needs. A 2-of-3 multisig gives three addresses and nRequired 2.
            ExtractDestinations(subscript, whichType, addresses, nRequired);
            obj.pushKV("script", GetTxnOutputType(whichType));
            obj.pushKV("hex", HexEncode(subscript));
            UniValue a(UniValue::VARR);
            for (const CTxDestination& addr : addresses) a.push_back(CFerroxAddress(addr).ToString());
            obj.pushKV("addresses", a);
            // The count is shown for multisig alone; for the other types the script kind already
            // tells what is needed to spend.
            if (whichType == TX_MULTISIG) obj.pushKV("sigsrequired", nRequired);
        }
    }
}

// The store stays the property of the wallet behind the seam, so the pointer is borrowed and must
// not be deleted. Callers have to expect null, which means there is no wallet.
const CKeyStore* WalletKeyStore()
{
    const RPCWalletSeam* seam = GetRPCWalletSeam();
    return seam != nullptr ? &seam->KeyStore() : nullptr;
}

} // namespace

UniValue getinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getinfo\n"
            "Returns an object containing various state info.\n"
            "\nResult:\n"
            "{\n"
            "  \"version\": xxxxx,           (numeric) the server version\n"
            "  \"protocolversion\": xxxxx,   (numeric) the protocol version\n"
            "  \"walletversion\": xxxxx,     (numeric) the wallet version\n"
            "  \"balance\": xxxxxxx,         (numeric) the total QVX balance of the wallet\n"
            "  \"cloakpay_balance\": xxxxxx, (numeric) the mixed QVX balance of the wallet\n"
            "  \"blocks\": xxxxxx,           (numeric) the current number of blocks processed in the server\n"
            "  \"timeoffset\": xxxxx,        (numeric) the time offset\n"
            "  \"connections\": xxxxx,       (numeric) the number of connections\n"
            "  \"proxy\": \"host:port\",       (string, optional) the proxy used by the server\n"
            "  \"pow_algo_id\": n,           (numeric) the mining algorithm set with -algo\n"
            "  \"pow_algo\": \"name\",         (string) its name: sha256d, scrypt or x11\n"
            "  \"difficulty\": xxxxxx,       (numeric) the current difficulty of that algorithm\n"
            "  \"difficulty_sha256d\": xxx,  (numeric) the current sha256d difficulty\n"
            "  \"difficulty_scrypt\": xxx,   (numeric) the current scrypt difficulty\n"
            "  \"difficulty_x11\": xxx,      (numeric) the current x11 difficulty\n"
            "  \"testnet\": true|false,      (boolean) if the server is using testnet or not\n"
            "  \"keypoololdest\": xxxxxx,    (numeric) the timestamp (seconds since Unix epoch) of the oldest "
            "pre-generated key in the key pool\n"
            "  \"keypoolsize\": xxxx,        (numeric) how many new keys are pre-generated\n"
            "  \"unlocked_until\": ttt,      (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 "
            "GMT) that the wallet is unlocked for transfers, or 0 if the wallet is locked\n"
            "  \"paytxfee\": x.xxxx,         (numeric) the transaction fee set in QVX/kB\n"
            "  \"relayfee\": x.xxxx,         (numeric) minimum relay fee for non-free transactions in QVX/kB\n"
            "  \"errors\": \"...\"             (string) any error messages\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getinfo", "") + HelpExampleRpc("getinfo", ""));
    }

    const RPCWalletSeam* wallet = GetRPCWalletSeam();
    // cs_main comes before the wallet's lock, here and in validateaddress. Taking them the other
    // way round in one place could deadlock two threads that each hold one and wait for the other.
    LOCK(cs_main);
    // The lock object needs its name: an unnamed temporary would let go of the wallet at the end
    // of this statement, before the summary is read.
    const std::unique_lock<CCriticalSection> walletLock = LockWalletOf(wallet);
    CProxySetting proxy;
    GetNetworkProxy(NET_IPV4, proxy);

    // Without a wallet there are no wallet lines, and the wallet's fee rate is its default 0.
    const std::optional<RPCWalletSummary> summary = wallet != nullptr ? wallet->Summary() : std::nullopt;
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", CLIENT_VERSION);
    obj.pushKV("protocolversion", PROTOCOL_VERSION);
    if (summary) {
        obj.pushKV("walletversion", summary->nWalletVersion);
        obj.pushKV("balance", ValueFromAmount(summary->nBalance));
        // A second optional inside the summary: the key is left out when the summary has no such
        // balance, so a reader can tell that from a balance of 0.
        if (summary->nAnonymizedBalance) obj.pushKV("cloakpay_balance", ValueFromAmount(*summary->nAnonymizedBalance));
    }
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("timeoffset", GetNetworkTimeOffset());
    // Without a connection manager the key is missing, rather than showing 0 connections.
    if (g_connman) obj.pushKV("connections", static_cast<int>(g_connman->CountNodes(CONNECTIONS_ALL)));
    // The key is present either way; an empty string means that no valid proxy is set.
    obj.pushKV("proxy", proxy.IsValid() ? proxy.proxy.ToStringIPPort() : std::string());
    obj.pushKV("pow_algo_id", miningAlgo);
    obj.pushKV("pow_algo", GetAlgoName(miningAlgo));
    // Repeats whichever of the three figures below belongs to the configured algorithm, so that
    // callers need not know which one that is.
    obj.pushKV("difficulty", GetDifficulty(nullptr, miningAlgo));
    obj.pushKV("difficulty_sha256d", GetDifficulty(nullptr, ALGO_SHA256D));
    obj.pushKV("difficulty_scrypt", GetDifficulty(nullptr, ALGO_SCRYPT));
    obj.pushKV("difficulty_x11", GetDifficulty(nullptr, ALGO_X11));
    obj.pushKV("testnet", Params().TestnetToBeDeprecatedFieldRPC());
    // A set summary implies a non-null wallet, because it is only asked for when there is one.
    // That is why wallet is used below without a check of its own.
    if (summary) {
        obj.pushKV("keypoololdest", summary->nKeyPoolOldest);
        obj.pushKV("keypoolsize", static_cast<int>(summary->nKeyPoolSize));
        // An unencrypted wallet has no unlock time, so the key is left out for it. The time has
        // its own lock, taken last, after cs_main and the wallet's.
        if (wallet->IsCrypted()) {
            LOCK(cs_nWalletUnlockTime);
            obj.pushKV("unlocked_until", nWalletUnlockTime.load());
        }
    }
    obj.pushKV("paytxfee", ValueFromAmount(summary ? summary->nPayTxFeePerKB : 0));
    obj.pushKV("relayfee", ValueFromAmount(minRelayTxFee.GetFeePerK()));
    obj.pushKV("errors", GetWarnings("statusbar"));
    return obj;
}

UniValue debug(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "debug ( 0|1|addrman|alert|bench|coindb|db|lock|rand|rpc|selectcoins|mempool|mempoolrej|net|proxy|prune|"
            "http|libevent|tor|zmq|zorvane|cloakpay|swiftlock|masternode|spork|keepass|mnpayments|gobject )\n"
            "Change debug category on the fly. Specify single category or use comma to specify many.\n"
            "\nExamples:\n" +
            HelpExampleCli("debug", "zorvane") + HelpExampleRpc("debug", "zorvane,net"));
    }

    const std::string strMode = params[0].get_str();
    const std::vector<std::string> categories = SplitAtCommas(strMode);
    // Only the last piece decides: "0" and "net,0" switch debugging off, while "0,net" switches it
    // on. An empty string also counts as on, since its single piece is "" and not "0".
    const bool fOn = categories.back() != "0";
    // The whole list is handed over as the new values of "-debug", a "0" included. The callback
    // sets fDebug before it announces the change, so whatever reacts to the announcement already
    // finds the new flag.
    ReplaceArgValues("-debug", categories, [fOn] {
        fDebug = fOn;
        DebugCategoriesChanged();
    });
    // Echoes the text as it was typed, so "net,rpc" answers "Debug mode: net,rpc"; any list ending
    // in "0" answers "Debug mode: off".
    return "Debug mode: " + (fOn ? strMode : std::string("off"));
}

UniValue validateaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "validateaddress \"zorvaneaddress\"\n"
            "\nReturn information about the given Zorvane address.\n"
            "\nArguments:\n"
            "1. \"zorvaneaddress\"     (string, required) The Zorvane address to validate\n"
            "\nResult:\n"
            "{\n"
            "  \"isvalid\" : true|false,       (boolean) If the address is valid or not. If not, this is the only "
            "property returned.\n"
            "  \"address\" : \"zorvaneaddress\", (string) The Zorvane address validated\n"
            "  \"scriptPubKey\" : \"hex\",       (string) The hex encoded scriptPubKey generated by the address\n"
            "  \"ismine\" : true|false,        (boolean) If the address is yours or not\n"
            "  \"iswatchonly\" : true|false,   (boolean) If the address is watchonly\n"
            "  \"isscript\" : true|false,      (boolean) If the key is a script\n"
            "  \"pubkey\" : \"publickeyhex\",    (string) The hex value of the raw public key\n"
            "  \"iscompressed\" : true|false,  (boolean) If the address is compressed\n"
            "  \"account\" : \"account\"         (string) The account associated with the address, \"\" is the "
            "default account\n"
            "  \"hdkeypath\" : \"keypath\"       (string, optional) The HD keypath if the key is HD and available\n"
            "  \"hdchainid\" : \"<hash>\"        (string, optional) The ID of the HD chain\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("validateaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\"") +
            HelpExampleRpc("validateaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\""));
    }

    const RPCWalletSeam* wallet = GetRPCWalletSeam();
    LOCK(cs_main);
    const std::unique_lock<CCriticalSection> walletLock = LockWalletOf(wallet);
    const CFerroxAddress address(params[0].get_str());
    const bool isValid = address.IsValid();

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("isvalid", isValid);
    // A malformed address is a normal answer here and not an error, unlike in ParseMessageAddress,
    // which throws for it.
    if (!isValid) return ret;

    const CTxDestination dest = address.Get();
    ret.pushKV("address", address.ToString());
    ret.pushKV("scriptPubKey", HexEncode(GetScriptForDestination(dest)));
    // Without a wallet nothing is ours.
    const RPCAddressDescription known = wallet != nullptr ? wallet->DescribeAddress(dest) : RPCAddressDescription();
    ret.pushKV("ismine", known.fMine);
    ret.pushKV("iswatchonly", known.fWatchOnly);
    // Runs while the wallet's lock is still held, so the key store is read in the same state that
    // DescribeAddress saw.
    DescribeDestination(dest, WalletKeyStore(), ret);
    // Tests whether an account is set, not whether its name is empty: the default account is
    // called "" and is still printed.
    if (known.account) ret.pushKV("account", *known.account);
    // The path decides for both keys: "hdchainid" appears only together with "hdkeypath".
    if (known.hdKeyPath) {
        ret.pushKV("hdkeypath", *known.hdKeyPath);
        ret.pushKV("hdchainid", known.hdChainId.GetHex());
    }
    return ret;
}

UniValue createmultisig(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2) {
        throw std::runtime_error(
            "createmultisig nrequired [\"key\",...]\n"
            "\nCreates a multi-signature address with n signature of m keys required.\n"
            "It returns a json object with the address and redeemScript.\n"
            "\nArguments:\n"
            "1. nrequired      (numeric, required) The number of required signatures out of the n keys or "
            "addresses.\n"
            "2. \"keys\"       (string, required) A json array of keys which are Zorvane addresses or hex-encoded "
            "public keys\n"
            "     [\n"
            "       \"key\"    (string) Zorvane address or hex-encoded public key\n"
            "       ,...\n"
            "     ]\n"
            "\nResult:\n"
            "{\n"
            "  \"address\":\"multisigaddress\",  (string) The value of the new multisig address.\n"
            "  \"redeemScript\":\"script\"       (string) The string value of the hex-encoded redemption script.\n"
            "}\n"
            "\nExamples:\n"
            "\nCreate a multisig address from 2 addresses\n" +
            HelpExampleCli("createmultisig",
                           "2 \"[\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\",\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\"]\"") +
            "\nAs a json rpc call\n" +
            HelpExampleRpc("createmultisig",
                           "2, \"[\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\",\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\"]\""));
    }

    // An entry given as an address names only a hash, so its public key has to be looked up in the
    // wallet's store. Without a wallet the store is null, and hex-encoded public keys are the form
    // that needs no lookup.
    const CScript inner = CreateMultisigRedeemscript(params, WalletKeyStore());
    UniValue result(UniValue::VOBJ);
    // The address holds just the hash of the script. Whoever wants to spend from it later must
    // present the script itself, which is why both are returned and the second has to be kept.
    result.pushKV("address", CFerroxAddress(CScriptID(inner)).ToString());
    result.pushKV("redeemScript", HexEncode(inner));
    return result;
}

// Turns the address text into the key hash that a recovered key can be compared with. It fails in
// two steps with different messages: text that is no address at all, and a valid address, such as
// a script address, that stands for no single key.
CKeyID ParseMessageAddress(const std::string& strAddress)
{
    const CFerroxAddress addr(strAddress);
    if (!addr.IsValid()) throw JSONRPCError(RPC_TYPE_ERROR, "Invalid address");
    CKeyID keyID;
    if (!addr.GetKeyID(keyID)) throw JSONRPCError(RPC_TYPE_ERROR, "Address does not refer to key");
    return keyID;
}

UniValue verifymessage(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 3) {
        throw std::runtime_error(
            "verifymessage \"zorvaddress\" \"signature\" \"message\"\n"
            "\nVerify a signed message\n"
            "\nArguments:\n"
            "1. \"zorvaddress\"  (string, required) The Zorvane address to use for the signature.\n"
            "2. \"signature\"    (string, required) The signature provided by the signer in base 64 encoding (see "
            "signmessage).\n"
            "3. \"message\"      (string, required) The message that was signed.\n"
            "\nResult:\n"
            "true|false   (boolean) If the signature is verified or not.\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 30 seconds\n" +
            HelpExampleCli("walletpassphrase", "\"mypassphrase\" 30") + "\nCreate the signature\n" +
            HelpExampleCli("signmessage", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" \"my message\"") +
            "\nVerify the signature\n" +
            HelpExampleCli("verifymessage", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" \"signature\" \"my message\"") +
            "\nAs json rpc\n" +
            HelpExampleRpc("verifymessage", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\", \"signature\", \"my message\""));
    }

    LOCK(cs_main);
    const std::string strAddress = params[0].get_str();
    const std::string strSign = params[1].get_str();
    const std::string strMessage = params[2].get_str();

    const CKeyID keyID = ParseMessageAddress(strAddress);
    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64Bytes(strSign.c_str(), &fInvalid);
    // Text that is not base64 is the caller's mistake and throws. A signature that decodes but
    // does not fit gives the result false instead.
    if (fInvalid) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Malformed base64 encoding");

    CPubKey pubkey;
    // No public key is passed in: it is recovered from the signature and the message hash. The
    // hash must be built exactly as it was for signing, or a different key comes out.
    if (!pubkey.RecoverCompact(CMessageSigner::GetMessageHash(strMessage), vchSig)) return false;
    // Recovery alone proves nothing, because a signature made for another message or by another
    // signer can still yield some key. The match with the address's key hash is the actual check.
    return pubkey.GetID() == keyID;
}

// Binds the names on each call, without the once flag that RegisterMiningRPCCommands keeps. Like
// that function it belongs to start-up, before the server starts, when BindRPCHandler may be used.
void RegisterMiscRPCCommands()
{
    BindRPCHandler("getinfo", &getinfo);
    BindRPCHandler("debug", &debug);
    BindRPCHandler("validateaddress", &validateaddress);
    BindRPCHandler("createmultisig", &createmultisig);
    BindRPCHandler("verifymessage", &verifymessage);
}
