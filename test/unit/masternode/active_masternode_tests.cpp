/*
 * Drives the global localMasternode through ManageState and checks the state, type and refusal
 * reason it ends in. The fixture freezes the clock at NOW, makes one masternode and hands its keys
 * to localMasternode; the tests then shape what ManageState looks at: sync stage, listening flag,
 * local addresses, peers and the entry listed in masternodeRegistry. An initial step finds and
 * checks the node's own endpoint, then a remote step compares it with the listed entry, starts the
 * node and sends pings. These inputs are process-wide, so what one test changes must be put back
 * before the next.
 */
#include "masternode_test_fixture.h"

#include "masternode/active_masternode.h"
#include "net/local_address.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using mntest::MasternodeTest;
using mntest::ScopedNetwork;
using mntest::TestMasternode;

// Entry, ping and watchdog times are offsets from this mock time, so a limit can be hit to the
// second without waiting.
constexpr int64_t NOW = 1700000000;

class ActiveMasternodeTest : public MasternodeTest
{
protected:
    void SetUp() override
    {
        MasternodeTest::SetUp();
        SetMockTime(NOW);
        me = MakeMasternode();
        fMasternodeMode = true;
        // The initial step refuses at once when listening is off, so it is on by default and the
        // tests of that refusal switch it off.
        fListenEnabled = true;
        SetLocalMasternodeKey(me.pubKeyMasternode);
        // Keys go in after Reset. Tests that reset localMasternode again between cases repeat this
        // pair in the same order, so each case begins in INITIAL with the keys of this masternode.
        localMasternode.Reset();
        localMasternode.SetKeys(me.keyMasternode, me.pubKeyMasternode);
    }
    void TearDown() override
    {
        localMasternode.Reset();
        // A start also records the outpoint outside localMasternode, where LocalMasternodeOutpoint
        // reads it, so it is cleared separately.
        SetLocalMasternodeOutpoint(COutPoint());
        fListenEnabled = DEFAULT_LISTEN;
        // Zero ends the mocking and brings the real clock back.
        SetMockTime(0);
        MasternodeTest::TearDown();
    }
    // As after a successful inbound check at the masternode's own endpoint.
    void PassInitialStep()
    {
        LOCK(localMasternode.cs);
        // With the type already remote, the next Manage goes straight to the listed entry and
        // needs no real inbound connection. The endpoint has to equal the address the entry is
        // listed with, or the remote step refuses it as a mismatch.
        localMasternode.nType = MASTERNODE_REMOTE;
        localMasternode.endpoint = me.addr;
    }
    void Manage() { localMasternode.ManageState(connman); }
    static std::string Reason()
    {
        LOCK(localMasternode.cs);
        return localMasternode.strNotCapableReason;
    }
    // The listed entry of this masternode, enabled, last pinged at nPingTime.
    CMasternode* ListMe(int64_t nPingTime = NOW - 100) { return ListEntry(me, NOW - 5000, nPingTime); }
    // Reads the ping from the registry's entry, not from localMasternode, so it shows what was
    // really recorded. If the entry is missing the expectation fails and the time of a default
    // ping is returned.
    int64_t LastPingTime()
    {
        CMasternode mn;
        EXPECT_TRUE(masternodeRegistry.CopyMasternode(me.outpoint, mn));
        return mn.lastPing.sigTime;
    }

    TestMasternode me;
};

TEST_F(ActiveMasternodeTest, TextsOfStatesAndTypes)
{
    EXPECT_EQ("INITIAL", localMasternode.StateName());
    EXPECT_EQ("Node just started, not yet activated", localMasternode.StatusText());
    EXPECT_EQ("UNKNOWN", localMasternode.TypeName());
    LOCK(localMasternode.cs);
    // 17 stands for a value outside the known states; both text functions must fall back to their
    // unknown wording for it.
    localMasternode.nState = 17;
    EXPECT_EQ("UNKNOWN", localMasternode.StateName());
    EXPECT_EQ("Unknown", localMasternode.StatusText());
    localMasternode.nState = ACTIVE_MASTERNODE_NOT_CAPABLE;
    localMasternode.strNotCapableReason = "why";
    EXPECT_EQ("Not capable masternode: why", localMasternode.StatusText());
}

