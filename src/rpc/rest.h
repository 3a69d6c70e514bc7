// The REST interface: read-only queries of the chain and the pool under "/rest/" on the HTTP
// server, without credentials (only the server's allow list applies). The last path element's
// extension picks the answer's form: ".bin" (network serialization), ".hex" (the same bytes as
// hex and "\n") or ".json" (compact JSON and "\n"). Every request gets exactly one reply: 503
// during the RPC warm-up, 400, 404 or 500 with a text/plain reason and "\r\n" on a fault, and
// 500 with the error's text when building an answer fails.
#ifndef ZORVANE_RPC_REST_H
#define ZORVANE_RPC_REST_H

#include "rpc/http_request.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <string>

// The most headers of one headers request and the most outpoints of one getutxos request.
inline constexpr int REST_MAX_HEADERS = 2000;
inline constexpr size_t REST_MAX_OUTPOINTS = 15;

enum class RESTResponseFormat {
    UNDEF,
    BINARY,
    HEX,
    JSON,
};

// Splits the text after a path prefix at its last ".": the text before it and the format the
// suffix names ("bin", "hex", "json", case-sensitive). Without a "." or with an unknown suffix the
// whole text is the parameter and the format UNDEF; an empty suffix is UNDEF with the dot cut off.
RESTResponseFormat ParseDataFormat(std::string& param, const std::string& strReq);

// ".bin, .hex, .json".
std::string AvailableDataFormatsString();

// True with hash for exactly 64 hex digits (most significant first); false, hash untouched,
// otherwise.
bool ParseRESTHash(const std::string& strReq, uint256& hash);

// Answers status with "Content-Type: text/plain" and message + "\r\n". Returns false.
bool RESTError(HTTPRequest* req, int status, const std::string& message);

// During the RPC warm-up answers 503 "Service temporarily unavailable: <status>" and returns
// false; otherwise true.
bool CheckRESTWarmup(HTTPRequest* req);

// Registers the eight path prefixes with the HTTP server (prefix match, in the order that lets
// "/rest/block/notxdetails/" win over "/rest/block/"). Between InitHTTPServer and
// StartHTTPServer, on the start-up thread. Always true.
bool StartREST();
// Nothing to interrupt: the handlers keep no state and run to their end.
void InterruptREST();
// Removes the prefixes again; harmless when StartREST never ran. While the server does not route.
void StopREST();

#endif // ZORVANE_RPC_REST_H
