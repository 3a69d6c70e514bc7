/*
 * Drives ThreadSendAlert, which signs an alert with the key from -alertkey, prints it and, under
 * -sendalert, sends it to the connected peers after a delay. The outcome is read from three
 * places: the log, the list of waits and the messages that reached each peer. Run swaps the
 * thread's wait for a callback, so no real time passes and a test can connect peers or request a
 * shutdown between two polls. The last test keeps the real wait and interrupts it.
 */
#include "p2p/alert_sender.h"

#include "crypto/hash.h"
#include "net/connman.h"
#include "p2p/alert.h"
#include "util/shutdown.h"
#include "util/strencodings.h"

#include "alert_test_util.h"
#include "peer_intake_test_util.h"
#include "send_cycle_test_util.h"
#include "util/log_capture.h"
#include "wired_peer.h"

#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using p2ptest::WiredPeer;

class AlertSenderTest : public testing::Test
{
protected:
    void TearDown() override
    {
        {
            // The list holds raw pointers to nodes that belong to peers, so it is emptied before
            // they are destroyed.
            LOCK(connman.cs_vNodes);
            connman.vNodes.clear();
        }
        peers.clear();
        fRequestShutdown = false;
        p2ptest::SetCommandLine({});
    }

    // A peer past its handshake, in the connection manager's list.
    WiredPeer& ConnectedPeer(const std::string& ip)
    {
        // Ids count up from 0 in the order of connecting, so they match the index in peers. Each
        // peer is allocated on its own, which keeps returned references valid when the vector
        // grows.
        peers.push_back(std::make_unique<WiredPeer>(connman, static_cast<NodeId>(peers.size()), true,
                                                    nodetest::PeerAt(ip, 18444)));
        WiredPeer& peer = *peers.back();
        peer->nPeerVersion = PROTOCOL_VERSION;
        peer->SetSendVersion(PROTOCOL_VERSION);
        peer->fHandshakeDone = true;
        LOCK(connman.cs_vNodes);
        connman.vNodes.push_back(&peer.Node());
        return peer;
    }

    // The alerts the peer was sent, as it reads them.
    static std::vector<CAlert> AlertsSent(WiredPeer& peer)
    {
        return p2ptest::PayloadsOf<CAlert>(peer.Sent(), "alert");
    }

    // Runs the thread with waits that are recorded and then do what onWait says.
    std::string Run(const std::function<void(int64_t)>& onWait = {})
    {
        LogCapture output;
        ThreadSendAlert(connman, [&](int64_t nMilliseconds) {
            // Recorded before onWait runs, so a callback that looks at waits.size() counts the
            // present wait too.
            waits.push_back(nMilliseconds);
            if (onWait) onWait(nMilliseconds);
        });
        return output.Finish();
    }

    // The scope's signing key in the text form that -alertkey takes.
    std::string KeyText() const { return CFerroxSecret(keys.key).ToString(); }

    p2ptest::AlertKeyScope keys;
    CConnman connman;
    std::vector<std::unique_ptr<WiredPeer>> peers;
    std::vector<int64_t> waits;
};

// The value of "name=<hex>" on its own line of the output.
std::string Field(const std::string& output, const std::string& name)
{
    // The leading newline ties the name to the start of a line. For "\nhash=ab\n" and "hash",
    // start is 0 and from is 0 + 4 + 2 = 6, the "a"; the next newline is at 8, which gives "ab". A
    // missing name gives an empty string.
    const size_t start = output.find("\n" + name + "=");
    if (start == std::string::npos) return "";
    const size_t from = start + name.size() + 2;
    return output.substr(from, output.find('\n', from) - from);
}

} // namespace

TEST_F(AlertSenderTest, WithoutEitherOptionNothingHappens)
{
    ConnectedPeer("8.8.8.8");
    // The key is not even a valid one, yet nothing is logged: without -printalert or -sendalert it
    // is not tried.
    p2ptest::SetCommandLine({"-alertkey=whatever"});
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(AlertsSent(*peers[0]).empty());
}

