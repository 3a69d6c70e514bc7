/*
 * Answers questions about addresses and spent outputs from the node's indexes. Each handler first
 * throws its help text when help is asked for or the parameters have the wrong shape, then turns
 * the parameter into index keys, reads the matching entries and builds the JSON reply. The address
 * commands share the parsing of addresses into (hash, type) pairs, and those that read history
 * share one reader that gathers the entries address by address. That grouping matters later:
 * replies that merge several addresses must sort again, and the address text is cached for runs of
 * equal keys. The handlers become reachable only through the registration function at the end.
 */
#include "rpc/address_index.h"

#include "chain/index_records.h"
#include "mempool/txmempool.h"
#include "rpc/command_table.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "textforms/base58_address.h"
#include "util/amount.h"
#include "util/strencodings.h"
#include "validation/chainstate_queries.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <stdexcept>

namespace {

using AddressKeys = std::vector<std::pair<uint160, int>>;
using AddressEntries = std::vector<std::pair<CAddressIndexKey, CAmount>>;
using UnspentEntries = std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>>;

void AppendAddressKey(const std::string& text, AddressKeys& addresses)
{
    uint160 hash;
    int type = 0;
    // Decoding and the check for an indexable address happen in one step, and a key is added only
    // after it succeeds.
    if (!CFerroxAddress(text).GetIndexKey(hash, type)) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid address");
    }
    addresses.emplace_back(hash, type);
}

// Gives the keys by value, so a text that fails halfway through the list throws and the keys
// gathered before it are dropped with the local vector.
AddressKeys RequireAddresses(const UniValue& params)
{
    AddressKeys addresses;
    GetAddressesFromParams(params, addresses);
    return addresses;
}

// The throwing form of GetAddressFromIndex, for building replies: an index entry of an unknown
// type ends the whole command with an error instead of giving an entry without an address.
std::string AddressText(int type, const uint160& hash)
{
    std::string address;
    if (!GetAddressFromIndex(type, hash, address)) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Unknown address type");
    return address;
}

// A JSON integer written straight into its value: the library's own integer setter goes through a
// string stream and re-parses its text, which dominates a list of many entries.
UniValue Integer(int64_t n)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room. It writes no terminating null, which is why the string is built from the two
    // pointers.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof(buf), n).ptr;
    return UniValue(UniValue::VNUM, std::string(buf, end));
}

// The entries of one address come together: its text is encoded once for the run.
class AddressTextCache
{
public:
    // The returned reference points into the cache and its text changes with the next call for
    // another address, so use or copy it before then.
    const std::string& Get(int type, const uint160& hash)
    {
        // An empty text marks the first call, when the remembered key means nothing yet. The type
        // is compared too, because the same hash as a key hash and as a script hash gives two
        // different addresses. Entries for A, A, B encode twice.
        if (text.empty() || type != lastType || hash != lastHash) {
            text = AddressText(type, hash);
            // The key is remembered after the encoding, so if AddressText throws, the old text and
            // the old key still belong together.
            lastType = type;
            lastHash = hash;
        }
        return text;
    }

private:
    int lastType = 0;
    uint160 lastHash;
    std::string text;
};

[[noreturn]] void ThrowNoInformation()
{
    throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "No information available for address");
}

// "start" and "end" of the object form: both numbers, or both 0.
std::pair<int, int> HeightRange(const UniValue& param)
{
    if (!param.isObject()) return {0, 0};
    const UniValue& startValue = find_value(param.get_obj(), "start");
    const UniValue& endValue = find_value(param.get_obj(), "end");
    // A missing member reads as JSON null and is not a number. With only one of the two given, the
    // range is dropped altogether and not left open at one end.
    if (!startValue.isNum() || !endValue.isNum()) return {0, 0};
    return {startValue.get_int(), endValue.get_int()};
}

