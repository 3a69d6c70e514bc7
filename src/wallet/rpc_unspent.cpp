// The wallet's unspent outputs and its locked coins: listunspent, lockunspent and
// listlockunspent. The locked set lives in memory only; coin selection and listunspent skip it.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "textforms/base58_address.h"
#include "util/strencodings.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

// The addresses of listunspent's third parameter; refuses an invalid or repeated one.
std::set<CFerroxAddress> ParseAddressSet(const UniValue& addresses)
{
    // A set serves both the duplicate test here and the quick membership test in listunspent.
    std::set<CFerroxAddress> setAddress;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::string& strAddress = addresses[i].get_str();
        const CFerroxAddress address(strAddress);
        if (!address.IsValid()) {
            throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid Zorvane address: " + strAddress);
        }
        // insert reports false when an equal address is already present, so the second element of
        // a list naming one address twice is refused. Equality is that of the decoded address
        // objects, not of the JSON elements.
        if (!setAddress.insert(address).second) {
            throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + strAddress);
        }
    }
    return setAddress;
}

// The outpoint of one element of lockunspent's array.
COutPoint ParseOutpoint(const UniValue& output)
{
    // The member checks below look up names, so anything other than an object is turned away first
    // with a message of its own.
    if (!output.isObject()) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, expected object");
    RPCTypeCheckObj(output, {{"txid", UniValue::VSTR}, {"vout", UniValue::VNUM}});
    const std::string& strTxid = find_value(output, "txid").get_str();
    // uint256S does not report bad characters, so the text has to be tested before the conversion.
    if (!IsHexString(strTxid)) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, expected hex txid");
    const int nOutput = find_value(output, "vout").get_int();
    // Must precede the cast to uint32_t, which would turn -1 into 4294967295. Zero passes, being
    // the index of a transaction's first output.
    if (nOutput < 0) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, vout must be positive");
    return COutPoint(uint256S(strTxid), static_cast<uint32_t>(nOutput));
}

// One element of listunspent. Requires cs_wallet.
UniValue UnspentToJson(const CWallet& wallet, const COutput& out)
{
    // The COutput names its output by transaction and index; script and value are read from the
    // transaction itself.
    const CTxOut& txout = out.tx->vout[out.i];
    const uint256 txid = out.tx->GetHash();
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("txid", txid.GetHex());
    entry.pushKV("vout", out.i);
    CTxDestination address;
    // A script that yields no destination still gets an entry, only without "address" and
    // "account".
    if (ExtractDestination(txout.scriptPubKey, address)) {
        PushAddressIfValid(entry, address);
        const auto it = wallet.mapAddressBook.find(address);
        // The account is the address-book label. An address missing from the book gets no
        // "account" member, while one stored with an empty label gets an empty string.
        if (it != wallet.mapAddressBook.end()) entry.pushKV("account", it->second.strLabel);
    }
    entry.pushKV("scriptPubKey", HexEncode(txout.scriptPubKey));
    // A pay-to-script-hash output holds only the hash of its script, so the script must come from
    // the wallet's own store. When the wallet does not have it, the member is left out and the
    // rest of the entry is unaffected.
    if (txout.scriptPubKey.IsPayToScriptHash()) {
        const CScriptID* hash = std::get_if<CScriptID>(&address);
        CScript redeemScript;
        if (hash != nullptr && wallet.GetCScript(*hash, redeemScript)) {
            entry.pushKV("redeemScript", HexEncode(redeemScript));
        }
    }
    entry.pushKV("amount", ValueFromAmount(txout.nValue));
    entry.pushKV("confirmations", out.nDepth);
    entry.pushKV("cp_rounds", wallet.GetCappedOutpointCloakPayRounds(COutPoint(txid, out.i)));
    entry.pushKV("spendable", out.fSpendable);
    entry.pushKV("solvable", out.fSolvable);
    return entry;
}

} // namespace