TEST_F(AlertSenderTest, PrintingAloneShowsTheSignedAlertAtOnceAndSendsNothing)
{
    WiredPeer& peer = ConnectedPeer("8.8.8.8");
    const std::string strKey = "-alertkey=" + KeyText();
    p2ptest::SetCommandLine({"-printalert", strKey.c_str()});
    const std::string output = Run();
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(AlertsSent(peer).empty());
    EXPECT_EQ(output.find("Sending alert"), std::string::npos);
    // The private key must not show up in the output, though the alert signed with it does.
    EXPECT_EQ(output.find(KeyText()), std::string::npos);

    // A search from the back limited to position 0 is a test for a prefix: nothing may be printed
    // before this header.
    ASSERT_EQ(output.rfind("\nThreadSendAlert:\nhash=", 0), 0u) << output;
    const std::vector<unsigned char> vchMsg = ParseHex(Field(output, "vchMsg"));
    CAlert alert;
    alert.vchMsg = vchMsg;
    alert.vchSig = ParseHex(Field(output, "vchSig"));
    EXPECT_EQ(Field(output, "hash"), Hash(vchMsg.begin(), vchMsg.end()).ToString());
    // Until here alert holds only the two byte vectors. CheckSignature also unpacks vchMsg into
    // the fields compared below, so there is no point in going on if it fails.
    ASSERT_TRUE(alert.CheckSignature(keys.vchPubKey));
    EXPECT_NE(output.find(alert.ToString()), std::string::npos);

    // The clock stands at this fixed time, so the two end times are exact: 900 seconds are 15
    // minutes and 108000 are 30 hours.
    const int64_t nNow = p2ptest::AlertKeyScope::ALERT_TEST_NOW;
    EXPECT_EQ(alert.nVersion, 1);
    EXPECT_EQ(alert.nRelayUntil, nNow + 900);
    EXPECT_EQ(alert.nExpiration, nNow + 108000);
    EXPECT_EQ(alert.nID, 1);
    EXPECT_EQ(alert.nCancel, 0);
    EXPECT_TRUE(alert.setCancel.empty());
    EXPECT_EQ(alert.nMinVer, 70000);
    EXPECT_EQ(alert.nMaxVer, 70103);
    EXPECT_TRUE(alert.setSubVer.empty());
    EXPECT_EQ(alert.nPriority, 5000);
    EXPECT_EQ(alert.strComment, "");
    EXPECT_EQ(alert.strStatusBar, std::string("URGENT: Upgrade required: see ") + PROJECT_SITE_ADDRESS);
    EXPECT_EQ(alert.strReserved, "");
    // Meant for old versions, not for this node.
    EXPECT_FALSE(alert.AppliesToMe());
}

TEST_F(AlertSenderTest, AKeyThatCannotSignOrDoesNotMatchSendsNothing)
{
    // A well-formed key that does not belong to the scope's public key: signing works, and the
    // check of the signature afterwards fails.
    CKey stranger;
    stranger.MakeNewKey(false);
    const std::string strStranger = CFerroxSecret(stranger).ToString();
    // Each entry of lines must appear somewhere in the output, while waits must match exactly. The
    // two -sendalert cases expect the first delay, which is served even when the key proves
    // useless; -printalert alone does not wait.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> lines;
        std::vector<int64_t> waits;
    };
    const std::vector<Case> cases = {
        {"no key", {"-printalert"},
         {"CAlert::SignAlert() : vchSecret.SetString failed\n", "ThreadSendAlert() : could not sign alert\n"}, {}},
        {"not a key", {"-sendalert", "-alertkey=notakey"},
         {"CAlert::SignAlert() : vchSecret.SetString failed\n", "ThreadSendAlert() : could not sign alert\n"},
         {ALERT_SEND_DELAY_MILLISECONDS}},
        {"another key", {"-sendalert", "-alertkey=" + strStranger},
         {"ThreadSendAlert() : CheckSignature failed\n"}, {ALERT_SEND_DELAY_MILLISECONDS}},
    };
    WiredPeer& peer = ConnectedPeer("8.8.8.8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> options;
        for (const std::string& option : c.options) options.push_back(option.c_str());
        p2ptest::SetCommandLine(options);
        // Run appends to waits, so without this a case would also see the waits of the one before
        // it.
        waits.clear();
        const std::string output = Run();
        for (const std::string& line : c.lines) EXPECT_NE(output.find(line), std::string::npos) << output;
        // A failed signature or check stops the thread before it prints the alert.
        EXPECT_EQ(output.find("\nThreadSendAlert:\n"), std::string::npos);
        EXPECT_EQ(output.find("notakey"), std::string::npos);
        EXPECT_EQ(output.find(strStranger), std::string::npos);
        EXPECT_EQ(waits, c.waits);
        EXPECT_TRUE(AlertsSent(peer).empty());
    }
}