// The entries of every address, address by address; over [start, end] when both are above 0.
AddressEntries ReadAllEntries(const AddressKeys& addresses, int start, int end)
{
    AddressEntries entries;
    for (const auto& [hash, type] : addresses) {
        // The same vector goes into each call, so this relies on GetAddressIndex adding to what is
        // there. The order of the addresses in the request becomes the order of the groups in the
        // result.
        const bool ok = start > 0 && end > 0 ? GetAddressIndex(hash, type, entries, start, end)
                                             : GetAddressIndex(hash, type, entries);
        // One address that cannot be read fails the whole command; the entries already gathered
        // are not returned as a partial answer.
        if (!ok) ThrowNoInformation();
    }
    return entries;
}

CAmount CheckedAdd(CAmount a, CAmount b)
{
    CAmount sum;
    // Signed overflow is undefined in C++, so it cannot be tested for after a plain addition. The
    // builtin reports it instead: the largest 64-bit amount plus 1 throws here, while the largest
    // plus 0 passes.
    if (__builtin_add_overflow(a, b, &sum)) throw JSONRPCError(RPC_MISC_ERROR, "value out of range");
    return sum;
}

// Help text shared by the commands that take addresses without a height range.
const char* const ADDRESSES_ARGUMENT = "\nArguments:\n"
                                       "{\n"
                                       "  \"addresses\"\n"
                                       "    [\n"
                                       "      \"address\"  (string) The base58check encoded address\n"
                                       "      ,...\n"
                                       "    ]\n"
                                       "}\n";
// Help text shared by the commands that pass their parameter to HeightRange, whose member names
// "start" and "end" it must match.
const char* const RANGE_ARGUMENT = "\nArguments:\n"
                                   "{\n"
                                   "  \"addresses\"\n"
                                   "    [\n"
                                   "      \"address\"  (string) The base58check encoded address\n"
                                   "      ,...\n"
                                   "    ]\n"
                                   "  \"start\" (number) The start block height\n"
                                   "  \"end\" (number) The end block height\n"
                                   "}\n";
// The outer single quotes keep a shell from splitting the JSON, so that it arrives as one
// argument. The form for the RPC example below goes through no shell quoting of its own and leaves
// them out.
const char* const EXAMPLE_ADDRESSES = "'{\"addresses\": [\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\"]}'";
const char* const EXAMPLE_ADDRESSES_RPC = "{\"addresses\": [\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\"]}";

} // namespace

void GetAddressesFromParams(const UniValue& params, std::vector<std::pair<uint160, int>>& addresses)
{
    const UniValue& param = params[0];
    // A single text is the short form of a list with one address. As it carries no heights,
    // HeightRange gives 0 and 0 for it.
    if (param.isStr()) {
        AppendAddressKey(param.get_str(), addresses);
        return;
    }
    if (!param.isObject()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid address");
    const UniValue& values = find_value(param.get_obj(), "addresses");
    if (!values.isArray()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Addresses is expected to be an array");
    // An empty array is accepted and adds no keys, so a command that loops over the addresses then
    // reads nothing and replies with zero sums or an empty list.
    for (const UniValue& value : values.getValues()) AppendAddressKey(value.get_str(), addresses);
}

bool GetAddressFromIndex(int type, const uint160& hash, std::string& address)
{
    // Both kinds of hash are 160 bits long and cannot be told apart by themselves; the type alone
    // decides which form of address is built.
    if (type == ADDRESS_INDEX_SCRIPT_HASH) {
        address = CFerroxAddress(CScriptID(hash)).ToString();
    } else if (type == ADDRESS_INDEX_KEY_HASH) {
        address = CFerroxAddress(CKeyID(hash)).ToString();
    } else {
        return false;
    }
    return true;
}

UniValue getaddressbalance(const UniValue& params, bool fHelp)
{
    // The help text travels as an exception, also for a wrong number of parameters. Past this
    // point params[0] is known to exist.
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            std::string("getaddressbalance\n"
                        "\nReturns the balance for an address(es) (requires addressindex to be enabled).\n") +
            ADDRESSES_ARGUMENT +
            "\nResult:\n"
            "{\n"
            "  \"balance\"  (string) The current balance in pilts\n"
            "  \"received\"  (string) The total number of pilts received (including change)\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getaddressbalance", EXAMPLE_ADDRESSES) +
            HelpExampleRpc("getaddressbalance", EXAMPLE_ADDRESSES_RPC));
    }
    // The two zeros select the whole history; a balance over a part of it would miss earlier
    // receipts or spends.
    const AddressEntries entries = ReadAllEntries(RequireAddresses(params), 0, 0);

    CAmount balance = 0;
    CAmount received = 0;
    for (const auto& [key, amount] : entries) {
        // Spends are stored as negative amounts, so the plain sum is the balance and the positive
        // entries alone are what was received. Entries of +500, -500 and +480 give balance 480 and
        // received 980; the 480 counts as received even when it is change.
        balance = CheckedAdd(balance, amount);
        if (amount > 0) received = CheckedAdd(received, amount);
    }
    UniValue result(UniValue::VOBJ);
    result.pushKV("balance", balance);
    result.pushKV("received", received);
    return result;
}

