// HTTP Basic authentication of JSON-RPC callers: the configured user:password text (or the
// cookie) compared whole, and "-rpcauth" users whose passwords are stored as HMAC-SHA-256 under a
// salt. Comparisons take a time that depends only on the length of the supplied text.
#ifndef ZORVANE_RPC_HTTP_AUTH_H
#define ZORVANE_RPC_HTTP_AUTH_H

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

#endif // ZORVANE_RPC_HTTP_AUTH_H
