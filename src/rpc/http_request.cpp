/*
 * Lets handlers read and answer a request that the library owns. Reads go straight to the
 * library's object through req, until WriteReply fills the output buffer, sends or queues the
 * reply and clears the pointer. The destructor uses the same WriteReply, so a dropped request
 * still gets its one answer.
 */
#include "rpc/http_request.h"

#include "net/lookup.h"
#include "rpc/http_server.h"
#include "util/log.h"

#include <event2/buffer.h>
#include <event2/http.h>

#include <cassert>

namespace {

std::function<CNetEndpoint(const CNetEndpoint&)> peerOverride;

} // namespace

void SetHTTPPeerOverride(std::function<CNetEndpoint(const CNetEndpoint&)> override)
{
    peerOverride = std::move(override);
}

const char* RequestMethodString(HTTPRequest::RequestMethod m)
{
    switch (m) {
    case HTTPRequest::GET: return "GET";
    case HTTPRequest::POST: return "POST";
    case HTTPRequest::HEAD: return "HEAD";
    case HTTPRequest::PUT: return "PUT";
    case HTTPRequest::UNKNOWN: break;
    }
    // Outside the switch, so a value that matches no enumerator gets this text too.
    return "unknown";
}

HTTPRequest::HTTPRequest(evhttp_request* reqIn) : req(reqIn) {}

HTTPRequest::~HTTPRequest()
{
    if (!replySent) {
        LogPrintf("%s: Unhandled request\n", "~HTTPRequest");
        // Unless the loop is answering, this goes through QueueHTTPReply, so the reply queue must
        // outlive the request.
        WriteReply(HTTP_INTERNAL_SERVER_ERROR, "Unhandled request");
    }
}

std::string HTTPRequest::GetURI() const
{
    return evhttp_request_get_uri(req);
}

CNetEndpoint HTTPRequest::GetPeer() const
{
    CNetEndpoint peer;
    // A connection that failed meanwhile leaves the request without one.
    evhttp_connection* con = req ? evhttp_request_get_connection(req) : nullptr;
    if (con) {
        char* address = nullptr;
        ev_uint16_t port = 0;
        evhttp_connection_get_peer(con, &address, &port);
        if (address) peer = ParseNumericEndpoint(address, port);
    }
    // The override also receives the invalid endpoint of a lost connection, and the server's allow
    // list judges whatever it returns.
    return peerOverride ? peerOverride(peer) : peer;
}

HTTPRequest::RequestMethod HTTPRequest::GetRequestMethod() const
{
    switch (evhttp_request_get_command(req)) {
    case EVHTTP_REQ_GET: return GET;
    case EVHTTP_REQ_POST: return POST;
    case EVHTTP_REQ_HEAD: return HEAD;
    case EVHTTP_REQ_PUT: return PUT;
    // DELETE ends here, for one; the server answers UNKNOWN with 405 before looking for a handler.
    default: return UNKNOWN;
    }
}

std::pair<bool, std::string> HTTPRequest::GetHeader(const std::string& hdr) const
{
    const char* val = evhttp_find_header(evhttp_request_get_input_headers(req), hdr.c_str());
    // A header sent with an empty value gives {true, ""}, which a caller can tell from a missing
    // one.
    if (val) return {true, val};
    return {false, ""};
}

std::string HTTPRequest::PeekBody() const
{
    evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (!buf) return "";
    const size_t size = evbuffer_get_length(buf);
    if (size == 0) return "";
    // One contiguous copy; the pull-up makes the buffer a single chunk first.
    const char* data = reinterpret_cast<const char*>(evbuffer_pullup(buf, static_cast<ev_ssize_t>(size)));
    if (!data) return "";
    // Built with the explicit length, so zero bytes inside the body survive.
    return std::string(data, size);
}

size_t HTTPRequest::BodySize() const
{
    evbuffer* buf = evhttp_request_get_input_buffer(req);
    return buf ? evbuffer_get_length(buf) : 0;
}

std::string HTTPRequest::ReadBody()
{
    std::string body = PeekBody();
    evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (buf) evbuffer_drain(buf, evbuffer_get_length(buf));
    return body;
}

void HTTPRequest::WriteHeader(const std::string& hdr, const std::string& value)
{
    // Must precede WriteReply, which sets req to null.
    evhttp_add_header(evhttp_request_get_output_headers(req), hdr.c_str(), value.c_str());
}

void HTTPRequest::WriteReply(int nStatus, const std::string& strReply)
{
    assert(!replySent && req);
    evbuffer* evb = evhttp_request_get_output_buffer(req);
    // The body goes in before the handover, because the loop may send the reply as soon as it is
    // queued.
    evbuffer_add(evb, strReply.data(), strReply.size());
    if (fAnswerOnLoop) {
        evhttp_send_reply(req, nStatus, nullptr, nullptr);
    } else {
        QueueHTTPReply(req, nStatus);
    }
    // The loop may have finished with the request by now, so only this object's own members are
    // touched from here on.
    replySent = true;
    req = nullptr; // the request belongs to the event loop again
}
