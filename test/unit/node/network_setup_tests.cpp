/*
 * Runs AppInitNetwork with given options and checks its error messages, the networks and proxies
 * it sets up, and the sockets it binds. Run parses the options and starts the step; the tests then
 * read the results from process-wide state such as the proxy table, the local addresses, g_connman
 * and the listening flags. That state outlives a run, so TearDown resets it, and the tests that
 * loop over cases call it after each case as well. Most runs pass -listen=0 to keep ports closed
 * unless binding is the subject.
 */
#include "node/network_setup.h"

#include "chain/chain_settings.h"
#include "chain/validation_interface.h"
#include "chainparams/chainparams.h"
#include "net/connect.h"
#include "net/connman.h"
#include "net/local_address.h"
#include "net/node_signals.h"
#include "net/proxy.h"
#include "node/init_context.h"
#include "node/node_globals.h"
#include "p2p/peer_logic_signals.h"
#include "p2p/version_message.h"
#include "util/scheduler.h"

#include "net/net_test_util.h"
#include "net/socket_test_util.h"
#include "node/node_test_util.h"
#include "util/log_capture.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Step 6 on options given by the test; everything it set is put back afterwards.
class NetworkSetupTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectParams("regtest"); }

    // Can run twice in a row, as it does after the looping tests, and after a step that was
    // refused halfway; hence the checks for objects that were not made.
    void TearDown() override
    {
        // Taken off the listeners while the object still exists, so that no pointer to a destroyed
        // one stays registered.
        if (peerLogic) UnregisterValidationInterface(peerLogic.get());
        peerLogic.reset();
        if (nxNotifier) UnregisterValidationInterface(nxNotifier.get());
        nxNotifier.reset();
        DisconnectNodeSignals(GetNodeSignals());
        g_connman.reset();
        ResetProxiesForTesting();
        for (int n = 0; n < NET_MAX; n++) SetNetworkLimited(static_cast<Network>(n), false);
        {
            LOCK(cs_mapLocalHost);
            mapLocalHost.clear();
        }
        fListenEnabled = DEFAULT_LISTEN;
        fDiscoverEnabled = DEFAULT_DISCOVER;
        fAllowNameLookup = DEFAULT_NAME_LOOKUP;
        fWantTxRelay = true;
        fChainGuard = true;
        strUserAgent.clear();
        ParseArgs({});
    }

    // Runs the step on the options (with -listen=0 unless listening is the point).
    bool Run(const std::vector<std::string>& options)
    {
        ParseArgs(options);
        context.chainparams = &Params();
        return AppInitNetwork(context);
    }

    static bool Reachable(Network net) { return IsReachableNetwork(net); }

    boost::thread_group threads;
    CScheduler scheduler;
    AppInitContext context{threads, scheduler};
    ShownMessages shown;
};

TEST_F(NetworkSetupTest, RefusedOptionsWithTheirMessages)
{
    // The frame "/QVXO:5.2.2(" and ")/" takes 12 + 2 characters, so 260 more make the 274 of the
    // expected message.
    const std::string longComment(260, 'a');
    const struct {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"-uacomment=a!"}, "User Agent comment (a!) contains unsafe characters."},
        {{"-uacomment=fine", "-uacomment=x/y"}, "User Agent comment (x/y) contains unsafe characters."},
        {{"-uacomment=" + longComment},
         "Total length of network version string (274) exceeds maximum length (256). Reduce the number or size of "
         "uacomments."},
        {{"-onlynet=ipv4", "-onlynet=foo"}, "Unknown network specified in -onlynet: 'foo'"},
        {{"-whitelist=1.2.3.4/99"}, "Invalid netmask specified in -whitelist: '1.2.3.4/99'"},
        {{"-whitelist=example.com"}, "Invalid netmask specified in -whitelist: 'example.com'"},
        // Proxies are parsed without a name lookup.
        {{"-proxy=localhost"}, "Invalid -proxy address: 'localhost'"},
        {{"-onion=localhost:9050"}, "Invalid -onion address: 'localhost:9050'"},
        {{"-listen=1", "-bind=localhost"}, "Cannot resolve -bind address: 'localhost'"},
        {{"-listen=1", "-whitebind=localhost:1"}, "Cannot resolve -whitebind address: 'localhost:1'"},
        {{"-listen=1", "-whitebind=1.2.3.4"}, "Need to specify a port with -whitebind: '1.2.3.4'"},
        {{"-dns=0", "-externalip=example.com"}, "Cannot resolve -externalip address: 'example.com'"},
    };
    for (const auto& c : cases) {
        // The case's options come later and win, so those with -listen=1 do get as far as their
        // addresses.
        std::vector<std::string> options{"-listen=0"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_FALSE(Run(options)) << c.error;
        EXPECT_EQ(shown.Errors(), (std::vector<std::string>{c.error}));
        shown.messages.clear();
        TearDown();
    }
}

