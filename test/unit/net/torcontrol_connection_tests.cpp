/*
 * Drives a control connection against a scripted fake Tor and checks how bytes become replies and
 * how replies find their commands. Each test writes the fake's script, connects, and runs the
 * event loop until a counter, a collected reply or a log line shows that the step is done.
 * Handlers run from that loop, so nothing arrives between two RunLoopUntil calls. The fixture
 * holds the counters and replies that the handlers fill, and they outlive the connections, which
 * are locals of the test bodies.
 */
#include "net/torcontrol_connection.h"

#include "fake_tor_control.h"
#include "tor_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using nettest::FakeTorControl;
using nettest::FakeTorSession;
using nettest::RunLoopUntil;

namespace {

class TorConnectionTest : public nettest::TorFixture
{
protected:
    // Must run before the lines it is meant to reveal are logged. SetArgs replaces the whole
    // command line, so options set earlier are lost.
    void EnableTorDebugLog()
    {
        SetArgs({"-debug=tor"});
        // The category set of a thread is read again once the switch was off.
        fDebug = false;
        LogCategoryEnabled("tor");
        fDebug = true;
    }
    // fDebug is global and would stay on for later tests if it were not cleared here.
    void TearDown() override
    {
        fDebug = false;
        nettest::TorFixture::TearDown();
    }

    // Connects and waits for the connection to come up.
    void ConnectTo(TorControlConnection& conn, const FakeTorControl& fake)
    {
        // A true result means that the attempt has begun; whether it succeeds is known once the
        // loop has run one of the two handlers.
        ASSERT_TRUE(conn.Connect(
            fake.Target(), [this](TorControlConnection&) { ++connected; },
            [this](TorControlConnection&) { ++disconnected; }));
        // Waits for a count above zero, so a test that connects twice has to reset the counter in
        // between.
        RunLoopUntil(base, [this] { return connected > 0; });
    }
    TorControlConnection::ReplyHandler Collect()
    {
        // Keeps a copy of the reply, so tests can look at it after the handler has returned or the
        // connection is gone.
        return [this](TorControlConnection&, const TorControlReply& reply) { replies.push_back(reply); };
    }

    int connected = 0;
    int disconnected = 0;
    std::vector<TorControlReply> replies;
};

// Long enough, as a rule, for the loop to read what was sent so far, so that the next piece comes
// in a separate read.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

TEST_F(TorConnectionTest, AssemblesRepliesFromLinesThatArriveInPieces)
{
    EnableTorDebugLog();
    FakeTorControl fake({[](FakeTorSession& s) {
        if (!s.ReadLine()) return;
        s.Send("650 STATUS_GENERAL NOTICE\r\n");  // asynchronous: not an answer
        s.Send("25\r\n");                         // too short: dropped
        // The first line comes in three pieces, cut inside a word and again between \r and \n, so
        // the unfinished rest has to be kept across reads and the \r must not end up in the text.
        // Both "250-" and "250+" continue a reply; "250 " ends it.
        s.Send("250-AUTH METHODS=COOKIE,SAF");
        Pause();
        s.Send("ECOOKIE,HASHEDPASSWORD\r");
        Pause();
        s.Send("\n250+VERSION Tor=\"0.4.8.9\"\n");  // a bare line feed ends a line too
        Pause();
        s.Send("250 OK\r\n");
        if (!s.ReadLine()) return;
        s.Send("552 Unrecognized\r\n250 OK\r\n");  // the second reply has no command waiting
        s.DrainUntilClosed();
    }});
    // Declared outside the block because the handler refers to it and it is examined after the
    // connection is gone.
    std::vector<TorControlReply> async;
    {
        TorControlConnection conn(base);
        conn.asyncHandler.connect([&](TorControlConnection&, const TorControlReply& r) { async.push_back(r); });
        ConnectTo(conn, fake);
        ASSERT_TRUE(conn.Command("PROTOCOLINFO 1", Collect()));
        RunLoopUntil(base, [this] { return replies.size() == 1; });
        ASSERT_TRUE(conn.Command("GETINFO x", Collect()));
        // The surplus reply runs no handler, so its log line is the one sign that it was
        // processed.
        RunLoopUntil(base, [this] { return log.Contains("tor: Received unexpected sync reply 250\n"); });
    }
    nettest::FlushLoop(base);  // the socket is closed by the loop
    ASSERT_TRUE(fake.WaitUntilDone());

    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].nCode, 250);
    EXPECT_EQ(replies[0].vLines, (std::vector<std::string>{"AUTH METHODS=COOKIE,SAFECOOKIE,HASHEDPASSWORD",
                                                           "VERSION Tor=\"0.4.8.9\"", "OK"}));
    EXPECT_EQ(replies[1].nCode, 552);
    EXPECT_EQ(replies[1].vLines, (std::vector<std::string>{"Unrecognized"}));
    ASSERT_EQ(async.size(), 1u);
    EXPECT_EQ(async[0].nCode, 650);
    EXPECT_EQ(async[0].vLines, (std::vector<std::string>{"STATUS_GENERAL NOTICE"}));
    EXPECT_EQ(fake.Received(), (std::vector<std::string>{"PROTOCOLINFO 1", "GETINFO x"}));
    // Destroying the connection ourselves does not count as a disconnection.
    EXPECT_EQ(disconnected, 0);
}

