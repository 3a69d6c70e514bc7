/*
 * Holds the steps the REST handlers share: taking the format and hash from the path, refusing
 * requests during warm-up, and writing the reply. One format table drives the parsing, the list
 * shown in errors and the content type. Callers pass in finished bytes or a JSON value.
 */
#include "rpc/rest.h"

#include "rpc/rest_handlers.h"

#include "rpc/server.h"
#include "util/strencodings.h"

#include <iterator>

namespace {

// RESTReply indexes this table by enum value, so the rows must keep the order of
// RESTResponseFormat.
const struct {
    RESTResponseFormat rf;
    const char* name;
    const char* contentType;
} rf_names[] = {
    {RESTResponseFormat::UNDEF, "", ""},
    {RESTResponseFormat::BINARY, "bin", "application/octet-stream"},
    {RESTResponseFormat::HEX, "hex", "text/plain"},
    {RESTResponseFormat::JSON, "json", "application/json"},
};

} // namespace

RESTResponseFormat ParseDataFormat(std::string& param, const std::string& strReq)
{
    const std::string::size_type pos = strReq.rfind('.');
    if (pos == std::string::npos) {
        param = strReq;
        return RESTResponseFormat::UNDEF;
    }
    param = strReq.substr(0, pos);
    // Only the last dot counts: "a.b.hex" gives param "a.b" and HEX, while "a.xyz" matches no row
    // and is handed back whole.
    const std::string suffix = strReq.substr(pos + 1);
    for (const auto& entry : rf_names) {
        if (suffix == entry.name) return entry.rf;
    }
    // An unknown suffix stays part of the parameter.
    param = strReq;
    return RESTResponseFormat::UNDEF;
}

std::string AvailableDataFormatsString()
{
    std::string formats;
    for (const auto& entry : rf_names) {
        if (*entry.name != '\0') formats.append(".").append(entry.name).append(", ");
    }
    // Cuts the ", " after the last name; the test keeps size() - 2 from wrapping on an empty
    // string.
    if (!formats.empty()) formats.resize(formats.size() - 2);
    return formats;
}

bool ParseRESTHash(const std::string& strReq, uint256& hash)
{
    if (!IsHexString(strReq) || strReq.size() != 64) return false;
    hash = uint256S(strReq);
    return true;
}

bool RESTError(HTTPRequest* req, int status, const std::string& message)
{
    req->WriteHeader("Content-Type", "text/plain");
    req->WriteReply(status, message + "\r\n");
    // The constant false lets a handler reply and leave in one return statement.
    return false;
}

bool CheckRESTWarmup(HTTPRequest* req)
{
    std::string statusmessage;
    if (RPCIsInWarmup(&statusmessage)) {
        return RESTError(req, HTTP_SERVICE_UNAVAILABLE, "Service temporarily unavailable: " + statusmessage);
    }
    return true;
}

bool RESTReply(HTTPRequest* req, RESTResponseFormat rf, const std::string& bytes)
{
    req->WriteHeader("Content-Type", rf_names[static_cast<int>(rf)].contentType);
    // Hex doubles the length and adds a newline; JSON text arrives with its newline already in
    // place.
    req->WriteReply(HTTP_OK, rf == RESTResponseFormat::HEX ? HexEncode(bytes.begin(), bytes.end()) + "\n" : bytes);
    return true;
}

bool RESTReplyJSON(HTTPRequest* req, const UniValue& value)
{
    return RESTReply(req, RESTResponseFormat::JSON, value.write() + "\n");
}

bool RESTUnknownFormat(HTTPRequest* req)
{
    return RESTError(req, HTTP_NOT_FOUND, "output format not found (available: " + AvailableDataFormatsString() + ")");
}