UniValue getaddresstxids(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            std::string("getaddresstxids\n"
                        "\nReturns the txids for an address(es) (requires addressindex to be enabled).\n") +
            RANGE_ARGUMENT +
            "\nResult:\n"
            "[\n"
            "  \"transactionid\"  (string) The transaction id\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getaddresstxids", EXAMPLE_ADDRESSES) +
            HelpExampleRpc("getaddresstxids", EXAMPLE_ADDRESSES_RPC));
    }
    const AddressKeys addresses = RequireAddresses(params);
    const auto [start, end] = HeightRange(params[0]);
    const AddressEntries entries = ReadAllEntries(addresses, start, end);

    // One transaction can have several entries for an address, such as two outputs paying it, but
    // its id is listed once. The height comes first in the pair, so iterating the set goes by
    // block height and within a block by the text of the id.
    std::set<std::pair<int, std::string>> txids;
    UniValue result(UniValue::VARR);
    for (const auto& [key, amount] : entries) {
        const std::string txid = key.txhash.GetHex();
        const bool fNew = txids.emplace(key.blockHeight, txid).second;
        // For one address the ids go out at first sight, which keeps the order of the index; the
        // set then serves only to spot repeats.
        if (fNew && addresses.size() == 1) result.push_back(txid);
    }
    // With several addresses the entries start over at low heights for each of them, so the sorted
    // set is written instead. With A at heights 5 and 9 and B at 7, the reply runs 5, 7, 9.
    if (addresses.size() > 1) {
        for (const auto& [height, txid] : txids) result.push_back(txid);
    }
    return result;
}

UniValue getaddressdeltas(const UniValue& params, bool fHelp)
{
    // The object form is required here, so a bare address text gets the help text and not a
    // lookup.
    if (fHelp || params.size() != 1 || !params[0].isObject()) {
        throw std::runtime_error(
            std::string("getaddressdeltas\n"
                        "\nReturns all changes for an address (requires addressindex to be enabled).\n") +
            RANGE_ARGUMENT +
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"nimbs\"  (number) The difference of pilts\n"
            "    \"txid\"  (string) The related txid\n"
            "    \"index\"  (number) The related input or output index\n"
            "    \"blockindex\"  (number) The position of the transaction in its block\n"
            "    \"height\"  (number) The block height\n"
            "    \"address\"  (string) The base58check encoded address\n"
            "  }\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getaddressdeltas", EXAMPLE_ADDRESSES) +
            HelpExampleRpc("getaddressdeltas", EXAMPLE_ADDRESSES_RPC));
    }
    const auto [start, end] = HeightRange(params[0]);
    // Equal heights pass and select a single block, and a range that was left out passes as 0 and
    // 0. The test comes before the addresses are parsed, so a bad range is reported ahead of a bad
    // address.
    if (end < start) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "End value is expected to be greater than start");
    const AddressEntries entries = ReadAllEntries(RequireAddresses(params), start, end);

    UniValue result(UniValue::VARR);
    result.reserve(entries.size());
    // The entries still lie grouped by address here, so the text is encoded once for each run of
    // one address, however long its history.
    AddressTextCache addressTexts;
    for (const auto& [key, amount] : entries) {
        UniValue delta(UniValue::VOBJ);
        // Room for the six members pushed below; keep the number in step when adding or removing
        // one.
        delta.reserve(6);
        // The sign tells the direction: negative for an input that spends from the address,
        // positive for an output that pays it.
        delta.pushKV("nimbs", Integer(amount));
        delta.pushKV("txid", key.txhash.GetHex());
        delta.pushKV("index", Integer(key.index));
        delta.pushKV("blockindex", Integer(key.txindex));
        delta.pushKV("height", Integer(key.blockHeight));
        delta.pushKV("address", addressTexts.Get(static_cast<int>(key.type), key.hashBytes));
        result.push_back(delta);
    }
    return result;
}

