/*
 * Turns the text parameters of an RPC command into the JSON array that a request carries. The
 * constant rows are the one source: two function-local statics are built from them on first use, a
 * vector that keeps row order and an ordered set for lookup. ConvertRpcParameters asks the set
 * about each position and either parses the text through ParseJsonParameter or stores it as a
 * string. An RPC parameter that is not a string therefore needs its own row here, with its
 * position counted from zero, or the server receives text.
 */
#include "tools/rpc_conversion.h"

#include <univalue.h>

#include <climits>
#include <iterator>
#include <stdexcept>

namespace {

// Method, position: the parameters that travel as JSON values.
constexpr CRpcJsonParam vRpcJsonParams[] = {
    {"stop", 0},
    {"setmocktime", 0},
    {"getaddednodeinfo", 0},
    {"setgenerate", 0},
    {"setgenerate", 1},
    {"generate", 0},
    {"getnetworkhashps", 0},
    {"getnetworkhashps", 1},
    {"sendtoaddress", 1},
    {"sendtoaddress", 4},
    {"sendtoaddress", 5},
    {"sendtoaddress", 6},
    {"swiftlocktoaddress", 1},
    {"swiftlocktoaddress", 4},
    {"settxfee", 0},
    {"getreceivedbyaddress", 1},
    {"getreceivedbyaddress", 2},
    {"getreceivedbyaccount", 1},
    {"getreceivedbyaccount", 2},
    {"listreceivedbyaddress", 0},
    {"listreceivedbyaddress", 1},
    {"listreceivedbyaddress", 2},
    {"listreceivedbyaddress", 3},
    {"listreceivedbyaccount", 0},
    {"listreceivedbyaccount", 1},
    {"listreceivedbyaccount", 2},
    {"listreceivedbyaccount", 3},
    {"getbalance", 1},
    {"getbalance", 2},
    {"getbalance", 3},
    {"getchaintips", 0},
    {"getchaintips", 1},
    {"getblockhash", 0},
    {"getsuperblockbudget", 0},
    {"move", 2},
    {"move", 3},
    {"sendfrom", 2},
    {"sendfrom", 3},
    {"sendfrom", 4},
    {"listtransactions", 1},
    {"listtransactions", 2},
    {"listtransactions", 3},
    {"listaccounts", 0},
    {"listaccounts", 1},
    {"listaccounts", 2},
    {"walletpassphrase", 1},
    {"walletpassphrase", 2},
    {"getblocktemplate", 0},
    {"listsinceblock", 1},
    {"listsinceblock", 2},
    {"sendmany", 1},
    {"sendmany", 2},
    {"sendmany", 3},
    {"sendmany", 5},
    {"sendmany", 6},
    {"sendmany", 7},
    {"addmultisigaddress", 0},
    {"addmultisigaddress", 1},
    {"createmultisig", 0},
    {"createmultisig", 1},
    {"listunspent", 0},
    {"listunspent", 1},
    {"listunspent", 2},
    {"getblock", 1},
    {"getblockheader", 1},
    {"getblockheaders", 1},
    {"getblockheaders", 2},
    {"gettransaction", 1},
    {"getrawtransaction", 1},
    {"createrawtransaction", 0},
    {"createrawtransaction", 1},
    {"createrawtransaction", 2},
    {"signrawtransaction", 1},
    {"signrawtransaction", 2},
    {"sendrawtransaction", 1},
    {"sendrawtransaction", 2},
    {"fundrawtransaction", 1},
    {"gettxout", 1},
    {"gettxout", 2},
    {"gettxoutproof", 0},
    {"lockunspent", 0},
    {"lockunspent", 1},
    {"importprivkey", 2},
    {"importelectrumwallet", 1},
    {"importaddress", 2},
    {"importaddress", 3},
    {"importpubkey", 2},
    {"verifychain", 0},
    {"verifychain", 1},
    {"keypoolrefill", 0},
    {"getrawmempool", 0},
    {"estimatefee", 0},
    {"estimatepriority", 0},
    {"estimatesmartfee", 0},
    {"estimatesmartpriority", 0},
    {"prioritisetransaction", 1},
    {"prioritisetransaction", 2},
    {"setban", 2},
    {"setban", 3},
    {"setnetworkactive", 0},
    {"spork", 1},
    {"voteraw", 1},
    {"voteraw", 5},
    {"getblockhashes", 0},
    {"getblockhashes", 1},
    {"getspentinfo", 0},
    {"getaddresstxids", 0},
    {"getaddressbalance", 0},
    {"getaddressdeltas", 0},
    {"getaddressutxos", 0},
    {"getaddressmempool", 0},
};

} // namespace

// Each method name is copied into a std::string, so lookups compare the text and not the pointers
// of the rows. A row listed twice collapses into one member, which would leave Size() below the
// number of rows.
CRpcJsonParamSet::CRpcJsonParamSet()
{
    for (const CRpcJsonParam& row : vRpcJsonParams) members.emplace(row.methodName, row.paramIdx);
}

bool CRpcJsonParamSet::Contains(const std::string& method, int idx) const
{
    // The match is on the exact pair: "sendtoaddress" with 1 is found, while "sendtoaddress" with
    // 0 is not, so the address stays text.
    return members.count(std::make_pair(method, idx)) != 0;
}

const std::vector<CRpcJsonParam>& GetRpcJsonParams()
{
    // The language initialises a function-local static once even when several threads arrive
    // together, and the returned reference stays valid until the program exits.
    static const std::vector<CRpcJsonParam> rows(std::begin(vRpcJsonParams), std::end(vRpcJsonParams));
    return rows;
}

const CRpcJsonParamSet& GetRpcJsonParamSet()
{
    static const CRpcJsonParamSet set;
    return set;
}

UniValue ParseJsonParameter(const std::string& strVal)
{
    // The brackets let a bare number, boolean, quoted string or null stand alone.
    UniValue jVal;
    // The size test rejects text that is valid only inside the brackets: an empty string becomes
    // [] with 0 elements and "1,2" becomes [1,2] with 2, and both throw. "5" becomes [5] and
    // passes.
    if (!jVal.read(std::string("[") + strVal + std::string("]")) || !jVal.isArray() || jVal.size() != 1) {
        throw std::runtime_error(std::string("Error parsing JSON:") + strVal);
    }
    return jVal[0];
}

UniValue ConvertRpcParameters(const std::string& strMethod, const std::vector<std::string>& strParams)
{
    const CRpcJsonParamSet& table = GetRpcJsonParamSet();
    // Created as an array explicitly, so a command without parameters yields [] and not null.
    UniValue params(UniValue::VARR);
    for (size_t idx = 0; idx < strParams.size(); ++idx) {
        const std::string& strVal = strParams[idx];
        // The range test must come before the cast, since a larger index would not fit an int and
        // could match a wrong row. For "sendtoaddress" with an address and "1.5", index 0 misses
        // the table and stays a string, while index 1 hits it and becomes the number 1.5.
        if (idx <= static_cast<size_t>(INT_MAX) && table.Contains(strMethod, static_cast<int>(idx))) {
            params.push_back(ParseJsonParameter(strVal));
        } else {
            // No parsing happens here, so the text true at a position outside the table arrives as
            // the string "true", and quotes typed around a value stay part of it.
            params.push_back(strVal);
        }
    }
    return params;
}
