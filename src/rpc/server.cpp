/*
 * Dispatches JSON-RPC calls and keeps the server's process-wide state. A batch is worked off one
 * element at a time: the element is parsed into a request, the table finds the row for its method,
 * the PreCommand slots and then the handler run, and the result or error becomes one reply object.
 * Until the warm-up is declared finished, execution is refused with the current status text. The
 * command table is read without a lock, the warm-up state has its own lock, and the run flag is
 * atomic.
 */
#include "rpc/server.h"

#include "rpc/protocol.h"
#include "rpc/timers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/sanitize.h"
#include "util/sync.h"

#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <set>
#include <utility>

namespace {

std::atomic<bool> fRPCRunning{false};

CCriticalSection cs_rpcWarmup;
bool fRPCInWarmup = true;                         // guarded by cs_rpcWarmup
std::string rpcWarmupStatus("RPC server started"); // guarded by cs_rpcWarmup

struct CRPCSignals {
    boost::signals2::signal<void()> Started;
    boost::signals2::signal<void()> Stopped;
    boost::signals2::signal<void(const CRPCCommand&)> PreCommand;
    boost::signals2::signal<void(const CRPCCommand&)> PostCommand;
};
CRPCSignals g_rpcSignals;

} // namespace

CRPCTable::CRPCTable(const CRPCCommand* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) mapCommands[rows[i].name] = &rows[i];
    std::vector<std::pair<std::string, const CRPCCommand*>> sorted;
    sorted.reserve(mapCommands.size());
    // The sort key is the category directly followed by the name, such as "controlhelp", so the
    // rows of a category come out in name order.
    for (const auto& entry : mapCommands) sorted.emplace_back(entry.second->category + entry.first, entry.second);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : sorted) vListing.push_back(entry.second);
}

const CRPCCommand* CRPCTable::operator[](const std::string& name) const
{
    const auto it = mapCommands.find(name);
    return it == mapCommands.end() ? nullptr : it->second;
}

UniValue CRPCTable::execute(const std::string& strMethod, const UniValue& params) const
{
    {
        // The lock covers only this check. Held during the handler, it would block other calls and
        // the warm-up setters until that handler returned.
        LOCK(cs_rpcWarmup);
        if (fRPCInWarmup) throw JSONRPCError(RPC_IN_WARMUP, rpcWarmupStatus);
    }

    const CRPCCommand* pcmd = (*this)[strMethod];
    if (!pcmd) throw JSONRPCError(RPC_METHOD_NOT_FOUND, "Method not found");

    // Outside the try block on purpose: what a slot throws to refuse the call reaches the caller
    // unconverted, not as RPC_MISC_ERROR.
    g_rpcSignals.PreCommand(*pcmd);

    try {
        return pcmd->actor(params, false);
    } catch (const std::exception& e) {
        // JSON error objects are not std::exceptions: they pass through untouched.
        throw JSONRPCError(RPC_MISC_ERROR, e.what());
    }
}

void CRPCTable::AppendHelp(const CRPCCommand& cmd, bool listing, std::string& strRet, std::string& category)
{
    std::string strHelp;
    try {
        // Help is fetched by calling the handler itself, so a handler must test the flag and throw
        // its text before it does any work or reads its parameters, which are null here.
        cmd.actor(NullUniValue, true);
        return; // a handler that answers its help with a value has no help to show
    } catch (const std::exception& e) {
        strHelp = e.what();
    }
    if (listing) {
        // Keeps the synopsis line; a text without a newline is kept whole, because find then
        // returns npos.
        strHelp = strHelp.substr(0, strHelp.find('\n'));
        // The caller's category variable carries the last heading from row to row. This relies on
        // vListing keeping a category's rows together; the blank line goes before each heading but
        // the first.
        if (cmd.category != category) {
            if (!strRet.empty()) strRet += "\n";
            category = cmd.category;
            std::string heading = category;
            if (!heading.empty()) heading[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(heading[0])));
            strRet += "== " + heading + " ==\n";
        }
    }
    strRet += strHelp + "\n";
}

std::string CRPCTable::help(const std::string& strCommand) const
{
    std::string strRet;
    std::string category;
    // Applies to the listing and to the single lookup alike, so asking for a name that contains
    // "label" gives the "unknown command" text.
    const auto shown = [](const CRPCCommand& cmd) { return cmd.name.find("label") == std::string::npos; };
    if (strCommand.empty()) {
        std::set<rpcfn_type> setDone;
        for (const CRPCCommand* cmd : vListing) {
            if (!shown(*cmd) || cmd->category == "hidden") continue;
            // Rows that share a handler are aliases and would print the same help, so only the
            // first in listing order is shown.
            if (!setDone.insert(cmd->actor).second) continue;
            AppendHelp(*cmd, true, strRet, category);
        }
    } else {
        // Names are unique: the walk of the listing would meet this one row alone.
        const CRPCCommand* cmd = (*this)[strCommand];
        if (cmd && shown(*cmd)) AppendHelp(*cmd, false, strRet, category);
    }
    if (strRet.empty()) strRet = FormatToString("help: unknown command: %s\n", strCommand);
    // Drops the one trailing newline. The line above guarantees a non-empty string, which pop_back
    // requires.
    strRet.pop_back();
    return strRet;
}

