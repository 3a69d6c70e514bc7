/*
 * Performs one HTTP POST on a private libevent loop and turns the answer into a JSON object or an
 * exception. HttpPost registers the caller's reply with the request, and HttpRequestDone fills it
 * while the loop runs. JudgeJsonReply is a separate step over the filled reply, so status 0
 * becomes an error only there.
 */
#include "rpc/http_client.h"

#include "util/format.h"

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>

#include <memory>
#include <stdexcept>

namespace {

// With these deleters unique_ptr also frees the library's handles when HttpPost throws halfway.
struct EventBaseDeleter {
    void operator()(event_base* base) const { event_base_free(base); }
};
struct HttpConnectionDeleter {
    void operator()(evhttp_connection* conn) const { evhttp_connection_free(conn); }
};
struct HttpRequestDeleter {
    void operator()(evhttp_request* req) const { evhttp_request_free(req); }
};

void HttpRequestDone(evhttp_request* req, void* ctx)
{
    HttpClientReply* reply = static_cast<HttpClientReply*>(ctx);
    if (req == nullptr) {
        // A connection error: no request object is handed over.
        reply->status = 0;
        return;
    }
    reply->status = evhttp_request_get_response_code(req);

    evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (buf) {
        const size_t size = evbuffer_get_length(buf);
        // The body may lie in several chunks; pullup joins them so it can be copied in one piece.
        // A null result leaves the reply's body untouched.
        const char* data = reinterpret_cast<const char*>(evbuffer_pullup(buf, static_cast<ev_ssize_t>(size)));
        if (data) reply->body = std::string(data, size);
        evbuffer_drain(buf, size);
    }
}

} // namespace

HttpPostResult HttpPost(const std::string& host, uint16_t port, const timeval& timeout,
                        const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
                        const std::string& body, HttpClientReply& reply)
{
    // Declared before the connection and therefore destroyed after it, since the connection uses
    // this base.
    std::unique_ptr<event_base, EventBaseDeleter> base(event_base_new());
    if (!base) throw std::runtime_error("cannot create event_base");

    // No resolver base: the host name is resolved when connecting.
    std::unique_ptr<evhttp_connection, HttpConnectionDeleter> evcon(
        evhttp_connection_base_new(base.get(), nullptr, host.c_str(), port));
    if (!evcon) throw std::runtime_error("create connection failed");
    evhttp_connection_set_timeout_tv(evcon.get(), &timeout);

    // The callback gets a bare pointer to the caller's reply, which stays valid because the loop
    // ends before this function returns.
    std::unique_ptr<evhttp_request, HttpRequestDeleter> req(evhttp_request_new(HttpRequestDone, &reply));
    if (!req) throw std::runtime_error("create http request failed");

    evkeyvalq* output_headers = evhttp_request_get_output_headers(req.get());
    for (const auto& header : headers) {
        evhttp_add_header(output_headers, header.first.c_str(), header.second.c_str());
    }
    evbuffer* output_buffer = evhttp_request_get_output_buffer(req.get());
    evbuffer_add(output_buffer, body.data(), body.size());

    // The connection owns the request from here on, also when sending fails.
    if (evhttp_make_request(evcon.get(), req.release(), EVHTTP_REQ_POST, path.c_str()) != 0) {
        return HttpPostResult::SEND_FAILED;
    }
    // Blocks until no event is left. SENT therefore covers a refused connection or a time-out as
    // well.
    event_base_dispatch(base.get());
    return HttpPostResult::SENT;
}

UniValue JudgeJsonReply(const HttpClientReply& reply)
{
    if (reply.status == 0) throw std::runtime_error("couldn't connect to server");
    // 400, 404 and 500 carry a JSON error: they are judged by their body.
    if (reply.status > 400 && reply.status != 404 && reply.status != 500) {
        // A 401 stops here, while a 500 goes on so that its JSON error can reach the caller.
        throw std::runtime_error(FormatToString("server returned HTTP error %d", reply.status));
    }
    if (reply.body.empty()) throw std::runtime_error("no response from server");

    UniValue valReply(UniValue::VSTR);
    if (!valReply.read(reply.body)) throw std::runtime_error("couldn't parse reply from server");
    // Throws when the JSON is not an object. The reference points into valReply, and returning by
    // value copies it before that local is gone.
    const UniValue& obj = valReply.get_obj();
    if (obj.empty()) throw std::runtime_error("expected reply to have result, error and id properties");
    return obj;
}
