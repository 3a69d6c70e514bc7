#include "net/torcontrol.h"

#include "fake_tor_control.h"
#include "tor_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using nettest::FakeTorControl;
using nettest::FakeTorSession;

namespace {

class TorControlThreadTest : public nettest::TorFixture
{
protected:
    // Polls (the loop runs on the Tor thread) for a few seconds.
    static bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
};

// NULL authentication, then the service, then silence until the node goes.
void ServeOnion(FakeTorSession& s)
{
    if (!s.ReadLine()) return;
    s.Send("250-AUTH METHODS=NULL\r\n250 OK\r\n");
    if (!s.ReadLine()) return;
    s.Send("250 OK\r\n");
    if (!s.ReadLine()) return;
    s.Send("250-ServiceID=abcdefghij234567\r\n250 OK\r\n");
    s.DrainUntilClosed();
}

TEST_F(TorControlThreadTest, RunsTheControllerUntilInterruptedAndStopped)
{
    FakeTorControl fake({ServeOnion});
    SetArgs({"-torcontrol=" + fake.Target()});
    StartTorControl();
    EXPECT_TRUE(WaitFor([&] { return table.Has("add abcdefghij234567.onion:12345 4"); }));
    InterruptTorControl();
    StopTorControl();
    // The controller went with its thread, and took the endpoint with it.
    EXPECT_TRUE(table.Has("remove abcdefghij234567.onion:12345"));
    EXPECT_TRUE(fake.WaitUntilDone());
    EXPECT_EQ(fake.Received(), (std::vector<std::string>{"PROTOCOLINFO 1", "AUTHENTICATE",
                                                         "ADD_ONION NEW:RSA1024 Port=12345,127.0.0.1:12345"}));
    const std::string text = log.Text();
    EXPECT_NE(text.find("torcontrol thread start\n"), std::string::npos);
    EXPECT_NE(text.find("tor: Thread interrupt\n"), std::string::npos);
    EXPECT_NE(text.find("torcontrol thread exit\n"), std::string::npos);
    EXPECT_EQ(text.find("did not end"), std::string::npos);
}

TEST_F(TorControlThreadTest, AnInterruptBeforeTheLoopRunsIsNotLostAndStartCanFollowStop)
{
    SetArgs({"-torcontrol=localhost:9051"});  // the controller stays idle: only the break ends the loop
    for (int round = 0; round < 3; ++round) {
        StartTorControl();
        InterruptTorControl();
        StopTorControl();
    }
    // Stopping alone ends the loop too.
    StartTorControl();
    StopTorControl();
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "torcontrol thread exit\n"), 4u);
    EXPECT_EQ(text.find("did not end"), std::string::npos);
}

TEST_F(TorControlThreadTest, InterruptAndStopWithoutAStartDoNothing)
{
    const size_t mark = log.Mark();
    InterruptTorControl();
    StopTorControl();
    EXPECT_EQ(log.Text().substr(mark), "");
    EXPECT_EQ(defaultTorControlAddress, "127.0.0.1:9051");
}

} // namespace
