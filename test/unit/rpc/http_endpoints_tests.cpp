/*
 * Drives three start-up decisions of the HTTP server from tables of cases, calling the functions
 * directly without starting a server. The first two decisions share HTTPBindEndpoint: one lists
 * the endpoints to bind, the other judges an endpoint that could not be bound against the
 * listeners already open. The third turns configured subnet texts into the allow list and names
 * the text that stopped it. Lists are compared whole, so their order is checked too.
 */
#include "net/lookup.h"
#include "rpc/http_endpoints.h"

#include <gtest/gtest.h>

#include <cerrno>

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
    // A port is split off when it lies in 1 to 65535; with 0 or 65536 the whole text stays the
    // host and the default 18332 applies.
    const std::vector<Case> cases{
        {false, {}, {"::1 18332", "127.0.0.1 18332"}, false},
        {false, {"0.0.0.0"}, {"::1 18332", "127.0.0.1 18332"}, true},
        {true, {}, {":: 18332", "0.0.0.0 18332"}, false},
        {true, {"[::1]:9000", "127.0.0.1", "10.0.0.1:0", "10.0.0.2:65536", ""},
         {"::1 9000", "127.0.0.1 18332", "10.0.0.1:0 18332", "10.0.0.2:65536 18332", " 18332"}, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the case.
        bool ignored = !c.ignored;
        EXPECT_EQ(Texts(HTTPBindEndpoints(c.allowIP, c.binds, 18332, &ignored)), c.endpoints);
        EXPECT_EQ(ignored, c.ignored);
    }
}

TEST(HttpEndpointsTest, OnlyAnAddressAnotherProgramHoldsStopsTheStart)
{
    const HTTPBoundListener dualStack{{"::", 18332}, true};
    const HTTPBoundListener v6Only{{"::", 18332}, false};
    const HTTPBoundListener v4Wildcard{{"0.0.0.0", 18332}, false};
    const HTTPBoundListener loopback{{"::1", 18332}, false};
    struct Case {
        HTTPBindEndpoint failed;
        int error;
        std::vector<HTTPBoundListener> bound;
        HTTPBindFailure expected;
    };
    const std::vector<Case> cases{
        {{"127.0.0.1", 18332}, EADDRINUSE, {loopback}, HTTPBindFailure::HELD},
        {{"::1", 18332}, EADDRINUSE, {}, HTTPBindFailure::HELD},
        {{"0.0.0.0", 18332}, EADDRINUSE, {dualStack}, HTTPBindFailure::COVERED},
        {{"0.0.0.0", 18332}, EADDRINUSE, {v6Only}, HTTPBindFailure::HELD},
        {{"127.0.0.1", 18332}, EADDRINUSE, {v4Wildcard}, HTTPBindFailure::COVERED},
        {{"::1", 18332}, EADDRINUSE, {v4Wildcard}, HTTPBindFailure::HELD},
        {{"::1", 18332}, EADDRINUSE, {v6Only}, HTTPBindFailure::COVERED},
        {{"0.0.0.0", 9000}, EADDRINUSE, {dualStack}, HTTPBindFailure::HELD}, // another port
        {{"localhost", 18332}, EADDRINUSE, {dualStack}, HTTPBindFailure::HELD}, // a name: no family known
        {{"::1", 18332}, EADDRNOTAVAIL, {}, HTTPBindFailure::SKIPPED},       // no IPv6 loopback here
        {{"::1", 18332}, EAFNOSUPPORT, {}, HTTPBindFailure::SKIPPED},        // no IPv6 at all
        {{"192.0.2.1", 18332}, EADDRNOTAVAIL, {loopback}, HTTPBindFailure::SKIPPED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyHTTPBindFailure(c.failed, c.error, c.bound), c.expected)
            << c.failed.host << ":" << c.failed.port << " errno " << c.error;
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

    // The entry after the failing one is invalid as well, so bad must name the first failure and
    // not the last.
    for (const char* value : {"10.0.0.0/33", "nonsense", "", "1.2.3.4/255.0.255.0x"}) {
        EXPECT_FALSE(BuildHTTPAllowList({"10.0.0.0/8", value, "also-bad"}, subnets, bad)) << value;
        EXPECT_EQ(bad, value);
    }
}

} // namespace