TEST_F(AlertSenderTest, SendingWaitsAMinuteThenForAPeerAndSendsOnce)
{
    const std::string strKey = "-alertkey=" + KeyText();
    // Present counts, whatever the value.
    p2ptest::SetCommandLine({"-sendalert=0", strKey.c_str()});
    WiredPeer* first = nullptr;
    WiredPeer* second = nullptr;
    const std::string output = Run([&](int64_t) {
        // Nobody is there for the first three polls.
        if (waits.size() == 4) {
            first = &ConnectedPeer("8.8.8.8");
            second = &ConnectedPeer("9.9.9.9");
            // Connected but not through its handshake: not sent to.
            ConnectedPeer("7.7.7.7")->fHandshakeDone = false;
        }
    });
    // The peers arrive inside the fourth wait, which is the third poll, so the next look at the
    // list finds them and no fifth wait follows.
    const std::vector<int64_t> expectedWaits = {ALERT_SEND_DELAY_MILLISECONDS, ALERT_PEER_POLL_MILLISECONDS,
                                                ALERT_PEER_POLL_MILLISECONDS, ALERT_PEER_POLL_MILLISECONDS};
    EXPECT_EQ(waits, expectedWaits);
    // The pointers are set only inside the callback, so this must hold before they are used.
    ASSERT_NE(first, nullptr);

    const size_t nSending = output.find("ThreadSendAlert() : Sending alert\n");
    ASSERT_NE(nSending, std::string::npos);
    // The alert is printed before it is sent, even though -printalert was not given.
    EXPECT_LT(output.find("\nThreadSendAlert:\n"), nSending);
    EXPECT_NE(output.find("ThreadSendAlert() : Sent alert to 8.8.8.8:18444\n"), std::string::npos);
    EXPECT_NE(output.find("ThreadSendAlert() : Sent alert to 9.9.9.9:18444\n"), std::string::npos);
    EXPECT_EQ(output.find("7.7.7.7"), std::string::npos);
    EXPECT_NE(output.find("ThreadSendAlert() : Alert sent to 2 nodes\n"), std::string::npos);

    const std::vector<CAlert> sent = AlertsSent(*first);
    ASSERT_EQ(sent.size(), 1u);
    // A copy, because CheckSignature writes the unpacked fields into the alert.
    CAlert alert = sent[0];
    EXPECT_EQ(HexEncode(alert.vchMsg), Field(output, "vchMsg"));
    EXPECT_TRUE(alert.CheckSignature(keys.vchPubKey));
    EXPECT_EQ(AlertsSent(*second).size(), 1u);
    EXPECT_TRUE(AlertsSent(*peers[2]).empty());
    // Not held by this node: it only sent it.
    EXPECT_TRUE(CAlert::GetAlertByHash(alert.GetHash()).IsNull());

    // Another run builds the same alert, which the peers know by now: counted for nobody.
    waits.clear();
    EXPECT_NE(Run().find("ThreadSendAlert() : Alert sent to 0 nodes\n"), std::string::npos);
    // The earlier AlertsSent call already took the first alert off this peer, so an empty result
    // means that nothing new arrived.
    EXPECT_TRUE(AlertsSent(*first).empty());
}

TEST_F(AlertSenderTest, AShutdownWhileWaitingForAPeerSendsNothing)
{
    const std::string strKey = "-alertkey=" + KeyText();
    p2ptest::SetCommandLine({"-sendalert", strKey.c_str()});
    const std::string output = Run([](int64_t nMilliseconds) {
        // No peer is connected, so the thread gets as far as polling. The request comes during the
        // first poll, and the thread ends without a second one.
        if (nMilliseconds == ALERT_PEER_POLL_MILLISECONDS) StartShutdown();
    });
    EXPECT_EQ(waits, (std::vector<int64_t>{ALERT_SEND_DELAY_MILLISECONDS, ALERT_PEER_POLL_MILLISECONDS}));
    // Signing and printing come before the wait for a peer, so the alert is shown although it is
    // not sent.
    EXPECT_NE(output.find("\nThreadSendAlert:\n"), std::string::npos);
    EXPECT_EQ(output.find("Sending alert"), std::string::npos);
}

TEST_F(AlertSenderTest, TheMinuteOfWaitingEndsWhenTheThreadIsInterrupted)
{
    const std::string strKey = "-alertkey=" + KeyText();
    p2ptest::SetCommandLine({"-sendalert", strKey.c_str()});
    // With a peer ready to receive, the initial delay is all that keeps the alert from going out.
    ConnectedPeer("8.8.8.8");
    LogCapture output;
    bool fInterrupted = false;
    boost::thread sender([&] {
        try {
            ThreadSendAlert(connman);
        } catch (const boost::thread_interrupted&) {
            fInterrupted = true;
        }
    });
    // May come before the thread has begun to wait; Boost keeps the request until the next
    // interruption point, so the result is the same.
    sender.interrupt();
    sender.join();
    EXPECT_TRUE(fInterrupted);
    // The delay comes before signing and printing, so an interrupted thread leaves no trace in the
    // log.
    EXPECT_EQ(output.Finish().find("ThreadSendAlert"), std::string::npos);
    EXPECT_TRUE(AlertsSent(*peers[0]).empty());
}
