// HTTP Basic authentication of JSON-RPC callers: the configured user:password text (or the
// cookie) compared whole, and "-rpcauth" users whose passwords are stored as HMAC-SHA-256 under a
// salt. Comparisons take a time that depends only on the length of the supplied text.
#ifndef ZORVANE_RPC_HTTP_AUTH_H
#define ZORVANE_RPC_HTTP_AUTH_H

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Whether a equals b, looking at every byte of a whatever b holds; b empty matches only a empty.
bool TimingSafeEqual(const std::string& a, const std::string& b);

// One "-rpcauth" value "user:salt$hash" (the hash 64 lower-case hex digits of HMAC-SHA-256 keyed
// with the salt text over the password).
struct RPCAuthEntry {
    std::string user;
    std::string salt;
    std::string hash;
};

// The entries of "-rpcauth" values in order. Every ":" and "$" separates fields; a value that
// does not give exactly three fields is left out without a message.
std::vector<RPCAuthEntry> ParseRPCAuthEntries(const std::vector<std::string>& values);

// Whether the Authorization header value admits the caller: "Basic " (exactly so) and base64 of
// a user:password text that equals userColonPass (never when that is empty) or belongs to one of
// the entries (the user ends at the first ":"; the password may hold more).
bool CheckRPCAuthorization(const std::string& headerValue, const std::string& userColonPass,
                           const std::vector<RPCAuthEntry>& entries);

// The Authorization header last accepted on one connection. A client that keeps its connection
// alive sends the same header with every call; those exact bytes skip the decode and compare. Any
// other header is checked in full, and only an accepted one replaces the remembered bytes: a
// refusal is never remembered, so every wrong attempt pays the full check and its delay.
// Shared by the connection and its request in service; safe on any thread.
class RPCAuthMemo
{
public:
    // Whether headerValue is accepted: true at once when it equals the remembered bytes,
    // otherwise fullCheck(headerValue), remembering headerValue when that accepts it.
    bool Check(const std::string& headerValue, const std::function<bool(const std::string&)>& fullCheck);
    // Whether headerValue is the remembered accepted header, without any other check.
    bool Remembers(const std::string& headerValue);

private:
    std::mutex cs;
    bool fAccepted = false;   // guarded by cs
    std::string acceptedValue; // guarded by cs
};

#endif // ZORVANE_RPC_HTTP_AUTH_H
