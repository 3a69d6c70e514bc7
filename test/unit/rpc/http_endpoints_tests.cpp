/*
 * Checks two steps of HTTP server setup that need no running server: turning bind strings into
 * host and port pairs, and turning subnet strings into an allow list. Endpoints and subnets are
 * flattened to text first, so that one comparison covers content, order and length.
 */
#include "net/lookup.h"
#include "rpc/http_endpoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const std::vector<HTTPBindEndpoint>& endpoints)
{
    std::vector<std::string> texts;
    for (const HTTPBindEndpoint& e : endpoints) texts.push_back(e.host + " " + std::to_string(e.port));
    return texts;
}

TEST(HttpEndpointsTest, ListensOnLoopbackUnlessClientsAreAllowedFromElsewhere)
{
    struct Case {
        bool allowIP;
        std::vector<std::string> binds;
        std::vector<std::string> endpoints;
        bool ignored;
    };
    const std::vector<Case> cases{
        {false, {}, {"::1 18332", "127.0.0.1 18332"}, false},
        {false, {"0.0.0.0"}, {"::1 18332", "127.0.0.1 18332"}, true},
        {true, {}, {":: 18332", "0.0.0.0 18332"}, false},
        {true, {"[::1]:9000", "127.0.0.1", "10.0.0.1:0", "10.0.0.2:65536", ""},
         {"::1 9000", "127.0.0.1 18332", "10.0.0.1:0 18332", "10.0.0.2:65536 18332", " 18332"}, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails.
        bool ignored = !c.ignored;
        EXPECT_EQ(Texts(HTTPBindEndpoints(c.allowIP, c.binds, 18332, &ignored)), c.endpoints);
        EXPECT_EQ(ignored, c.ignored);
    }
}

TEST(HttpEndpointsTest, AllowListStartsWithLoopback)
{
    std::vector<CNetSubnet> subnets;
    std::string bad;
    ASSERT_TRUE(BuildHTTPAllowList({"10.0.0.0/8", "192.168.1.1", "1.2.3.0/255.255.255.0", "fd00::/8"}, subnets, bad));
    std::vector<std::string> texts;
    for (const CNetSubnet& s : subnets) texts.push_back(s.ToString());
    EXPECT_EQ(texts, (std::vector<std::string>{"127.0.0.0/8", "::1/128", "10.0.0.0/8", "192.168.1.1/32", "1.2.3.0/24",
                                               "fd00::/8"}));
    CNetAddress address;
    ASSERT_TRUE(LookupAddress("127.0.0.2", address, false));
    EXPECT_TRUE(subnets[0].Match(address));

    // Each value stands between a good entry and another bad one, so the reported text must be
    // that of the first failure.
    for (const char* value : {"10.0.0.0/33", "nonsense", "", "1.2.3.4/255.0.255.0x"}) {
        EXPECT_FALSE(BuildHTTPAllowList({"10.0.0.0/8", value, "also-bad"}, subnets, bad)) << value;
        EXPECT_EQ(bad, value);
    }
}

} // namespace
