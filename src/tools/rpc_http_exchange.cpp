#include "tools/rpc_http_exchange.h"

#include "rpc/protocol.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/strencodings.h"
#include "util/translation.h"

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>

#include <climits>
#include <memory>

namespace {

struct EventBaseDeleter {
    void operator()(event_base* base) const { event_base_free(base); }
};
struct HttpConnectionDeleter {
    void operator()(evhttp_connection* conn) const { evhttp_connection_free(conn); }
};
struct HttpRequestDeleter {
    void operator()(evhttp_request* req) const { evhttp_request_free(req); }
};

// "user:password", or the cookie's first line when no password is set.
std::string RpcCredentials()
{
    if (GetArgString("-rpcpassword", "").empty()) {
        std::string cookie;
        if (!GetAuthCookie(&cookie)) {
            throw std::runtime_error(FormatToString(
                TranslateText("Could not locate RPC credentials. No authentication cookie could be found, and no "
                              "rpcpassword is set in the configuration file (%s)"),
                GetConfigFilePath().string()));
        }
        return cookie;
    }
    return GetArgString("-rpcuser", "") + ":" + GetArgString("-rpcpassword", "");
}

} // namespace

timeval RpcClientTimeout(int64_t nTimeoutSeconds)
{
    timeval tv{};
    tv.tv_sec = (nTimeoutSeconds <= 0 || nTimeoutSeconds > INT_MAX) ? INT_MAX : nTimeoutSeconds;
    return tv;
}

void RpcRequestDone(evhttp_request* req, void* ctx)
{
    RpcHttpResponse* reply = static_cast<RpcHttpResponse*>(ctx);
    if (req == nullptr) {
        // A connection error: no request object is handed over.
        reply->status = 0;
        return;
    }
    reply->status = evhttp_request_get_response_code(req);

    evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (buf) {
        const size_t size = evbuffer_get_length(buf);
        const char* data = reinterpret_cast<const char*>(evbuffer_pullup(buf, static_cast<ev_ssize_t>(size)));
        if (data) reply->body = std::string(data, size);
        evbuffer_drain(buf, size);
    }
}

UniValue JudgeRpcResponse(const RpcHttpResponse& response)
{
    if (response.status == 0) throw CConnectionFailed("couldn't connect to server");
    if (response.status == 401) throw std::runtime_error("incorrect rpcuser or rpcpassword (authorization failed)");
    // 400, 404 and 500 carry a JSON-RPC error: they are judged by their body.
    if (response.status > 400 && response.status != 404 && response.status != 500) {
        throw std::runtime_error(FormatToString("server returned HTTP error %d", response.status));
    }
    if (response.body.empty()) throw std::runtime_error("no response from server");

    UniValue valReply(UniValue::VSTR);
    if (!valReply.read(response.body)) throw std::runtime_error("couldn't parse reply from server");
    const UniValue& reply = valReply.get_obj();
    if (reply.empty()) throw std::runtime_error("expected reply to have result, error and id properties");
    return reply;
}

UniValue SendRpcRequest(const std::string& strMethod, const UniValue& params)
{
    const std::string host = GetArgString("-rpcconnect", "127.0.0.1");
    const uint16_t port = static_cast<uint16_t>(GetArgInt64("-rpcport", BaseParams().RPCPort()));

    RpcHttpResponse response;
    {
        std::unique_ptr<event_base, EventBaseDeleter> base(event_base_new());
        if (!base) throw std::runtime_error("cannot create event_base");

        // No resolver base: the host name is resolved when connecting.
        std::unique_ptr<evhttp_connection, HttpConnectionDeleter> evcon(
            evhttp_connection_base_new(base.get(), nullptr, host.c_str(), port));
        if (!evcon) throw std::runtime_error("create connection failed");
        const timeval timeout = RpcClientTimeout(GetArgInt64("-rpcclienttimeout", DEFAULT_HTTP_CLIENT_TIMEOUT));
        evhttp_connection_set_timeout_tv(evcon.get(), &timeout);

        std::unique_ptr<evhttp_request, HttpRequestDeleter> req(evhttp_request_new(RpcRequestDone, &response));
        if (!req) throw std::runtime_error("create http request failed");

        const std::string strRPCUserColonPass = RpcCredentials();

        evkeyvalq* output_headers = evhttp_request_get_output_headers(req.get());
        evhttp_add_header(output_headers, "Host", host.c_str());
        evhttp_add_header(output_headers, "Connection", "close");
        evhttp_add_header(output_headers, "Authorization",
                          (std::string("Basic ") + EncodeBase64(strRPCUserColonPass)).c_str());

        const std::string strRequest = JSONRPCRequestObj(strMethod, params, UniValue(1));
        evbuffer* output_buffer = evhttp_request_get_output_buffer(req.get());
        evbuffer_add(output_buffer, strRequest.data(), strRequest.size());

        // The connection owns the request from here on, also when sending fails.
        if (evhttp_make_request(evcon.get(), req.release(), EVHTTP_REQ_POST, "/") != 0) {
            throw CConnectionFailed("send http request failed");
        }
        event_base_dispatch(base.get());
    }
    return JudgeRpcResponse(response);
}