// The mode flag is tested before anything else happens, so even with listening on and keys set
// neither state nor type moves.
TEST_F(ActiveMasternodeTest, NoMasternodeModeDoesNothing)
{
    fMasternodeMode = false;
    Manage();
    EXPECT_EQ("INITIAL", localMasternode.StateName());
    EXPECT_EQ("UNKNOWN", localMasternode.TypeName());
}

TEST_F(ActiveMasternodeTest, UnsyncedChainWaitsOffRegtest)
{
    // Regtest does not wait for the chain, so the wait can be seen only after switching to another
    // network.
    ScopedNetwork network("test");
    syncStage->nStage = MASTERNODE_SYNC_WAITING;
    Manage();
    EXPECT_EQ("SYNC_IN_PROCESS", localMasternode.StateName());
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    // With listening off the initial step ends at its first refusal, so NOT_CAPABLE proves that
    // one call left the sync state and went on into that step.
    fListenEnabled = false;
    Manage();
    EXPECT_EQ("NOT_CAPABLE", localMasternode.StateName()) << "back to INITIAL, then the initial step";
}

// Walks the initial step's refusals in the order it meets them: not listening, no usable address,
// then a port that does not suit the network. The type stays UNKNOWN in each case, since it is not
// set until the endpoint has passed.
TEST_F(ActiveMasternodeTest, InitialStepRefusals)
{
    // Port 7899 belongs to mainnet alone, so this endpoint is wrong on the test network, while
    // 17999 is wrong on mainnet.
    const CNetEndpoint endpointMainPort(LookupNumeric("8.8.8.8"), 7899);
    const CNetEndpoint endpointOtherPort(LookupNumeric("8.8.4.4"), 17999);
    struct Case {
        const char* pszNetwork;
        bool fListen;
        const CNetEndpoint* pLocal;
        std::string strReason;
    };
    for (const Case& c : {
             Case{"regtest", false, nullptr,
                  "Masternode must accept connections from outside. Make sure listen configuration option is not "
                  "overwritten by some another parameter."},
             Case{"regtest", true, nullptr,
                  "Can't detect valid external address. Will retry when there are some connections available."},
             Case{"test", true, &endpointMainPort, "Invalid port: 7899 - 7899 is only supported on mainnet."},
             Case{"main", true, &endpointOtherPort, "Invalid port: 17999 - only 7899 is supported on mainnet."},
         }) {
        SCOPED_TRACE(c.strReason);
        ScopedNetwork network(c.pszNetwork);
        fListenEnabled = c.fListen;
        if (c.pLocal) { ASSERT_TRUE(AddLocal(*c.pLocal, LOCAL_MANUAL)); }
        localMasternode.Reset();
        localMasternode.SetKeys(me.keyMasternode, me.pubKeyMasternode);
        Manage();
        // Taken out right after the call and before the expectations, so that the next case does
        // not find this address among the local ones.
        if (c.pLocal) RemoveLocal(*c.pLocal);
        EXPECT_EQ("NOT_CAPABLE", localMasternode.StateName());
        EXPECT_EQ(c.strReason, Reason());
        EXPECT_EQ("UNKNOWN", localMasternode.TypeName());
    }
}

TEST_F(ActiveMasternodeTest, ALoopbackEndpointIsFoundOnlyWithTheTestSwitch)
{
    // Nothing listens on port 1: once the endpoint is found, the inbound check fails on it.
    const CNetEndpoint loopback(LookupNumeric("127.0.0.1"), 1);
    // Off comes first: AddLocal then refuses the loopback address and the step finds nothing to
    // use. With the switch on the same address is accepted, and the reason moves on to the failed
    // connection.
    for (bool fOn : {false, true}) {
        SCOPED_TRACE(fOn);
        SetLoopbackCountsAsRoutable(fOn);
        EXPECT_EQ(fOn, AddLocal(loopback, LOCAL_MANUAL));
        localMasternode.Reset();
        localMasternode.SetKeys(me.keyMasternode, me.pubKeyMasternode);
        Manage();
        RemoveLocal(loopback);
        EXPECT_EQ("NOT_CAPABLE", localMasternode.StateName());
        EXPECT_EQ(fOn ? "Could not connect to 127.0.0.1:1"
                      : "Can't detect valid external address. Will retry when there are some connections available.",
                  Reason());
    }
    // The switch is global, and left on it would let later tests take loopback addresses as their
    // own.
    SetLoopbackCountsAsRoutable(false);
}