UniValue getaddressutxos(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            std::string("getaddressutxos\n"
                        "\nReturns all unspent outputs for an address (requires addressindex to be enabled).\n") +
            ADDRESSES_ARGUMENT +
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"address\"  (string) The address base58check encoded\n"
            "    \"txid\"  (string) The output txid\n"
            "    \"outputIndex\"  (number) The output index\n"
            "    \"script\"  (string) The script hex encoded\n"
            "    \"nimbs\"  (number) The number of pilts of the output\n"
            "    \"height\"  (number) The block height\n"
            "  }\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getaddressutxos", EXAMPLE_ADDRESSES) +
            HelpExampleRpc("getaddressutxos", EXAMPLE_ADDRESSES_RPC));
    }
    UnspentEntries outputs;
    // The loop keeps the temporary list of keys alive until it ends, so the references to hash and
    // type stay valid.
    for (const auto& [hash, type] : RequireAddresses(params)) {
        if (!GetAddressUnspent(hash, type, outputs)) ThrowNoInformation();
    }
    // Brings the outputs of all addresses into one order by height. Only the height is compared
    // and std::sort is not stable, so callers cannot count on an order among outputs of the same
    // block.
    std::sort(outputs.begin(), outputs.end(), [](const auto& a, const auto& b) {
        return a.second.blockHeight < b.second.blockHeight;
    });

    UniValue result(UniValue::VARR);
    result.reserve(outputs.size());
    // Sorting by height can mix the addresses, so the cache saves work only where neighbours share
    // one: A, B, A encodes three times. The texts are right either way.
    AddressTextCache addressTexts;
    for (const auto& [key, value] : outputs) {
        UniValue output(UniValue::VOBJ);
        output.pushKV("address", addressTexts.Get(static_cast<int>(key.type), key.hashBytes));
        output.pushKV("txid", key.txhash.GetHex());
        output.pushKV("outputIndex", Integer(key.index));
        output.pushKV("script", HexEncode(value.script));
        output.pushKV("nimbs", Integer(value.satoshis));
        output.pushKV("height", Integer(value.blockHeight));
        result.push_back(output);
    }
    return result;
}