TEST_F(TorConnectionTest, AnUnfinishedLineOverTheLimitClosesForGood)
{
    const size_t limit = TorControlConnection::MAX_LINE_LENGTH;
    FakeTorControl fake({[limit](FakeTorSession& s) {
        // "250 " takes 4 characters, so limit - 4 letters make a line of exactly the limit, and
        // limit - 3 letters below make one of limit + 1. The second line is sent without an end,
        // so the connection has to act on the unfinished text.
        if (!s.ReadLine()) return;
        // Exactly at the limit the line may still end.
        s.Send("250 " + std::string(limit - 4, 'a'));
        Pause();
        s.Send("\r\n");
        if (!s.ReadLine()) return;
        s.Send("250 " + std::string(limit - 3, 'b'));
        s.DrainUntilClosed();
    }});
    TorControlConnection conn(base);
    ConnectTo(conn, fake);
    ASSERT_TRUE(conn.Command("A", Collect()));
    RunLoopUntil(base, [this] { return replies.size() == 1; });
    ASSERT_EQ(replies[0].vLines.size(), 1u);
    // The code and the separator after it are not part of the stored line.
    EXPECT_EQ(replies[0].vLines[0].size(), limit - 4);

    ASSERT_TRUE(conn.Command("B", Collect()));
    RunLoopUntil(base, [this] { return log.Contains("tor: Disconnecting because MAX_LINE_LENGTH exceeded\n"); });
    // Closed by us: the fake sees the end, no handler runs, nothing more can be sent.
    EXPECT_TRUE(fake.WaitUntilDone());
    EXPECT_EQ(disconnected, 0);
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_FALSE(conn.Command("C", Collect()));
}

TEST_F(TorConnectionTest, CommandsOfALostConnectionDoNotTakeTheNextOnesReplies)
{
    // One script for each connection, in order: the first reads FIRST and hangs up, the second
    // answers SECOND.
    FakeTorControl fake({[](FakeTorSession& s) { s.ReadLine(); },  // closes without an answer
                         [](FakeTorSession& s) {
                             if (!s.ReadLine()) return;
                             s.Send("250 second\r\n");
                             s.DrainUntilClosed();
                         }});
    TorControlConnection conn(base);
    std::vector<std::string> answered;
    ConnectTo(conn, fake);
    ASSERT_TRUE(conn.Command("FIRST", [&](TorControlConnection&, const TorControlReply&) {
        answered.push_back("FIRST");
    }));
    RunLoopUntil(base, [this] { return disconnected == 1; });

    // Without the reset ConnectTo would return at once on the old count, before the second
    // connection is up.
    connected = 0;
    ConnectTo(conn, fake);
    ASSERT_TRUE(conn.Command("SECOND", [&](TorControlConnection&, const TorControlReply& r) {
        answered.push_back("SECOND " + r.vLines.at(0));
    }));
    RunLoopUntil(base, [&] { return !answered.empty(); });
    // Replies go to waiting commands in order. Had FIRST stayed in the queue after the loss, it
    // would have taken "250 second" and the list would hold "FIRST" instead.
    EXPECT_EQ(answered, (std::vector<std::string>{"SECOND second"}));
}

TEST_F(TorConnectionTest, RefusesTargetsThatAreNotNumericAndCommandsWithoutAConnection)
{
    TorControlConnection conn(base);
    EXPECT_FALSE(conn.Command("PROTOCOLINFO 1", Collect()));
    for (const std::string target : {"localhost:9051", "tor.example:9051", "127.0.0.1:port", ""}) {
        SCOPED_TRACE(target);
        // The failure is told by the return value alone, so empty handlers will do and the loop
        // need not run.
        EXPECT_FALSE(conn.Connect(target, {}, {}));
        EXPECT_TRUE(log.Contains("tor: Error parsing socket address " + target + "\n"));
        EXPECT_FALSE(conn.Command("PROTOCOLINFO 1", Collect()));
    }
}

TEST_F(TorConnectionTest, ARefusedConnectionEndsWithTheDisconnectedHandler)
{
    EnableTorDebugLog();
    FakeTorControl fake({}, false);  // bound, not listening: refused
    TorControlConnection conn(base);
    // Connect succeeds even though nobody listens: the refusal comes later, through the loop, and
    // ends in the same handler as the loss of a working connection.
    ASSERT_TRUE(conn.Connect(
        fake.Target(), [this](TorControlConnection&) { ++connected; },
        [this](TorControlConnection&) { ++disconnected; }));
    RunLoopUntil(base, [this] { return disconnected == 1; });
    EXPECT_EQ(connected, 0);
    EXPECT_TRUE(log.Contains("tor: Error connecting to Tor control socket\n"));
    EXPECT_FALSE(conn.Command("PROTOCOLINFO 1", Collect()));
}

} // namespace