TEST_F(ActiveMasternodeTest, PeersWithoutIPv4GiveTheSecondAddressReason)
{
    ScopedNetwork network("test");
    // The connected peer has an IPv6 address, which gives no usable external address. Having a
    // connection at all changes the advice from waiting for peers to setting externalip.
    ConnectFully(1, true, nodetest::PeerAt("2001:4860::8888", 18444));
    Manage();
    EXPECT_EQ("Can't detect valid external address. Please consider using the externalip configuration option if "
              "problem persists. Make sure to use IPv4 address only.",
              Reason());
}

TEST_F(ActiveMasternodeTest, RemoteStepFollowsTheListedEntry)
{
    struct Case {
        const char* pszWhat;
        bool fListed;
        int64_t nPingTime;
        bool fOtherAddress;
        int nProtocol;
        std::string strState;
        std::string strReason;
    };
    for (const Case& c : {
             // Here fListed is false, so the ping time of 0 is not used.
             Case{"not listed", false, 0, false, PROTOCOL_VERSION, "NOT_CAPABLE", "Masternode not in masternode list"},
             Case{"silent too long", true, NOW - MASTERNODE_NEW_START_TIME - 1, false, PROTOCOL_VERSION, "NOT_CAPABLE",
                  "Masternode in NEW_START_REQUIRED state"},
             Case{"other address", true, NOW - 100, true, PROTOCOL_VERSION, "NOT_CAPABLE",
                  "Broadcasted IP doesn't match our external address. Make sure you issued a new broadcast if IP of "
                  "this masternode changed recently."},
             Case{"old protocol", true, NOW - 100, false, MASTERNODE_PROTOCOL_PREVIOUS, "NOT_CAPABLE",
                  "Invalid protocol version"},
             Case{"usable", true, NOW - 700, false, PROTOCOL_VERSION, "STARTED", ""},
         }) {
        SCOPED_TRACE(c.pszWhat);
        // Both the list and localMasternode are emptied for each case, otherwise an entry or a
        // started state from the case before would decide the result.
        ResetRegistry();
        localMasternode.Reset();
        localMasternode.SetKeys(me.keyMasternode, me.pubKeyMasternode);
        PassInitialStep();
        if (c.fListed) {
            // ListMe returns a pointer to the entry inside the registry, so the changes below are
            // what ManageState will find.
            CMasternode* pmn = ListMe(c.nPingTime);
            pmn->nProtocolVersion = c.nProtocol;
            if (c.fOtherAddress) pmn->addr = CNetEndpoint(LookupNumeric("9.9.9.9"), 18444);
        }
        Manage();
        EXPECT_EQ(c.strState, localMasternode.StateName());
        EXPECT_EQ(c.strReason, Reason());
    }
    // These checks rely on the usable case being the last one, as the loop leaves its started
    // state and its entry in place.
    EXPECT_EQ(me.outpoint, localMasternode.Outpoint());
    EXPECT_EQ(me.outpoint, LocalMasternodeOutpoint());
    EXPECT_EQ(NOW, LastPingTime()) << "started and pinged in the same call";
}

TEST_F(ActiveMasternodeTest, WatchdogExpiredEntryStarts)
{
    PassInitialStep();
    CMasternode* pmn = ListMe();
    // A recent vote somewhere in the list makes the watchdog count as running; the entry's own
    // vote, one second over the maximum age, then makes it expired. An expired watchdog does not
    // stop the start.
    masternodeRegistry.nLastWatchdogVoteTime = NOW;
    pmn->nTimeLastWatchdogVote = NOW - MASTERNODE_WATCHDOG_MAX_AGE - 1;
    Manage();
    CMasternode mn;
    ASSERT_TRUE(masternodeRegistry.CopyMasternode(me.outpoint, mn));
    EXPECT_EQ(MASTERNODE_WATCHDOG_EXPIRED, mn.nState);
    EXPECT_EQ("STARTED", localMasternode.StateName());
}