UniValue getaddressmempool(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            std::string("getaddressmempool\n"
                        "\nReturns all mempool deltas for an address (requires addressindex to be enabled).\n") +
            ADDRESSES_ARGUMENT +
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"address\"  (string) The base58check encoded address\n"
            "    \"txid\"  (string) The related txid\n"
            "    \"index\"  (number) The related input or output index\n"
            "    \"nimbs\"  (number) The difference of pilts\n"
            "    \"timestamp\"  (number) The time the transaction entered the mempool (seconds)\n"
            "    \"prevtxid\"  (string) The previous txid (if spending)\n"
            "    \"prevout\"  (string) The previous transaction output index (if spending)\n"
            "  }\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getaddressmempool", EXAMPLE_ADDRESSES) +
            HelpExampleRpc("getaddressmempool", EXAMPLE_ADDRESSES_RPC));
    }
    std::vector<std::pair<MempoolAddressKey, MempoolAddressDelta>> indexes;
    // All addresses go to the pool in one call, unlike the reads of the block index, which go
    // address by address; a failure therefore concerns the whole request.
    if (!mempool.GetAddressIndex(RequireAddresses(params), indexes)) ThrowNoInformation();
    // Orders by the time of entry alone; entries with equal times come in no fixed order.
    std::sort(indexes.begin(), indexes.end(), [](const auto& a, const auto& b) {
        return a.second.time < b.second.time;
    });

    UniValue result(UniValue::VARR);
    for (const auto& [key, delta] : indexes) {
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("address", AddressText(key.type, key.addressHash));
        entry.pushKV("txid", key.txid.GetHex());
        entry.pushKV("index", Integer(key.index));
        entry.pushKV("nimbs", Integer(delta.amount));
        entry.pushKV("timestamp", Integer(delta.time));
        // A negative amount marks a spend, and only then do the previous transaction and output
        // mean anything. Other entries leave both members out, so a client can test for their
        // presence.
        if (delta.amount < 0) {
            entry.pushKV("prevtxid", delta.prevTxid.GetHex());
            entry.pushKV("prevout", Integer(delta.prevOut));
        }
        result.push_back(entry);
    }
    return result;
}

UniValue getspentinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1 || !params[0].isObject()) {
        throw std::runtime_error(
            "getspentinfo\n"
            "\nReturns the txid and index where an output is spent.\n"
            "\nArguments:\n"
            "{\n"
            "  \"txid\" (string) The hex string of the txid\n"
            "  \"index\" (number) The start block height\n"
            "}\n"
            "\nResult:\n"
            "{\n"
            "  \"txid\"  (string) The transaction id\n"
            "  \"index\"  (number) The spending input index\n"
            "  ...\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getspentinfo",
                           "'{\"txid\": \"0437cd7f8525ceed2324359c2d0ba26006d92d856a9c20fa0241106ee5a597c9\", "
                           "\"index\": 0}'") +
            HelpExampleRpc("getspentinfo",
                           "{\"txid\": \"0437cd7f8525ceed2324359c2d0ba26006d92d856a9c20fa0241106ee5a597c9\", "
                           "\"index\": 0}"));
    }
    const UniValue& txidValue = find_value(params[0].get_obj(), "txid");
    const UniValue& indexValue = find_value(params[0].get_obj(), "index");
    // find_value gives JSON null for a missing member, so an absent field and one of the wrong
    // kind end in the same error.
    if (!txidValue.isStr() || !indexValue.isNum()) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid txid or index");
    }
    const uint256 txid = ParseHashV(txidValue, "txid");
    const int outputIndex = indexValue.get_int();

    CSpentIndexValue value;
    // The output is looked up by its transaction id and index together. The value is filled by the
    // lookup and must not be read when it returns false.
    if (!GetSpentIndex(CSpentIndexKey(txid, static_cast<unsigned int>(outputIndex)), value)) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Unable to get spent info");
    }
    UniValue obj(UniValue::VOBJ);
    // These describe the spending side: the id and input index in the reply belong to the
    // transaction that consumed the output, not to the one asked about.
    obj.pushKV("txid", value.txid.GetHex());
    obj.pushKV("index", static_cast<uint64_t>(value.inputIndex));
    obj.pushKV("height", value.blockHeight);
    return obj;
}

void RegisterAddressIndexRPCCommands()
{
    // Each text is the command name that its handler is bound to. A new handler in this group
    // needs its own line here, or this function leaves it unbound.
    BindRPCHandler("getaddressmempool", &getaddressmempool);
    BindRPCHandler("getaddressutxos", &getaddressutxos);
    BindRPCHandler("getaddressdeltas", &getaddressdeltas);
    BindRPCHandler("getaddresstxids", &getaddresstxids);
    BindRPCHandler("getaddressbalance", &getaddressbalance);
    BindRPCHandler("getspentinfo", &getspentinfo);
}
