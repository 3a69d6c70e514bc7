/*
 * Decides whether an Authorization header admits an RPC caller. CheckRPCAuthorization decodes the
 * header once, compares the whole text with the configured pair, and only then splits it to try
 * the salted entries in order. RPCAuthMemo stands in front of such a check and keeps the last
 * accepted header under its mutex.
 */
#include "rpc/http_auth.h"

#include "crypto/hmac_sha256.h"
#include "util/strencodings.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

bool TimingSafeEqual(const std::string& a, const std::string& b)
{
    // Handled apart because the loop takes an index modulo b.size(), which must not be zero.
    if (b.empty()) return a.empty();
    // The lengths count too: "abab" against "ab" matches at every wrapped index, but 4 ^ 2 = 6
    // keeps the result false.
    size_t accumulator = a.size() ^ b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        accumulator |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i % b.size()]);
    }
    return accumulator == 0;
}

std::vector<RPCAuthEntry> ParseRPCAuthEntries(const std::vector<std::string>& values)
{
    std::vector<RPCAuthEntry> entries;
    for (const std::string& value : values) {
        std::vector<std::string> fields;
        boost::split(fields, value, boost::is_any_of(":$"));
        if (fields.size() != 3) continue;
        entries.push_back({fields[0], fields[1], fields[2]});
    }
    return entries;
}

namespace {

bool MatchesAuthEntry(const std::string& user, const std::string& password, const RPCAuthEntry& entry)
{
    if (!TimingSafeEqual(entry.user, user)) return false;
    unsigned char out[CHMAC_SHA256::OUTPUT_SIZE];
    CHMAC_SHA256(reinterpret_cast<const unsigned char*>(entry.salt.data()), entry.salt.size())
        .Write(reinterpret_cast<const unsigned char*>(password.data()), password.size())
        .Finalize(out);
    const std::string hashHex = HexEncode(out, out + sizeof(out));
    return TimingSafeEqual(hashHex, entry.hash);
}

} // namespace

bool CheckRPCAuthorization(const std::string& headerValue, const std::string& userColonPass,
                           const std::vector<RPCAuthEntry>& entries)
{
    if (userColonPass.empty()) return false;
    // A header shorter than six characters compares unequal here, so substr(6) below is always in
    // range.
    if (headerValue.compare(0, 6, "Basic ") != 0) return false;
    const std::string supplied = DecodeBase64(boost::algorithm::trim_copy(headerValue.substr(6)));

    if (TimingSafeEqual(supplied, userColonPass)) return true;

    const size_t colon = supplied.find(':');
    // "al:b:c" becomes user "al" and password "b:c"; text without a colon cannot belong to an
    // entry.
    if (colon == std::string::npos) return false;
    const std::string user = supplied.substr(0, colon);
    const std::string password = supplied.substr(colon + 1);
    for (const RPCAuthEntry& entry : entries) {
        if (MatchesAuthEntry(user, password, entry)) return true;
    }
    return false;
}

bool RPCAuthMemo::Remembers(const std::string& headerValue)
{
    std::lock_guard<std::mutex> lock(cs);
    return fAccepted && TimingSafeEqual(headerValue, acceptedValue);
}

bool RPCAuthMemo::Check(const std::string& headerValue, const std::function<bool(const std::string&)>& fullCheck)
{
    if (Remembers(headerValue)) return true;
    // Runs without the mutex, so a slow check does not hold up other threads asking the memo.
    if (!fullCheck(headerValue)) return false;
    std::lock_guard<std::mutex> lock(cs);
    fAccepted = true;
    acceptedValue = headerValue;
    return true;
}