// Parameters are read and checked first, then the wallet's coins are collected under the locks,
// and each coin passes the depth test and the address test before UnspentToJson describes it. The
// two depth limits and the address list are all optional, and an empty array is the answer when
// nothing matches.
UniValue listunspent(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 3) {
        throw std::runtime_error(
            "listunspent ( minconf maxconf  [\"address\",...] )\n"
            "\nReturns array of unspent transaction outputs\n"
            "with between minconf and maxconf (inclusive) confirmations.\n"
            "Optionally filter to only include txouts paid to specified addresses.\n"
            "Results are an array of Objects, each of which has:\n"
            "{txid, vout, scriptPubKey, amount, confirmations}\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) The minimum confirmations to filter\n"
            "2. maxconf          (numeric, optional, default=9999999) The maximum confirmations to filter\n"
            "3. \"addresses\"    (string) A json array of Zorvane addresses to filter\n"
            "    [\n"
            "      \"address\"   (string) Zorvane address\n"
            "      ,...\n"
            "    ]\n"
            "\nResult\n"
            "[                   (array of json object)\n"
            "  {\n"
            "    \"txid\" : \"txid\",        (string) the transaction id \n"
            "    \"vout\" : n,               (numeric) the vout value\n"
            "    \"address\" : \"address\",  (string) the Zorvane address\n"
            "    \"account\" : \"account\",  (string) DEPRECATED. The associated account, or \"\" for the default "
            "account\n"
            "    \"scriptPubKey\" : \"key\", (string) the script key\n"
            "    \"redeemScript\" : \"script\", (string) the redeem script, for a pay-to-script-hash output the "
            "wallet knows\n"
            "    \"amount\" : x.xxx,         (numeric) the transaction amount in QVX\n"
            "    \"confirmations\" : n,      (numeric) The number of confirmations\n"
            "    \"cp_rounds\" : n,          (numeric) The number of CloakPay rounds\n"
            "    \"spendable\" : true|false, (boolean) Whether we have the private keys to spend this output\n"
            "    \"solvable\" : true|false   (boolean) Whether we know how to spend this output, ignoring the lack "
            "of keys\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples\n" +
            HelpExampleCli("listunspent", "") +
            HelpExampleCli("listunspent",
                           "6 9999999 \"[\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\",\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\"]\"") +
            HelpExampleRpc("listunspent",
                           "6, 9999999 \"[\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\",\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\"]\""));
    }

    // Types are checked by position: number, number, array. Parameters left out take the defaults
    // below.
    RPCTypeCheck(params, {UniValue::VNUM, UniValue::VNUM, UniValue::VARR});
    // The default minimum of 1 hides unconfirmed outputs; a caller who wants them passes 0.
    const int nMinDepth = params.size() > 0 ? params[0].get_int() : 1;
    const int nMaxDepth = params.size() > 1 ? params[1].get_int() : 9999999;
    // Parsed before the locks are taken, so a bad or repeated address fails without holding up
    // other users of the chain or the wallet. An empty array gives an empty set, which means no
    // address filter, the same as leaving the parameter out.
    const std::set<CFerroxAddress> setAddress =
        params.size() > 2 ? ParseAddressSet(params[2].get_array()) : std::set<CFerroxAddress>();

    // The locks cover the loop as well as the collection, because each COutput refers to a
    // transaction through out.tx and UnspentToJson reads the address book.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    std::vector<COutput> vecOutputs;
    // The depth limits are not handed to the wallet; the loop applies them to whatever comes back.
    pwalletMain->AvailableCoins(vecOutputs, false, nullptr, true, ALL_COINS, false);
    UniValue results(UniValue::VARR);
    for (const COutput& out : vecOutputs) {
        // Both limits are inclusive: with 6 and 10, depths 6 and 10 are kept while 5 and 11 are
        // dropped. A minimum above the maximum matches nothing.
        if (out.nDepth < nMinDepth || out.nDepth > nMaxDepth) continue;
        if (!setAddress.empty()) {
            CTxDestination address;
            // Under an address filter, an output without a destination cannot match and is
            // skipped. Without a filter the same output is listed.
            if (!ExtractDestination(out.tx->vout[out.i].scriptPubKey, address)) continue;
            if (setAddress.count(CFerroxAddress(address)) == 0) continue;
        }
        results.push_back(UnspentToJson(*pwalletMain, out));
    }
    return results;
}

