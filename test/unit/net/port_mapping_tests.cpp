/*
 * Drives the port mapping thread against a scripted gateway and checks the order of its calls, its
 * log lines and the local address it registers. Most tests go through RunOnce, which calls
 * ThreadMapPort on the test's own thread with the stop flag already raised, so it returns after
 * one pass. The last test starts a real thread through SetPortMapping and a gateway factory, and
 * waits for calls to arrive. Both ways append to the fixture's one call list, which is read and
 * written under FakeGateway::mutex.
 */
#include "net/local_address.h"
#include "net/port_mapping.h"
#include "util/client_version.h"
#include "util/sync.h"

#include "network_data_dir.h"
#include "node_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A gateway that answers as scripted and records every call.
class FakeGateway : public CPortMappingGateway
{
public:
    struct Script {
        int findResult = GATEWAY_CONNECTED;
        int externalResult = 0;
        std::string externalAddress = "8.8.4.4";
        int addResult = 0;
    };
    FakeGateway(const Script& scriptIn, std::vector<std::string>& callsIn) : script(scriptIn), calls(callsIn) {}

    int FindGateway(std::string& lanAddress) override
    {
        Record("find");
        lanAddress = "192.168.0.7";
        return script.findResult;
    }
    int GetExternalIPAddress(std::string& externalAddress) override
    {
        Record("external");
        externalAddress = script.externalAddress;
        return script.externalResult;
    }
    int AddPortMapping(const std::string& port, const std::string& lanAddress, const std::string& description) override
    {
        Record("add " + port + " " + lanAddress + " " + description);
        return script.addResult;
    }
    int DeletePortMapping(const std::string& port) override
    {
        Record("delete " + port);
        return 0;
    }
    std::string ErrorText(int code) const override { return "error text " + std::to_string(code); }

    // Static, so successive gateways share one lock for the one list, and the fixture can take it
    // without having a gateway at hand.
    static std::mutex mutex; // the calls are recorded from the mapping thread too

private:
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    Script script;
    // Belongs to the fixture and must outlive the gateway. This is how the calls of a gateway that
    // is already gone can still be compared.
    std::vector<std::string>& calls;
};
std::mutex FakeGateway::mutex;

class PortMappingTest : public nodetest::RegtestTest
{
protected:
    void SetUp() override
    {
        RegtestTest::SetUp();
        ParseTestArgs({"-port=4567"});
        fDiscoverEnabled = true;
    }
    void TearDown() override
    {
        // Comes first: a thread still running would go on using the factory and the call list that
        // are taken away after it.
        SetPortMapping(false);
        SetPortMappingGatewayFactory(nullptr);
        {
            // The table outlives the fixture, so an address left here would break a later test
            // that expects it empty. The block releases the lock before the base class tears down.
            LOCK(cs_mapLocalHost);
            mapLocalHost.clear();
        }
        fDiscoverEnabled = true;
        ParseTestArgs({});
        RegtestTest::TearDown();
    }
    // Runs the thread body with the stop flag raised: one mapping, then its removal.
    std::string RunOnce(const FakeGateway::Script& script)
    {
        FakeGateway gateway(script, calls);
        CThreadStopFlag stop;
        stop.Raise();
        LogCapture capture;
        ThreadMapPort(gateway, stop);
        return capture.Finish();
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(FakeGateway::mutex);
        return calls;
    }

    std::vector<std::string> calls;
};

TEST_F(PortMappingTest, NoGatewayEndsTheThread)
{
    for (int result : {0, 2, 3}) {
        // The list grows across runs, so without this the second round would compare two "find"
        // entries with one.
        calls.clear();
        FakeGateway::Script script;
        script.findResult = result;
        const std::string log = RunOnce(script);
        EXPECT_EQ(Calls(), std::vector<std::string>{"find"}) << result;
        EXPECT_NE(log.find("No valid UPnP IGDs found\n"), std::string::npos);
    }
}

TEST_F(PortMappingTest, MapsThePortAddsTheExternalAddressAndRemovesTheMapping)
{
    const std::string log = RunOnce(FakeGateway::Script());
    // The port comes from the -port=4567 argument in SetUp and the LAN address from FindGateway.
    // The version is computed, so the expectation follows a version bump.
    const std::vector<std::string> expected{"find", "external", "add 4567 192.168.0.7 Zorvane " + FormatBuildVersion(),
                                            "delete 4567"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_NE(log.find("UPnP: ExternalIPAddress = 8.8.4.4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("UPnP Port Mapping successful.\n"), std::string::npos);
    EXPECT_NE(log.find("UPNP_DeletePortMapping() returned: 0\n"), std::string::npos);
    EXPECT_EQ(GetLocalAddressScore(CNetEndpoint(nettest::Addr("8.8.4.4"), 4567)), LOCAL_UPNP);
}

TEST_F(PortMappingTest, FailuresAreLoggedAndTheExternalAddressNeedsDiscovery)
{
    FakeGateway::Script script;
    // Both errors are expected in one log: a failed address query does not keep the thread from
    // trying the mapping.
    script.externalResult = 501;
    script.addResult = 718;
    std::string log = RunOnce(script);
    EXPECT_NE(log.find("UPnP: GetExternalIPAddress() returned 501\n"), std::string::npos) << log;
    EXPECT_NE(log.find("AddPortMapping(4567, 4567, 192.168.0.7) failed with code 718 (error text 718)\n"),
              std::string::npos)
        << log;

    script = FakeGateway::Script();
    // The call itself succeeds with code 0 here, yet an empty address is logged as a failure, with
    // a message that differs from the one for an error code.
    script.externalAddress = "";
    log = RunOnce(script);
    EXPECT_NE(log.find("UPnP: GetExternalIPAddress failed.\n"), std::string::npos) << log;

    script.externalAddress = "not an address";
    log = RunOnce(script);
    EXPECT_EQ(log.find("ExternalIPAddress ="), std::string::npos) << log;

    // Drops the "external" entries of the three earlier runs, which would otherwise fail the loop
    // below.
    calls.clear();
    fDiscoverEnabled = false;
    RunOnce(FakeGateway::Script());
    for (const std::string& call : Calls()) EXPECT_NE(call, "external");
    LOCK(cs_mapLocalHost);
    // Nothing cleared the table since the start, so this also shows that the error code, the empty
    // address and the unparsable one registered nothing.
    EXPECT_TRUE(mapLocalHost.empty());
}

TEST_F(PortMappingTest, TheThreadRenewsUntilItIsStopped)
{
    SetPortMappingGatewayFactory([this]() { return std::make_unique<FakeGateway>(FakeGateway::Script(), calls); });
    SetPortMapping(true);
    // Three calls make a full mapping: find, external, add. The wait gives up after 500 rounds of
    // 10 ms, about five seconds.
    for (int i = 0; i < 500 && Calls().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Restarting stops the running thread first, which removes its mapping.
    SetPortMapping(true);
    // Seven is the first three calls, the delete of the stopped thread, and three more from the
    // new one.
    for (int i = 0; i < 500 && Calls().size() < 7; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetPortMapping(false);
    const std::vector<std::string> all = Calls();
    // Two full rounds of find, external, add and delete. It has to be an ASSERT, because the
    // indexes below reach up to 7.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[3], "delete 4567");
    EXPECT_EQ(all[4], "find");
    EXPECT_EQ(all[7], "delete 4567");
    SetPortMapping(false); // nothing runs: nothing happens
    EXPECT_EQ(Calls().size(), 8u);
}

} // namespace
