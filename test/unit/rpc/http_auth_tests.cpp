#include "rpc/http_auth.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HttpAuthTest, TimingSafeEqualComparesWholeTexts)
{
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const std::vector<Case> cases{
        {"", "", true},
        {"abc", "abc", true},
        {"", "abc", false},
        {"abc", "", false},
        {"abc", "abd", false},
        {"ab", "abc", false},
        {"abcabc", "abc", false}, // a repeats b: the lengths still differ
        {"abc", "abcabc", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(TimingSafeEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(HttpAuthTest, RpcauthValuesSplitIntoThreeFields)
{
    const std::vector<RPCAuthEntry> entries = ParseRPCAuthEntries(
        {"bob:salt$hash", "carol:salt:hash", "dave$salt$hash", "eve::", "nofields", "a:b:c:d", "f:s$a$lt$hash", ""});
    ASSERT_EQ(entries.size(), 4u);
    const std::vector<std::vector<std::string>> expected{
        {"bob", "salt", "hash"}, {"carol", "salt", "hash"}, {"dave", "salt", "hash"}, {"eve", "", ""}};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].user, expected[i][0]);
        EXPECT_EQ(entries[i].salt, expected[i][1]);
        EXPECT_EQ(entries[i].hash, expected[i][2]);
    }
}

TEST(HttpAuthTest, AdmitsTheConfiguredLoginOrAnRpcauthUser)
{
    // "p:w:d" and "secret" under their salts, HMAC-SHA-256 computed independently.
    const std::vector<RPCAuthEntry> entries = ParseRPCAuthEntries(
        {"bob:9d5dbd36a0f25e9b8de8e1b4f7e3c0d1$1fefd08a6572a45a3a59e2c4425d990953f1951b9f8671fa1684261293165c71",
         "carol:salt$98E5340F0F4F96D2B80C2A90DA0D03CF46C35E9492918CC7AF73D9A39EFA5981",
         "carol:salt$98e5340f0f4f96d2b80c2a90da0d03cf46c35e9492918cc7af73d9a39efa5981"});
    auto basic = [](const std::string& userPass) { return "Basic " + EncodeBase64(userPass); };
    struct Case {
        std::string header;
        std::string configured;
        bool admitted;
    };
    const std::vector<Case> cases{
        {basic("alice:pa:ss"), "alice:pa:ss", true},
        {" \t" + basic("alice:pa:ss"), "alice:pa:ss", false},     // nothing before the scheme
        {"Basic \t" + EncodeBase64("alice:pa:ss") + "\r\n ", "alice:pa:ss", true},
        {"basic " + EncodeBase64("alice:pa:ss"), "alice:pa:ss", false},
        {"Basic", "alice:pa:ss", false},
        {basic("alice:pa:ss"), "", false},                         // nothing configured: nobody
        {basic("bob:p:w:d"), "alice:pa:ss", true},                 // the user ends at the first ":"
        {basic("bob:p:w:d"), "", false},
        {basic("bob:p:w"), "alice:pa:ss", false},
        {basic("bobby:p:w:d"), "alice:pa:ss", false},
        {basic("carol:secret"), "alice:pa:ss", true},              // the lower-case entry; never the upper
        {basic("carolsecret"), "alice:pa:ss", false},
        {basic(":"), ":", true},
        {"Basic !!!", "alice:pa:ss", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckRPCAuthorization(c.header, c.configured, entries), c.admitted) << c.header;
    }
    EXPECT_FALSE(CheckRPCAuthorization(basic("carol:secret"), "x:y", {entries[1]}));
}

} // namespace

// The memo runs the full check only for bytes it has not accepted before, and never remembers a
// refusal: a wrong header is checked (and refused) every time, and does not displace the accepted one.
TEST(HttpAuthTest, ConnectionMemoSkipsOnlyTheAcceptedBytes)
{
    const std::string good = "Basic " + EncodeBase64("user:pass");
    const std::string otherGood = "Basic " + EncodeBase64("other:pass");
    int nFullChecks = 0;
    const auto fullCheck = [&](const std::string& value) {
        ++nFullChecks;
        return value == good || value == otherGood;
    };
    struct Step {
        std::string header;
        bool accepted;
        int fullChecksAfter;
    };
    const std::vector<Step> steps{
        {good, true, 1},
        {good, true, 1},           // same bytes: no decode, no compare
        {good + " ", false, 2},    // any other bytes are checked in full (the full check decides)
        {"Basic wrong", false, 3},
        {"Basic wrong", false, 4}, // a refusal is never remembered
        {good, true, 4},           // nor does it displace the accepted header
        {"", false, 5},
        {otherGood, true, 6},      // a different accepted header replaces the remembered one
        {otherGood, true, 6},
        {good, true, 7},
    };
    RPCAuthMemo memo;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(memo.Check(steps[i].header, fullCheck), steps[i].accepted) << "step " << i;
        EXPECT_EQ(nFullChecks, steps[i].fullChecksAfter) << "step " << i;
    }
}