TEST_F(ActiveMasternodeTest, PingSpacingAndWatchdogFlag)
{
    PassInitialStep();
    ListMe();
    Manage();
    ASSERT_EQ("STARTED", localMasternode.StateName());
    struct Case {
        int64_t nSinceLastPing;
        int64_t nWatchdogAge; // -1: never reported
        bool fSent;
        bool fWatchdogCurrent;
    };
    int64_t nNow = NOW;
    // Both limits are tried on each side: a ping goes out at 600 seconds but not at 599, and a
    // watchdog report counts as current at 7199 seconds but not at 7200.
    for (const Case& c : {Case{599, -1, false, false}, Case{600, -1, true, false}, Case{600, 7199, true, true},
                          Case{600, 7200, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.nSinceLastPing << " " << c.nWatchdogAge);
        // Read afresh each round, so the offsets build on the last ping recorded. From a first
        // ping at L the rounds run at L+599 (nothing sent), L+600, L+1200 and L+1800.
        const int64_t nLast = LastPingTime();
        nNow = nLast + c.nSinceLastPing;
        SetMockTime(nNow);
        {
            LOCK(localMasternode.cs);
            localMasternode.nWatchdogPingTime = c.nWatchdogAge < 0 ? 0 : nNow - c.nWatchdogAge;
        }
        Manage();
        EXPECT_EQ(c.fSent ? nNow : nLast, LastPingTime());
        CMasternode mn;
        ASSERT_TRUE(masternodeRegistry.CopyMasternode(me.outpoint, mn));
        // Without a new ping the entry still holds the old one, whose flag says nothing about this
        // round.
        if (c.fSent) { EXPECT_EQ(c.fWatchdogCurrent, mn.lastPing.fVigilorCurrent); }
    }
}

TEST_F(ActiveMasternodeTest, DroppedEntryTurnsNotCapableAndBack)
{
    PassInitialStep();
    ListMe();
    Manage();
    ASSERT_EQ("STARTED", localMasternode.StateName());
    // Emptying the list stands in for the entry being dropped; a started node looks at its entry
    // again on each call and so notices.
    ResetRegistry();
    Manage();
    EXPECT_EQ("NOT_CAPABLE", localMasternode.StateName());
    EXPECT_EQ("Masternode not in masternode list", Reason());
    // PassInitialStep is not repeated: the remote type and the endpoint outlast NOT_CAPABLE, so
    // listing the entry again is enough to restart.
    ListMe();
    Manage();
    EXPECT_EQ("STARTED", localMasternode.StateName());
}

TEST_F(ActiveMasternodeTest, UpdateWatchdogPingRecordsTheReport)
{
    EXPECT_TRUE(localMasternode.UpdateWatchdogPing(0x00010002));
    LOCK(localMasternode.cs);
    EXPECT_EQ(0x00010002u, localMasternode.nWatchdogVersion);
    EXPECT_EQ(NOW, localMasternode.nWatchdogPingTime);
}

// The maintenance thread manages state while the own announcement arrives on the message
// handler, which holds the list's locks while it accepts it.
TEST_F(ActiveMasternodeTest, OwnAnnouncementDuringManageStateDoesNotDeadlock)
{
    PassInitialStep();
    p2ptest::WiredPeer& peer = ConnectFully(1);
    CMasternodeBroadcast mnb = Announcement(me);
    constexpr int ROUNDS = 40;
    std::vector<CMasternodeBroadcast> vecAnnouncements;
    for (int i = 0; i < ROUNDS; i++) {
        // Each announcement is one second newer than the one before, so none is a repeat, and each
        // needs its own signature because the time is signed. All are built before the threads
        // start.
        mnb.sigTime = NOW - 2000 + i;
        Resign(mnb, me);
        vecAnnouncements.push_back(mnb);
    }
    std::atomic<bool> fDone{false};
    auto manager = std::async(std::launch::async, [&] {
        while (!fDone) Manage();
    });
    auto handler = std::async(std::launch::async, [&] {
        for (const CMasternodeBroadcast& announcement : vecAnnouncements) {
            CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
            ss << announcement;
            masternodeRegistry.ProcessMessage(&peer.Node(), "mnb", ss, connman);
        }
    });
    // The handler is awaited first, since the manager loops until fDone is set. A deadlock shows
    // as a timeout here instead of a test that hangs without a message.
    ASSERT_EQ(std::future_status::ready, handler.wait_for(std::chrono::seconds(60)));
    fDone = true;
    ASSERT_EQ(std::future_status::ready, manager.wait_for(std::chrono::seconds(60)));
    CMasternode mn;
    ASSERT_TRUE(masternodeRegistry.CopyMasternode(me.outpoint, mn));
    // With 40 rounds the last announcement carries NOW - 2000 + 39, that is NOW - 1961.
    EXPECT_EQ(NOW - 2000 + ROUNDS - 1, mn.sigTime) << "every announcement was taken up";
    EXPECT_EQ("STARTED", localMasternode.StateName());
}

} // namespace
