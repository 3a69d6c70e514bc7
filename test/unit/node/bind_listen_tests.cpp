/*
 * Checks when BindListenAddress tries an address and when it shows a failure to the user. The
 * tests call it on a fresh CConnman with different flags and read what the ShownMessages member
 * collected. The network limit is global state, so TearDown lifts it for the tests that follow.
 */
#include "node/bind_listen.h"

#include "net/connman.h"
#include "net/local_address.h"
#include "net/netaddress.h"

#include "net/net_test_util.h"
#include "net/socket_test_util.h"
#include "node/node_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class BindListenTest : public ::testing::Test
{
protected:
    void TearDown() override { SetNetworkLimited(NET_IPV4, false); }

    std::unique_ptr<CConnman> connman = std::make_unique<CConnman>();
    ShownMessages shown;
};

TEST_F(BindListenTest, ALimitedNetworkIsBoundOnlyWhenNamed)
{
    // A public address of this network is no address of this machine: trying to bind it fails.
    const CNetEndpoint endpoint(nettest::Addr("8.8.8.8"), nettest::ClosedLoopbackEndpoint().GetPort());
    SetNetworkLimited(NET_IPV4, true);
    // Without BIND_EXPLICIT the limit ends the call before a bind is tried, so even
    // BIND_REPORT_ERROR yields no message.
    EXPECT_FALSE(BindListenAddress(*connman, endpoint, BIND_REPORT_ERROR));
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_FALSE(BindListenAddress(*connman, endpoint, BIND_EXPLICIT | BIND_REPORT_ERROR));
    EXPECT_EQ(shown.Errors().size(), 1u);
}

TEST_F(BindListenTest, AFailureIsShownOnlyWhenAsked)
{
    nettest::LoopbackListener busy;
    EXPECT_FALSE(BindListenAddress(*connman, busy.Endpoint(), BIND_EXPLICIT));
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_FALSE(BindListenAddress(*connman, busy.Endpoint(), BIND_EXPLICIT | BIND_REPORT_ERROR | BIND_WHITELIST));
    ASSERT_EQ(shown.Errors().size(), 1u);
    // rfind from position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(shown.Errors()[0].rfind("Unable to bind to " + busy.Endpoint().ToString(), 0), 0u) << shown.Errors()[0];
    EXPECT_TRUE(BindListenAddress(*connman, nettest::ClosedLoopbackEndpoint(), BF_NONE));
}

} // namespace
