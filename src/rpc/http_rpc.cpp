#include "rpc/http_rpc.h"

#include "rpc/http_auth.h"
#include "rpc/http_event.h"
#include "rpc/http_server.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/timers.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/parse_numbers.h"
#include "util/time.h"
#include "util/translation.h"

#include <event2/event.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const char* const WWW_AUTH_HEADER_DATA = "Basic realm=\"jsonrpc\"";
// The wait after a refused login: it slows guessing, and holds a worker rather than the loop.
constexpr int64_t FAILED_LOGIN_DELAY_MS = 250;

// A call of func on the event loop after a delay; destroying it cancels the call.
class HTTPRPCTimer : public RPCTimerBase
{
public:
    HTTPRPCTimer(event_base* eventBase, std::function<void()>& func, int64_t millis) : ev(eventBase, false, func)
    {
        timeval tv;
        tv.tv_sec = millis / 1000;
        tv.tv_usec = (millis % 1000) * 1000;
        ev.trigger(&tv);
    }

private:
    HTTPEvent ev;
};

} // namespace

const char* HTTPRPCTimerInterface::Name()
{
    return "HTTP";
}

std::unique_ptr<RPCTimerBase> HTTPRPCTimerInterface::NewTimer(std::function<void()>& func, int64_t millis)
{
    return std::make_unique<HTTPRPCTimer>(base, func, millis);
}

namespace {

// The calls the event loop answers itself: they read the chain's published tip and take no lock
// that can be held long. Every other method runs on a worker.
const char* const IN_LOOP_METHODS[] = {"getblockcount", "getbestblockhash"};
// Larger bodies go to the workers: parsing and running them would keep every connection waiting.
constexpr size_t MAX_IN_LOOP_BODY = 4096;

// Whether the loop may run this call: an object naming an in-loop method, with parameters that
// parse (absent, null or an array), so the call is logged and executed once, wherever it runs.
bool RunsInLoop(const UniValue& call)
{
    if (!call.isObject()) return false;
    const UniValue& method = find_value(call, "method");
    if (!method.isStr()) return false;
    const UniValue& params = find_value(call, "params");
    if (!params.isNull() && !params.isArray()) return false;
    return std::find(std::begin(IN_LOOP_METHODS), std::end(IN_LOOP_METHODS), method.get_str()) !=
           std::end(IN_LOOP_METHODS);
}

// Reads the parsed body (fParsed false: it did not parse) as one call or a batch, runs it and
// answers; true only for a 200 reply. The same bytes whichever thread runs it.
bool AnswerJSONRPC(HTTPRequest* req, bool fParsed, const UniValue& valRequest);

// Set before StartHTTPServer starts the workers, which only read them.
std::string strRPCUserColonPass;
std::vector<RPCAuthEntry> rpcAuthEntries;
std::unique_ptr<HTTPRPCTimerInterface> httpRPCTimerInterface;

} // namespace

void JSONErrorReply(HTTPRequest* req, const UniValue& objError, const UniValue& id)
{
    int nStatus = HTTP_INTERNAL_SERVER_ERROR;
    // A handler may throw any JSON value; only a whole-number code picks another status.
    int64_t code = 0;
    const UniValue& valCode = find_value(objError, "code");
    if (valCode.isNum() && ParseInt64(valCode.getValStr(), &code)) {
        if (code == RPC_INVALID_REQUEST) {
            nStatus = HTTP_BAD_REQUEST;
        } else if (code == RPC_METHOD_NOT_FOUND) {
            nStatus = HTTP_NOT_FOUND;
        }
    }
    const std::string strReply = JSONRPCReply(NullUniValue, objError, id);
    req->WriteHeader("Content-Type", "application/json");
    req->WriteReply(nStatus, strReply);
}

bool RPCAuthorized(const std::string& strAuth)
{
    return CheckRPCAuthorization(strAuth, strRPCUserColonPass, rpcAuthEntries);
}

bool HTTPReq_JSONRPC(HTTPRequest* req, const std::string&)
{
    if (req->GetRequestMethod() != HTTPRequest::POST) {
        req->WriteReply(HTTP_BAD_METHOD, "JSONRPC server handles only POST requests");
        return false;
    }
    const std::pair<bool, std::string> authHeader = req->GetHeader("authorization");
    if (!authHeader.first) {
        req->WriteHeader("WWW-Authenticate", WWW_AUTH_HEADER_DATA);
        req->WriteReply(HTTP_UNAUTHORIZED);
        return false;
    }
    RPCAuthMemo* memo = req->AuthMemo();
    if (!(memo ? memo->Check(authHeader.second, RPCAuthorized) : RPCAuthorized(authHeader.second))) {
        LogPrintf("ThreadRPCServer incorrect password attempt from %s\n", req->GetPeer().ToString());
        SleepMilliseconds(FAILED_LOGIN_DELAY_MS);
        req->WriteHeader("WWW-Authenticate", WWW_AUTH_HEADER_DATA);
        req->WriteReply(HTTP_UNAUTHORIZED);
        return false;
    }

    UniValue valRequest;
    const bool fParsed = valRequest.read(req->ReadBody());
    return AnswerJSONRPC(req, fParsed, valRequest);
}

