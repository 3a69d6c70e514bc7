/*
 * Carries out one request from options to parsed reply. SendRpcRequest reads the host, port and
 * credentials, builds the headers and body, posts them and hands the answer to JudgeRpcResponse.
 * The exception type steers the caller: CConnectionFailed marks a failure worth retrying, a plain
 * std::runtime_error a final one. As the former derives from the latter, a caller must catch it
 * first.
 */
#include "tools/rpc_http_exchange.h"

#include "rpc/protocol.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/port_option.h"
#include "util/strencodings.h"
#include "util/translation.h"

#include <climits>
#include <utility>
#include <vector>

namespace {

// "user:password", or the cookie's first line when no password is set. A missing cookie counts as
// a server not reached: the node writes it as its RPC server starts.
std::string RpcCredentials()
{
    // The password alone decides: with "-rpcuser" set but no password, the user name is ignored
    // and the cookie is used.
    if (GetArgString("-rpcpassword", "").empty()) {
        std::string cookie;
        if (!GetAuthCookie(&cookie)) {
            throw CConnectionFailed(FormatToString(
                TranslateText("Could not locate RPC credentials. No authentication cookie could be found (%s, of "
                              "the %s network), and no rpcpassword is set in the configuration file (%s)"),
                GetAuthCookieFile().string(), ChainNameFromCommandLine(), GetConfigFilePath().string()));
        }
        return cookie;
    }
    return GetArgString("-rpcuser", "") + ":" + GetArgString("-rpcpassword", "");
}

} // namespace

timeval RpcClientTimeout(int64_t nTimeoutSeconds)
{
    timeval tv{};
    // 900 stays 900, while 0, -5 and 3000000000 all become INT_MAX.
    tv.tv_sec = (nTimeoutSeconds <= 0 || nTimeoutSeconds > INT_MAX) ? INT_MAX : nTimeoutSeconds;
    return tv;
}

std::string RpcServerName(const std::string& host, uint16_t port) { return HostPortText(host, port); }

UniValue JudgeRpcResponse(const RpcHttpResponse& response, const std::string& server)
{
    // Status 0 and 401 are taken out first, because they need their own message or exception type;
    // JudgeJsonReply handles the remaining statuses and the body.
    if (response.status == 0) throw CConnectionFailed("couldn't connect to server at " + server);
    if (response.status == 401) throw std::runtime_error("incorrect rpcuser or rpcpassword (authorization failed)");
    return JudgeJsonReply(response);
}

UniValue SendRpcRequest(const std::string& strMethod, const UniValue& params)
{
    const std::string host = GetArgString("-rpcconnect", "127.0.0.1");
    const uint16_t port = GetPortOption("-rpcport", BaseParams().RPCPort());

    // Read anew on each call, so a retry picks up a cookie file written since the last attempt. A
    // missing cookie throws here, before anything is sent.
    const std::string strRPCUserColonPass = RpcCredentials();
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Host", host},
        {"Connection", "close"},
        {"Authorization", std::string("Basic ") + EncodeBase64(strRPCUserColonPass)},
    };
    // The id can be the constant 1 because each connection carries a single request, so there are
    // no replies to tell apart.
    const std::string strRequest = JSONRPCRequestObj(strMethod, params, UniValue(1));

    RpcHttpResponse response;
    const timeval timeout = RpcClientTimeout(GetArgInt64("-rpcclienttimeout", DEFAULT_HTTP_CLIENT_TIMEOUT));
    // Unless the post reports SENT, the response is not judged at all.
    if (HttpPost(host, port, timeout, headers, "/", strRequest, response) != HttpPostResult::SENT) {
        throw CConnectionFailed("send http request failed");
    }
    return JudgeRpcResponse(response, RpcServerName(host, port));
}