TEST_F(NetworkSetupTest, TheUserAgentCarriesTheSafeComments)
{
    ASSERT_TRUE(Run({"-listen=0", "-uacomment=letters? and@", "-uacomment=2.0;x-y_z"}));
    // Comments keep their order and are joined by "; ". The signs used here all pass, while "!"
    // and "/" are refused above.
    EXPECT_EQ(strUserAgent, "/QVXO:5.2.2(letters? and@; 2.0;x-y_z)/");
    EXPECT_TRUE(shown.messages.empty());
}

TEST_F(NetworkSetupTest, OnlynetLimitsEveryOtherNetwork)
{
    // Names are matched without regard to case, and "tor" means the same as "onion". Onion also
    // needs a proxy: the first case limits nothing and still leaves it unreachable.
    const struct {
        std::vector<std::string> options;
        bool ipv4, ipv6, onion;
    } cases[] = {
        {{}, true, true, false},
        {{"-onlynet=ipv4"}, true, false, false},
        {{"-onlynet=IPv6"}, false, true, false},
        {{"-onlynet=onion", "-onion=127.0.0.1"}, false, false, true},
        {{"-onlynet=ipv4", "-onlynet=tor", "-onion=127.0.0.1"}, true, false, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options{"-listen=0"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(Run(options));
        EXPECT_EQ(Reachable(NET_IPV4), c.ipv4) << options.back();
        EXPECT_EQ(Reachable(NET_IPV6), c.ipv6) << options.back();
        EXPECT_EQ(Reachable(NET_ONION), c.onion) << options.back();
        EXPECT_TRUE(Reachable(NET_UNROUTABLE));
        TearDown();
    }
}

TEST_F(NetworkSetupTest, ProxiesServeTheirNetworks)
{
    // The cases give -proxy no port, so 9050 here is the default they expect.
    const CNetEndpoint local(nettest::Addr("127.0.0.1"), 9050);
    const CNetEndpoint other(nettest::Addr("127.0.0.2"), 9999);
    // A general proxy also serves onion unless -onion names another. With -onion=0 its entry for
    // onion stays but the network becomes unreachable, and -onion alone sets neither the IPv4 nor
    // the name proxy.
    const struct {
        std::vector<std::string> options;
        bool fIPv4Proxy;
        bool fNameProxy;
        CNetEndpoint onionProxy;  // unset: none
        bool fOnionReachable;
    } cases[] = {
        {{"-proxy=0"}, false, false, CNetEndpoint(), false},
        {{"-proxy=127.0.0.1"}, true, true, local, true},
        {{"-proxy=127.0.0.1", "-onion=0"}, true, true, local, false},
        {{"-proxy=127.0.0.1", "-onion=127.0.0.2:9999"}, true, true, other, true},
        {{"-onion=127.0.0.2:9999"}, false, false, other, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options{"-listen=0"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(Run(options));
        CProxySetting proxy;
        ASSERT_EQ(GetNetworkProxy(NET_IPV4, proxy), c.fIPv4Proxy) << options.back();
        if (c.fIPv4Proxy) {
            EXPECT_EQ(proxy.proxy, local);
            EXPECT_TRUE(proxy.fRandomizeCredentials);
            ASSERT_TRUE(GetNetworkProxy(NET_IPV6, proxy));
            EXPECT_EQ(proxy.proxy, local);
        }
        EXPECT_EQ(HasNameLookupProxy(), c.fNameProxy) << options.back();
        // An endpoint left unset is not valid, which here means that no proxy is expected and
        // skips the comparison below.
        ASSERT_EQ(GetNetworkProxy(NET_ONION, proxy), c.onionProxy.IsValid()) << options.back();
        if (c.onionProxy.IsValid()) {
            EXPECT_EQ(proxy.proxy, c.onionProxy);
        }
        EXPECT_EQ(Reachable(NET_ONION), c.fOnionReachable) << options.back();
        TearDown();
    }
}

TEST_F(NetworkSetupTest, TheOtherSettingsOfTheStep)
{
    ASSERT_TRUE(Run({"-listen=0", "-discover=0", "-dns=0", "-blocksonly", "-chainguard=0", "-maxuploadtarget=2000"}));
    EXPECT_FALSE(fListenEnabled);
    EXPECT_FALSE(fDiscoverEnabled);
    EXPECT_FALSE(fAllowNameLookup);
    EXPECT_FALSE(fWantTxRelay);
    EXPECT_FALSE(fChainGuard);
    ASSERT_TRUE(g_connman);
    // Megabytes become bytes by a shift of 20: 2000 gives 2,097,152,000, which still fits 32
    // unsigned bits; 4096 would not.
    EXPECT_EQ(g_connman->UploadTarget(), 2000u << 20);
    // The peer logic is there, its listener registered; no masternode layer, no listener of its.
    EXPECT_TRUE(peerLogic);
    EXPECT_FALSE(nxNotifier);
}

TEST_F(NetworkSetupTest, ListeningOnTheAnyAddressesOfTheListenPort)
{
    // A port found closed just now, since a fixed one might be held by another program. No -listen
    // is passed, so the default has to turn listening on.
    const uint16_t port = nettest::ClosedLoopbackEndpoint().GetPort();
    LogCapture log;
    ASSERT_TRUE(Run({"-port=" + std::to_string(port)}));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Bound to 0.0.0.0:" + std::to_string(port) + "\n"), std::string::npos) << text;
    EXPECT_TRUE(shown.messages.empty());
}

TEST_F(NetworkSetupTest, APortThatIsTakenEndsTheStep)
{
    // Holds the port until the test ends, so the bind below must fail.
    nettest::LoopbackListener busy;
    EXPECT_FALSE(Run({"-bind=127.0.0.1:" + std::to_string(busy.port)}));
    const std::vector<std::string> errors = shown.Errors();
    // First the bind that failed, then the verdict that no address at all could be bound. rfind
    // from 0 tests for a prefix, which leaves open what follows the endpoint.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("Unable to bind to 127.0.0.1:" + std::to_string(busy.port), 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "Failed to listen on any port. Use -listen=0 if you want this.");
}

TEST_F(NetworkSetupTest, ExternalAddressesAreManualLocalAddresses)
{
    ASSERT_TRUE(Run({"-listen=0", "-externalip=8.8.8.8", "-externalip=[2001:4860::8888]:1234"}));
    EXPECT_EQ(GetLocalAddressScore(CNetEndpoint(nettest::Addr("8.8.8.8"), 0)), LOCAL_MANUAL);
    // Looked up with port 0 though 1234 was given: the score belongs to the address alone.
    EXPECT_EQ(GetLocalAddressScore(CNetEndpoint(nettest::Addr("2001:4860::8888"), 0)), LOCAL_MANUAL);
}

} // namespace