// With one parameter, true releases every lock and false changes nothing. With two, each listed
// outpoint is locked or released. Success is always the value true; bad input is reported by an
// exception instead of false.
UniValue lockunspent(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            "lockunspent unlock [{\"txid\":\"txid\",\"vout\":n},...]\n"
            "\nUpdates list of temporarily unspendable outputs.\n"
            "Temporarily lock (unlock=false) or unlock (unlock=true) specified transaction outputs.\n"
            "A locked transaction output will not be chosen by automatic coin selection, when spending QVX.\n"
            "Locks are stored in memory only. Nodes start with zero locked outputs, and the locked output list\n"
            "is always cleared (by virtue of process exit) when a node stops or fails.\n"
            "Also see the listunspent call\n"
            "\nArguments:\n"
            "1. unlock            (boolean, required) Whether to unlock (true) or lock (false) the specified "
            "transactions\n"
            "2. \"transactions\"  (string, optional) A json array of objects. Each object the txid (string) vout "
            "(numeric)\n"
            "     [           (json array of json objects)\n"
            "       {\n"
            "         \"txid\":\"id\",    (string) The transaction id\n"
            "         \"vout\": n         (numeric) The output number\n"
            "       }\n"
            "       ,...\n"
            "     ]\n"
            "\nResult:\n"
            "true|false    (boolean) Whether the command was successful or not\n"
            "\nExamples:\n"
            "\nList the unspent transactions\n" +
            HelpExampleCli("listunspent", "") + "\nLock an unspent transaction\n" +
            HelpExampleCli("lockunspent", "false \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b565"
                                          "5e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nList the locked transactions\n" + HelpExampleCli("listlockunspent", "") +
            "\nUnlock the transaction again\n" +
            HelpExampleCli("lockunspent", "true \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655"
                                          "e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nAs a json rpc call\n" +
            HelpExampleRpc("lockunspent", "false, \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655"
                                          "e72f463568df1aadf0\\\",\\\"vout\\\":1}]\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // The expected type list follows the number of parameters given, so the array is demanded only
    // when a second parameter exists.
    if (params.size() == 1) {
        RPCTypeCheck(params, {UniValue::VBOOL});
    } else {
        RPCTypeCheck(params, {UniValue::VBOOL, UniValue::VARR});
    }
    const bool fUnlock = params[0].get_bool();
    // Leaving out the array differs from passing an empty one: "true" alone unlocks all coins,
    // while "true" with an empty array runs the loop zero times and unlocks none.
    if (params.size() == 1) {
        if (fUnlock) pwalletMain->UnlockAllCoins();
        return true;
    }

    // Applied one by one: the elements before a bad one stay applied.
    const UniValue& outputs = params[1].get_array();
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Parsing throws on a malformed element, which ends the command before this element
        // touches the locked set.
        const COutPoint outpoint = ParseOutpoint(outputs[i]);
        if (fUnlock) {
            pwalletMain->UnlockCoin(outpoint);
        } else {
            pwalletMain->LockCoin(outpoint);
        }
    }
    return true;
}

// Takes no parameters and lists the wallet's locked outpoints in the order ListLockedCoins
// supplies them. With nothing locked the answer is an empty array, not null.
UniValue listlockunspent(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 0) {
        throw std::runtime_error("listlockunspent\n"
                                 "\nReturns list of temporarily unspendable outputs.\n"
                                 "See the lockunspent call to lock and unlock transactions for spending.\n"
                                 "\nResult:\n"
                                 "[\n"
                                 "  {\n"
                                 "    \"txid\" : \"transactionid\",     (string) The transaction id locked\n"
                                 "    \"vout\" : n                      (numeric) The vout value\n"
                                 "  }\n"
                                 "  ,...\n"
                                 "]\n"
                                 "\nExamples:\n"
                                 "\nList the unspent transactions\n" +
                                 HelpExampleCli("listunspent", "") + "\nLock an unspent transaction\n" +
                                 HelpExampleCli("lockunspent", "false \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d"
                                                               "82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":"
                                                               "1}]\"") +
                                 "\nList the locked transactions\n" + HelpExampleCli("listlockunspent", "") +
                                 "\nAs a json rpc call\n" + HelpExampleRpc("listlockunspent", ""));
    }

    // The same pair of locks in the same order as in lockunspent, so the list cannot be read
    // halfway through another call's series of changes.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    std::vector<COutPoint> vOutpts;
    pwalletMain->ListLockedCoins(vOutpts);
    UniValue ret(UniValue::VARR);
    for (const COutPoint& outpt : vOutpts) {
        UniValue o(UniValue::VOBJ);
        // The member names and types are those ParseOutpoint requires, so an entry can be passed
        // back to lockunspent as it stands. Locking output 1 of a transaction, for example, gives
        // an entry with that txid and "vout" 1, which unlocks the same coin.
        o.pushKV("txid", outpt.hash.GetHex());
        // The cast to int mirrors ParseOutpoint, which reads the index as an int before widening
        // it to the unsigned field.
        o.pushKV("vout", static_cast<int>(outpt.n));
        ret.push_back(o);
    }
    return ret;
}