std::vector<std::string> CRPCTable::listCommands() const
{
    std::vector<std::string> names;
    names.reserve(mapCommands.size());
    for (const auto& entry : mapCommands) names.push_back(entry.first);
    return names;
}

void JSONRPCRequest::parse(const UniValue& valRequest)
{
    if (!valRequest.isObject()) throw JSONRPCError(RPC_INVALID_REQUEST, "Invalid Request object");

    // The id first, so that every later refusal carries the caller's id.
    id = find_value(valRequest, "id");

    const UniValue& valMethod = find_value(valRequest, "method");
    if (valMethod.isNull()) throw JSONRPCError(RPC_INVALID_REQUEST, "Missing method");
    if (!valMethod.isStr()) throw JSONRPCError(RPC_INVALID_REQUEST, "Method must be a string");
    strMethod = valMethod.get_str();
    // The category is tested first so that the caller's text is sanitized only when it will be
    // logged.
    if (strMethod != "getblocktemplate" && LogCategoryEnabled("rpc")) {
        LogPrint("rpc", "ThreadRPCServer method=%s\n", SanitizeText(strMethod, SAFE_CHARS_GENERAL));
    }

    const UniValue& valParams = find_value(valRequest, "params");
    if (valParams.isArray()) {
        params = valParams;
    } else if (valParams.isNull()) {
        params = UniValue(UniValue::VARR);
    } else {
        throw JSONRPCError(RPC_INVALID_REQUEST, "Params must be an array");
    }
}

namespace {

UniValue JSONRPCExecOne(const UniValue& req)
{
    // Declared outside the try block so that the catch clauses can still read the id. It is null
    // there if the request was not an object.
    JSONRPCRequest jreq;
    try {
        jreq.parse(req);
        const UniValue result = tableRPC.execute(jreq.strMethod, jreq.params);
        return JSONRPCReplyObj(result, NullUniValue, jreq.id);
    } catch (const UniValue& objError) {
        return JSONRPCReplyObj(NullUniValue, objError, jreq.id);
    } catch (const std::exception& e) {
        // Handler exceptions do not arrive here as std::exception, since execute has converted
        // them. One thrown by a PreCommand slot does.
        return JSONRPCReplyObj(NullUniValue, JSONRPCError(RPC_PARSE_ERROR, e.what()), jreq.id);
    }
}

} // namespace

std::string JSONRPCExecBatch(const UniValue& vReq)
{
    UniValue ret(UniValue::VARR);
    // Calls run one after another, so replies keep the order of the requests; an empty array gives
    // "[]" and a newline.
    for (size_t i = 0; i < vReq.size(); ++i) ret.push_back(JSONRPCExecOne(vReq[i]));
    return ret.write() + "\n";
}

bool StartRPC()
{
    LogPrint("rpc", "Starting RPC\n");
    // Set before the signal, so that Started slots already see IsRPCRunning return true.
    fRPCRunning = true;
    g_rpcSignals.Started();
    return true;
}

void InterruptRPC()
{
    LogPrint("rpc", "Interrupting RPC\n");
    fRPCRunning = false;
}

void StopRPC()
{
    LogPrint("rpc", "Stopping RPC\n");
    // Pending timers go first, so that Stopped slots run after the deferred calls are cancelled.
    // The run flag is not touched here; InterruptRPC clears it.
    RPCDiscardTimers();
    g_rpcSignals.Stopped();
}

bool IsRPCRunning()
{
    return fRPCRunning;
}

void SetRPCWarmupStatus(const std::string& newStatus)
{
    LOCK(cs_rpcWarmup);
    rpcWarmupStatus = newStatus;
}

void SetRPCWarmupFinished()
{
    LOCK(cs_rpcWarmup);
    assert(fRPCInWarmup);
    fRPCInWarmup = false;
}

bool RPCIsInWarmup(std::string* statusOut)
{
    LOCK(cs_rpcWarmup);
    // Text and flag are copied under one lock, so they describe the same moment.
    if (statusOut) *statusOut = rpcWarmupStatus;
    return fRPCInWarmup;
}

namespace RPCServer {

boost::signals2::connection OnStarted(std::function<void()> slot)
{
    return g_rpcSignals.Started.connect(slot);
}

boost::signals2::connection OnStopped(std::function<void()> slot)
{
    return g_rpcSignals.Stopped.connect(slot);
}

boost::signals2::connection OnPreCommand(std::function<void(const CRPCCommand&)> slot)
{
    return g_rpcSignals.PreCommand.connect(slot);
}

boost::signals2::connection OnPostCommand(std::function<void(const CRPCCommand&)> slot)
{
    return g_rpcSignals.PostCommand.connect(slot);
}

} // namespace RPCServer