bool HTTPReq_JSONRPCInLoop(HTTPRequest* req, const std::string&)
{
    if (req->GetRequestMethod() != HTTPRequest::POST) return false;
    // Only bytes a worker has accepted on this connection before: a new, wrong or missing
    // Authorization goes to a worker, which checks it in full and makes a refusal wait.
    RPCAuthMemo* memo = req->AuthMemo();
    const std::pair<bool, std::string> authHeader = req->GetHeader("authorization");
    if (!memo || !authHeader.first || !memo->Remembers(authHeader.second)) return false;
    // The warm-up refusal comes from the workers.
    if (RPCIsInWarmup(nullptr)) return false;
    if (req->BodySize() > MAX_IN_LOOP_BODY) return false;
    UniValue valRequest;
    if (!valRequest.read(req->PeekBody())) return false;
    if (valRequest.isObject() ? !RunsInLoop(valRequest) : !valRequest.isArray()) return false;
    if (valRequest.isArray()) {
        for (size_t i = 0; i < valRequest.size(); ++i) {
            if (!RunsInLoop(valRequest[i])) return false;
        }
    }
    AnswerJSONRPC(req, true, valRequest);
    return true;
}

namespace {

bool AnswerJSONRPC(HTTPRequest* req, bool fParsed, const UniValue& valRequest)
{
    JSONRPCRequest jreq;
    try {
        if (!fParsed) throw JSONRPCError(RPC_PARSE_ERROR, "Parse error");

        std::string strReply;
        if (valRequest.isObject()) {
            jreq.parse(valRequest);
            const UniValue result = tableRPC.execute(jreq.strMethod, jreq.params);
            strReply = JSONRPCReply(result, NullUniValue, jreq.id);
        } else if (valRequest.isArray()) {
            strReply = JSONRPCExecBatch(valRequest);
        } else {
            throw JSONRPCError(RPC_PARSE_ERROR, "Top-level object parse error");
        }

        req->WriteHeader("Content-Type", "application/json");
        req->WriteReply(HTTP_OK, strReply);
    } catch (const UniValue& objError) {
        JSONErrorReply(req, objError, jreq.id);
        return false;
    } catch (const std::exception& e) {
        JSONErrorReply(req, JSONRPCError(RPC_PARSE_ERROR, e.what()), jreq.id);
        return false;
    }
    return true;
}

} // namespace

bool StartHTTPRPC()
{
    LogPrint("rpc", "Starting HTTP RPC server\n");
    if (GetArgString("-rpcpassword", "").empty()) {
        LogPrintf("No rpcpassword set - using random cookie authentication\n");
        if (!GenerateAuthCookie(&strRPCUserColonPass)) {
            ShowHTTPStartError(TranslateText("Error: A fatal internal error occurred, see debug.log for details"));
            return false;
        }
    } else {
        LogPrintf("Config options rpcuser and rpcpassword will soon be deprecated. Locally-run instances may remove "
                  "rpcuser to use cookie-based auth, or may be replaced with rpcauth. Please see share/rpcuser for "
                  "rpcauth auth generation.\n");
        strRPCUserColonPass = GetArgString("-rpcuser", "") + ":" + GetArgString("-rpcpassword", "");
    }
    rpcAuthEntries = ParseRPCAuthEntries(GetArgValues("-rpcauth"));

    RegisterHTTPHandler("/", true, HTTPReq_JSONRPC, HTTPReq_JSONRPCInLoop);

    assert(EventBase());
    httpRPCTimerInterface = std::make_unique<HTTPRPCTimerInterface>(EventBase());
    RPCSetTimerInterface(httpRPCTimerInterface.get());
    return true;
}

void InterruptHTTPRPC()
{
    LogPrint("rpc", "Interrupting HTTP RPC server\n");
}

void StopHTTPRPC()
{
    LogPrint("rpc", "Stopping HTTP RPC server\n");
    UnregisterHTTPHandler("/", true);
    if (httpRPCTimerInterface) {
        RPCUnsetTimerInterface(httpRPCTimerInterface.get());
        httpRPCTimerInterface.reset();
    }
}
