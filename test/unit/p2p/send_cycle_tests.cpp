/*
 * Checks the send cycle one call at a time: a test puts queues, flags or a version on a wired
 * peer, runs a cycle, and compares what the peer was sent and the state left behind. Cycle reads
 * off what it returns, so a second call shows only what is new. Two clocks are moved by hand:
 * nNowMicros for the ping, address and inventory timers, and the mock time for the age of the tip
 * and best header. Locks taken to prepare a peer are released in an inner scope before the cycle
 * runs, because a cycle that finds cs_main held elsewhere puts most of its work off.
 */
#include "p2p/send_messages.h"

#include "chain/chain_settings.h"
#include "chain/validation_interface.h"
#include "net/ban_entry.h"
#include "net/local_address.h"
#include "net/subnet.h"
#include "p2p/inventory_trickle.h"
#include "p2p/keepalive_ping.h"
#include "util/base_chain_params.h"
#include "util/log.h"

#include "chain/block_tree_db.h"
#include "chain/chainstate_globals.h"
#include "chain/db_test_util.h"
#include "chain/test_chain_params.h"
#include "chain/validation_state.h"
#include "validation/handed_blocks.h"
#include "net/net_test_util.h"
#include "send_cycle_test_util.h"
#include "util/log_capture.h"

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>
#include <tuple>

namespace {

using p2ptest::Commands;
using p2ptest::GetHeadersOf;
using p2ptest::PayloadsOf;
using p2ptest::SentMessage;
using p2ptest::WiredPeer;

// Brings the shared fixture into this namespace under its plain name, so that TEST_F can name it
// unqualified and the tests are listed under SendCycleTest.
class SendCycleTest : public p2ptest::SendCycleTest
{
};

// Keeps the order of the entries, so the result serves both as a peer's announcement queue and as
// the expected list of sent headers. The entries must not be null.
std::vector<uint256> Hashes(const std::vector<const CBlockIndex*>& entries)
{
    std::vector<uint256> hashes;
    for (const CBlockIndex* pindex : entries) hashes.push_back(pindex->GetBlockHash());
    return hashes;
}

// The items of every "inv", in the order sent.
std::vector<CInv> InventoryOf(const std::vector<SentMessage>& sent)
{
    // The items are joined across messages, so this cannot tell one "inv" from several; a test of
    // how the items are split has to read the payloads itself.
    std::vector<CInv> items;
    for (const std::vector<CInv>& inv : PayloadsOf<std::vector<CInv>>(sent, "inv")) {
        items.insert(items.end(), inv.begin(), inv.end());
    }
    return items;
}

// Each hash is a small number, 1000000 * salt + i + 1, so none is null and two salts do not
// overlap for counts up to a million. Without a salt the first two are 1 and 2; with salt 1 they
// are 1000001 and 1000002.
std::vector<CInv> TransactionItems(int count, int salt = 0)
{
    std::vector<CInv> items;
    for (int i = 0; i < count; i++) items.emplace_back(MSG_TX, ArithToUint256(arith_uint256(1000000 * salt + i + 1)));
    return items;
}

// Distinct routable addresses.
std::vector<CPeerAddress> Addresses(int count)
{
    std::vector<CPeerAddress> addrs;
    for (int i = 0; i < count; i++) {
        // The index is spread over the last two octets, so i = 300 gives 11.0.1.44. The octets
        // stay in range for counts up to 65536.
        const std::string ip = "11.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        addrs.push_back(nodetest::PeerAt(ip, 18444));
    }
    return addrs;
}

} // namespace

TEST_F(SendCycleTest, NothingIsSentBeforeTheHandshakeOrToADepartingPeer)
{
    // Connect leaves the handshake done, so it is undone here. The three queued addresses give the
    // cycle something to send, which makes an empty result mean that it was held back.
    WiredPeer& early = Connect(1);
    early->fHandshakeDone = false;
    early->vAddrOutbox = Addresses(3);
    EXPECT_TRUE(Cycle(early).empty());
    // The queue is kept for a later cycle, not dropped.
    EXPECT_EQ(early->vAddrOutbox.size(), 3u);

    WiredPeer& leaving = Connect(2);
    leaving->fDisconnectRequested = true;
    EXPECT_TRUE(Cycle(leaving).empty());
    // A first cycle normally starts a ping, so a start time still at zero shows that the cycle
    // left before it came to that step.
    EXPECT_EQ(leaving->nPingStartMicros, 0);
}

TEST_F(SendCycleTest, PingsCarryANonceOnlyAboveTheOldVersion)
{
    struct Case {
        int nVersion;
        bool fNonce;
    };
    NodeId id = 1;
    // The limit is exclusive: a peer exactly at PING_NONCE_VERSION still gets the empty ping, and
    // the next version up is the first to get a nonce.
    for (const Case& c : {Case{PING_NONCE_VERSION, false}, Case{PING_NONCE_VERSION + 1, true}, Case{PROTOCOL_VERSION, true}}) {
        SCOPED_TRACE(c.nVersion);
        WiredPeer& peer = Connect(id++);
        peer->nPeerVersion = c.nVersion;
        std::vector<SentMessage> pings;
        for (const SentMessage& msg : Cycle(peer)) {
            if (msg.command == "ping") pings.push_back(msg);
        }
        // The first cycle after the handshake pings at once.
        ASSERT_EQ(pings.size(), 1u);
        EXPECT_EQ(peer->nPingStartMicros, nNowMicros);
        if (c.fNonce) {
            // The size is checked before the read, so a ping without a nonce fails the assertion
            // instead of running off the end of the payload.
            ASSERT_EQ(pings[0].payload.size(), 8u);
            uint64_t nonce = 0;
            pings[0].payload >> nonce;
            EXPECT_NE(nonce, 0u);
            EXPECT_EQ(peer->nPingNonce, nonce);
        } else {
            EXPECT_EQ(pings[0].payload.size(), 0u);
            // A nonce of zero means that no pong is being matched, which is also why the nonce
            // sent to a newer peer must not be zero.
            EXPECT_EQ(peer->nPingNonce, 0u);
        }
    }
}

TEST_F(SendCycleTest, AnOutstandingPingIsRepeatedOnlyWhenAsked)
{
    WiredPeer& peer = Connect(1);
    ASSERT_EQ(PayloadsOf<uint64_t>(Cycle(peer), "ping").size(), 1u);
    // Kept to show later that a requested ping draws a new nonce. While the peer's nonce is not
    // zero, the ping counts as unanswered.
    const uint64_t nFirst = peer->nPingNonce;

    // However long the pong takes, no second keep-alive.
    nNowMicros += 3600 * 1000000LL;
    EXPECT_TRUE(PayloadsOf<uint64_t>(Cycle(peer), "ping").empty());

    // A requested ping replaces the outstanding one.
    peer->fPingRequested = true;
    const std::vector<uint64_t> requested = PayloadsOf<uint64_t>(Cycle(peer), "ping");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(peer->nPingNonce, requested[0]);
    EXPECT_NE(requested[0], nFirst);
    EXPECT_FALSE(peer->fPingRequested);
    // The requested ping restarts the clock, so the interval below is measured from here and not
    // from the first ping.
    EXPECT_EQ(peer->nPingStartMicros, nNowMicros);

    // Answered: the next keep-alive waits for more than the interval.
    peer->nPingNonce = 0;
    // Exactly the interval after the last ping is still too early; one microsecond more is enough.
    // This pins the comparison as strictly greater.
    nNowMicros += KEEPALIVE_PING_INTERVAL_MICROS;
    EXPECT_TRUE(PayloadsOf<uint64_t>(Cycle(peer), "ping").empty());
    nNowMicros += 1;
    EXPECT_EQ(PayloadsOf<uint64_t>(Cycle(peer), "ping").size(), 1u);
}

TEST_F(SendCycleTest, ABusyMainLockPostponesAllButThePing)
{
    // A new peer is due both a ping and an address flush, so the cycle has one thing it can do
    // without cs_main and one it cannot.
    WiredPeer& peer = Connect(1);
    peer->vAddrOutbox = Addresses(2);
    std::promise<void> locked;
    std::promise<void> release;
    // The first promise reports that the lock is held, and the second keeps it held until the
    // cycle has returned. A cycle that waited for cs_main instead of giving up would hang here,
    // since the release comes only after it.
    std::thread holder([&] {
        LOCK(cs_main);
        locked.set_value();
        release.get_future().wait();
    });
    // Without this wait the cycle could run before the thread has the lock, and would then send
    // everything.
    locked.get_future().wait();
    // The cycle says it put something off, so that the handler comes back soon.
    EXPECT_FALSE(RunSendCycle(&peer.Node(), connman, Params()));
    const std::vector<SentMessage> busy = peer.Sent();
    release.set_value();
    // Until the join only EXPECT may be used: an ASSERT that fails returns from the test, and
    // destroying a thread that was not joined ends the program.
    holder.join();

    EXPECT_EQ(Commands(busy), std::vector<std::string>{"ping"});
    // The postponed addresses are still queued, so the next cycle can send them.
    EXPECT_EQ(peer->vAddrOutbox.size(), 2u);
    // The next pass does the rest.
    EXPECT_TRUE(RunSendCycle(&peer.Node(), connman, Params()));
    EXPECT_EQ(PayloadsOf<std::vector<CPeerAddress>>(peer.Sent(), "addr").size(), 1u);
}

TEST_F(SendCycleTest, QueuedAddressesLeaveInFullMessagesWithoutTheKnownOnes)
{
    NodeId id = 1;
    for (const int nKnown : {0, 10}) {
        SCOPED_TRACE(nKnown);
        WiredPeer& peer = Connect(id++);
        const std::vector<CPeerAddress> addrs = Addresses(1000);
        // The known addresses lie at 0, 37, 74 and so on up to 333, spread through the queue, so
        // the cycle has to skip them one by one and cannot just drop a front part. With ten known,
        // 990 are left to send.
        for (int i = 0; i < nKnown; i++) peer->knownAddrFilter.Insert(addrs[i * 37].GetKey());
        peer->vAddrOutbox = addrs;

        const auto sent = PayloadsOf<std::vector<CPeerAddress>>(Cycle(peer), "addr");
        // Exactly 1000 make one message, with no empty one after it.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), 1000u - nKnown);
        EXPECT_TRUE(peer->vAddrOutbox.empty());
        // Sending an address also marks it as known to the peer, so all 1000 are in the filter
        // afterwards, whether they were put there above or by the cycle.
        for (const CPeerAddress& addr : addrs) EXPECT_TRUE(peer->knownAddrFilter.Contains(addr.GetKey()));
    }
}

TEST_F(SendCycleTest, AddressesWaitForTheNextFlush)
{
    // The settling cycle has already set the next flush time, so these addresses arrive between
    // two flushes. A peer fresh from Connect would be flushed at once.
    WiredPeer& peer = ConnectSettled(1);
    peer->vAddrOutbox = Addresses(5);
    EXPECT_TRUE(PayloadsOf<std::vector<CPeerAddress>>(Cycle(peer), "addr").empty());

    nNowMicros = peer->nNextAddrSendTime + 1;
    const auto sent = PayloadsOf<std::vector<CPeerAddress>>(Cycle(peer), "addr");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 5u);
    // Compared with one microsecond less than now, so a drawn delay of zero also passes.
    EXPECT_GT(peer->nNextAddrSendTime, nNowMicros - 1);

    // The peer knows them now: a second offer of the same ones sends nothing.
    peer->vAddrOutbox = Addresses(5);
    // The clock has to pass the new flush time as well; otherwise the empty result could come from
    // the timer and not from the filter of known addresses.
    nNowMicros = peer->nNextAddrSendTime + 1;
    EXPECT_TRUE(PayloadsOf<std::vector<CPeerAddress>>(Cycle(peer), "addr").empty());
    EXPECT_TRUE(peer->vAddrOutbox.empty());
}

TEST_F(SendCycleTest, OurOwnAddressIsOfferedOnlyPastInitialDownload)
{
    const CNetEndpoint ours(nettest::Addr("5.6.7.8"), 18444);
    ASSERT_TRUE(AddLocal(ours, LOCAL_MANUAL));
    const int64_t nTipTime = chain.back()->GetBlockTime();

    // Seven hours after the tip counts as initial download in these tests, and one minute after it
    // does not.
    SetMockTime(nTipTime + 7 * 60 * 60); // an old tip: still downloading
    WiredPeer& peer = Connect(1);
    EXPECT_TRUE(PayloadsOf<std::vector<CPeerAddress>>(Cycle(peer), "addr").empty());
    // Still zero: during initial download the timer for our own address is not even started, so
    // the address is due as soon as the download is over.
    EXPECT_EQ(peer->nNextLocalAddrTime, 0);

    SetMockTime(nTipTime + 60);
    // Well past any drawn flush time.
    nNowMicros += 2000 * 1000000LL;
    const auto sent = PayloadsOf<std::vector<CPeerAddress>>(Cycle(peer), "addr");
    // The local addresses are not part of the fixture, so ours is taken back before the
    // assertions; one that failed first would leave it behind for later tests.
    RemoveLocal(ours);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 1u);
    EXPECT_EQ(sent[0][0].ToString(), "5.6.7.8:18444");
    EXPECT_GE(peer->nNextLocalAddrTime, nNowMicros);
}

TEST_F(SendCycleTest, APendingBanDropsAndBansOnlyWhatMayBeBanned)
{
    struct Case {
        const char* ip;
        bool fWhitelisted;
        bool fDisconnected;
        bool fBanned;
        const char* warning;
    };
    // The three outcomes are a routable peer that is dropped and banned, a loopback peer that is
    // dropped but not banned, and a whitelisted peer that is neither and only causes a warning.
    const std::vector<Case> cases = {
        {"8.8.8.8", false, true, true, nullptr},
        {"127.0.0.1", false, true, false, "Warning: not banning local peer 127.0.0.1:18444!"},
        {"9.9.9.9", true, false, false, "Warning: not punishing whitelisted peer 9.9.9.9:18444!"},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip);
        WiredPeer& peer = Connect(id, nodetest::PeerAt(c.ip, 18444));
        peer->fWhitelistedPeer = c.fWhitelisted;
        {
            LOCK(cs_main);
            // A penalty of the whole threshold marks the ban as pending in one step. Nothing
            // happens to the peer until its next cycle acts on the mark.
            Misbehaving(id, DEFAULT_BANSCORE_THRESHOLD);
        }
        LogCapture log;
        Cycle(peer);
        const std::string text = log.Finish();

        EXPECT_EQ(peer->fDisconnectRequested.load(), c.fDisconnected);
        EXPECT_EQ(connman.BanList().IsBanned(nettest::Addr(c.ip)), c.fBanned);
        if (c.warning) {
            EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        }
        LOCK(cs_main);
        // The mark is used up in all three cases, including the one where the peer was let off.
        EXPECT_FALSE(StateOf(peer).fBanPending);
        id++;
    }

    // The routable one is banned as misbehaving for the default ban time.
    BanMap bans;
    connman.BanList().CopyBanList(bans);
    // The ban list belongs to the fixture's own connection manager, so a count of one shows that
    // the other two addresses left no entry.
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans.begin()->first.ToString(), "8.8.8.8/32");
    EXPECT_EQ(bans.begin()->second.nBanReason, BanReasonNodeMisbehaving);
    EXPECT_EQ(bans.begin()->second.nBannedUntil, GetTimeSeconds() + DEFAULT_MISBEHAVING_BANTIME);
}

TEST_F(SendCycleTest, BlockRejectsGoOutOnceInOrder)
{
    WiredPeer& peer = Connect(1);
    {
        LOCK(cs_main);
        // Each entry holds the code, the reason and the block's hash. Two different entries are
        // queued so that a change of order would show.
        StateOf(peer).vBlockRejects = {{0x10, "bad-txns", chain[5]->GetBlockHash()},
                                       {0x43, "bad-cb-ozr", chain[6]->GetBlockHash()}};
    }
    std::vector<std::tuple<std::string, uint8_t, std::string, uint256>> rejects;
    // The message is copied because reading the fields uses up its payload.
    for (SentMessage msg : Cycle(peer)) {
        if (msg.command != "reject") continue;
        std::string strCommand, strReason;
        uint8_t nCode = 0;
        uint256 hash;
        msg.payload >> strCommand >> nCode >> strReason >> hash;
        // Nothing may follow the hash: a "reject" of a block is the command "block", the code, the
        // reason and the hash.
        EXPECT_TRUE(msg.payload.empty());
        rejects.emplace_back(strCommand, nCode, strReason, hash);
    }
    const decltype(rejects) expected = {{"block", 0x10, "bad-txns", chain[5]->GetBlockHash()},
                                        {"block", 0x43, "bad-cb-ozr", chain[6]->GetBlockHash()}};
    EXPECT_EQ(rejects, expected);
    const std::vector<std::string> again = Commands(Cycle(peer));
    EXPECT_EQ(std::count(again.begin(), again.end(), "reject"), 0);
    LOCK(cs_main);
    EXPECT_TRUE(StateOf(peer).vBlockRejects.empty());
}

TEST_F(SendCycleTest, TheFirstFetchCandidateStartsTheHeaderSyncAndRecentHeadersStartTheRest)
{
    const int64_t nTipTime = chain.back()->GetBlockTime();
    // The day is also what the sync deadline below is worked out from: 86400 seconds at one header
    // per 150 seconds are 576 headers, which add 576000 microseconds to the fixed 900000000.
    SetMockTime(nTipTime + 24 * 60 * 60); // the best header is a day old
    WiredPeer& oneShot = Connect(1);
    oneShot->fOneShotConn = true;
    WiredPeer& light = Connect(2);
    light->fLightClient = true;
    WiredPeer& first = Connect(3);
    WiredPeer& second = Connect(4);
    {
        LOCK(cs_main);
        // The fixture sets the best header, so it is cleared to make the cycle fill it in.
        pindexBestHeader = nullptr; // taken from the tip
    }

    // The two peers that are passed over go first, so the request to the third shows that they did
    // not use up the single sync allowed while the best header is old.
    EXPECT_TRUE(GetHeadersOf(Cycle(oneShot)).empty());
    EXPECT_TRUE(GetHeadersOf(Cycle(light)).empty());
    const auto requests = GetHeadersOf(Cycle(first));
    ASSERT_EQ(requests.size(), 1u);
    {
        LOCK(cs_main);
        EXPECT_EQ(pindexBestHeader, chain.back());
        // From the best header's parent, to the end.
        EXPECT_EQ(requests[0].locator.vHave, chainActive.GetLocator(chain[19]).vHave);
        EXPECT_TRUE(requests[0].hashStop.IsNull());
        EXPECT_EQ(nHeadersSyncPeers, 1);
        EXPECT_TRUE(StateOf(first).fHeadersSyncStarted);
        // 15 minutes, and a millisecond per header the day should have brought.
        EXPECT_EQ(StateOf(first).nHeadersSyncDeadline, nNowMicros + 900000000 + 24 * 60 * 60 * 1000 / 150);
    }
    // One sync is already running and the best header is still a day old, so a second suitable
    // peer gets nothing yet.
    EXPECT_TRUE(GetHeadersOf(Cycle(second)).empty());

    // Once the best header is recent, every peer that serves blocks gets its own.
    SetMockTime(nTipTime + 60);
    EXPECT_EQ(GetHeadersOf(Cycle(oneShot)).size(), 1u);
    EXPECT_EQ(GetHeadersOf(Cycle(second)).size(), 1u);
    EXPECT_TRUE(GetHeadersOf(Cycle(light)).empty());
    EXPECT_TRUE(GetHeadersOf(Cycle(first)).empty());
    LOCK(cs_main);
    // The first peer, the one-shot peer and the second peer; the light client is not counted.
    EXPECT_EQ(nHeadersSyncPeers, 3);
}

TEST_F(SendCycleTest, ImportsReindexingAndInitialDownloadHoldBackSyncOrRebroadcast)
{
    std::vector<std::pair<int64_t, CConnman*>> resends;
    // The connection is scoped because the slot writes to a local vector and must not outlive it.
    boost::signals2::scoped_connection connection = GetMainSignals().ResendWalletTransactions.connect(
        [&resends](int64_t nBestBlockTime, CConnman* pconnman) { resends.emplace_back(nBestBlockTime, pconnman); });
    // A recognisable value, to show that the time of the last tip change is what the signal hands
    // on.
    nTimeLastTipUpdate = 123456;
    const int64_t nTipTime = chain.back()->GetBlockTime();

    struct Case {
        const char* name;
        std::atomic<bool>* flag;
        int64_t nMockTime;
        bool fSync;
    };
    // Importing and reindexing stop both the header sync and the rebroadcast. Initial download
    // stops only the rebroadcast, since the headers are what it is waiting for.
    const std::vector<Case> cases = {
        {"importing", &fImporting, nTipTime + 60, false},
        {"reindexing", &fReindex, nTipTime + 60, false},
        {"initial download", nullptr, nTipTime + 7 * 60 * 60, true},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMockTime(c.nMockTime);
        if (c.flag) *c.flag = true;
        WiredPeer& peer = Connect(id++);
        EXPECT_EQ(GetHeadersOf(Cycle(peer)).size(), c.fSync ? 1u : 0u);
        // The flags are global, so each is cleared before the next case; a failed EXPECT above
        // does not skip this.
        if (c.flag) *c.flag = false;
        EXPECT_TRUE(resends.empty());
    }

    SetMockTime(nTipTime + 60);
    WiredPeer& peer = Connect(id);
    Cycle(peer);
    // Only this last cycle raises the signal, once, with the tip time and the manager that ran the
    // cycle.
    const std::vector<std::pair<int64_t, CConnman*>> expected = {{123456, &connman}};
    EXPECT_EQ(resends, expected);
    nTimeLastTipUpdate = 0;
}

namespace {
// Regtest with the test network's header delay of 30 days.
class DelayedHeadersParams : public chaintest::TestChainParams
{
public:
    // Starts from the regtest parameters and changes only the header delay. The object is passed
    // to single cycles, so the selected network keeps its own value.
    DelayedHeadersParams() : TestChainParams(Params(CBaseChainParams::REGTEST))
    {
        nDelayGetHeadersTime = 30 * 24 * 60 * 60;
    }
};
} // namespace

TEST_F(SendCycleTest, PutOffHeaderRequestsWaitForABestHeaderWithinTheDelay)
{
    const DelayedHeadersParams params;
    ASSERT_EQ(params.DelayGetHeadersTime(), 2592000);
    // One second past the limit: the best header is 2592001 seconds old against a delay of
    // 2592000.
    const int64_t nNow = chain.back()->GetBlockTime() + params.DelayGetHeadersTime() + 1;
    SetMockTime(nNow);
    WiredPeer& peer = Connect(1);
    const uint256 h1 = ArithToUint256(arith_uint256(0xaa01));
    const uint256 h2 = ArithToUint256(arith_uint256(0xaa02));
    {
        LOCK(cs_main);
        // A sync runs already, so the only "getheaders" are the put-off ones.
        StateOf(peer).fHeadersSyncStarted = true;
        // The count is raised together with the flag, as it is when a cycle starts a sync itself.
        nHeadersSyncPeers++;
        LOCK(peer->cs_inventory);
        peer->vDelayedHeaderRequests = {h1, h2};
    }

    EXPECT_TRUE(GetHeadersOf(Cycle(peer, params)).empty());
    {
        LOCK(peer->cs_inventory);
        EXPECT_EQ(peer->vDelayedHeaderRequests.size(), 2u);
    }

    // A best header exactly the delay old counts as new enough.
    CBlockIndex* pindexNew = nullptr;
    {
        LOCK(cs_main);
        // The new header's time is one second after the tip's, which brings its age to exactly the
        // delay. Only the best header moves; the active chain keeps its tip.
        pindexNew = tree.Add(chain.back(), headertree::HeaderSpec().Time(nNow - params.DelayGetHeadersTime()));
        pindexBestHeader = pindexNew;
    }
    const auto requests = GetHeadersOf(Cycle(peer, params));
    ASSERT_EQ(requests.size(), 2u);
    {
        LOCK(cs_main);
        // Each put-off hash becomes a request of its own: both start from the best header, and
        // each stops at its hash.
        for (const auto& request : requests) {
            EXPECT_EQ(request.locator.vHave, chainActive.GetLocator(pindexNew).vHave);
        }
    }
    EXPECT_EQ(requests[0].hashStop, h1);
    EXPECT_EQ(requests[1].hashStop, h2);
    {
        LOCK(peer->cs_inventory);
        EXPECT_TRUE(peer->vDelayedHeaderRequests.empty());
        // Filled again so that the cycle below, run with the plain regtest parameters, has an
        // entry it could wrongly take.
        peer->vDelayedHeaderRequests = {h1};
    }

    // Without a delay on the network the list is never read.
    EXPECT_TRUE(GetHeadersOf(Cycle(peer)).empty());
    LOCK(peer->cs_inventory);
    EXPECT_EQ(peer->vDelayedHeaderRequests, std::vector<uint256>{h1});
}

TEST_F(SendCycleTest, NewBlocksAreAnnouncedAsHeadersWhenThePeerCanConnectThem)
{
    CBlockIndex* side = nullptr;
    {
        LOCK(cs_main);
        // A second child of height 19, so it is a sibling of the tip and not on the active chain.
        side = tree.Add(chain[19]);
    }
    // For each case, the queue and the best block the peer is known to have, then what should
    // leave as headers and what as "inv". At most one of the last two is filled.
    struct Case {
        const char* name;
        bool fPrefersHeaders;
        std::vector<const CBlockIndex*> queued;
        const CBlockIndex* pindexPeerBest;
        std::vector<const CBlockIndex*> headers;
        std::vector<const CBlockIndex*> inv;
    };
    // Both ends are included, so Range(18, 20) holds three entries and Range(12, 20) nine.
    const auto Range = [this](int from, int to) {
        return std::vector<const CBlockIndex*>(chain.begin() + from, chain.begin() + to + 1);
    };
    // Headers start at the first queued block the peer lacks, provided it has the parent: with its
    // best at 19, a queue of 18 to 20 shrinks to 20. When headers cannot be used, because of too
    // many blocks, a gap, an unknown parent, a side block or a peer that did not ask, only the
    // newest block goes out by "inv", and not even that if the peer has it.
    const std::vector<Case> cases = {
        {"knows two of three", true, Range(18, 20), chain[19], {chain[20]}, {}},
        {"knows the parent of all three", true, Range(18, 20), chain[17], Range(18, 20), {}},
        {"knows them all", true, Range(18, 20), chain[20], {}, {}},
        {"nine queued: the newest by inv", true, Range(12, 20), chain[11], {}, {chain[20]}},
        {"nine queued, the newest known", true, Range(12, 20), chain[20], {}, {}},
        {"headers not asked for", false, Range(18, 20), chain[17], {}, {chain[20]}},
        {"a gap", true, {chain[18], chain[20]}, chain[17], {}, {chain[20]}},
        {"the parent is unknown", true, Range(19, 20), chain[10], {}, {chain[20]}},
        {"off the active chain", true, {side}, chain[18], {}, {side}},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiredPeer& peer = Connect(id++);
        {
            LOCK(cs_main);
            StateOf(peer).fPrefersHeaders = c.fPrefersHeaders;
            StateOf(peer).pindexPeerBest = c.pindexPeerBest;
            LOCK(peer->cs_inventory);
            peer->vBlocksToAnnounce = Hashes(c.queued);
        }
        nodetest::NetLogCapture log;
        const std::vector<SentMessage> sent = Cycle(peer);
        const std::string text = log.Finish();

        const auto headers = PayloadsOf<std::vector<CBlock>>(sent, "headers");
        ASSERT_EQ(headers.size(), c.headers.empty() ? 0u : 1u);
        if (!c.headers.empty()) {
            std::vector<uint256> sentHashes;
            for (const CBlock& block : headers[0]) {
                // Each header travels with an empty transaction list, which is why the payload can
                // be read as blocks.
                EXPECT_TRUE(block.vtx.empty());
                sentHashes.push_back(block.GetHash());
            }
            EXPECT_EQ(sentHashes, Hashes(c.headers));
            LOCK(cs_main);
            // The last header sent is remembered in the peer's state.
            EXPECT_EQ(StateOf(peer).pindexLastHeaderSent, c.headers.back());
        }
        std::vector<CInv> expectedInv;
        for (const CBlockIndex* pindex : c.inv) expectedInv.emplace_back(MSG_BLOCK, pindex->GetBlockHash());
        EXPECT_EQ(InventoryOf(sent), expectedInv);
        if (c.queued.front() == side) {
            EXPECT_NE(text.find("Announcing block " + side->GetBlockHash().ToString() + " not on main chain"),
                      std::string::npos);
        }
        LOCK(peer->cs_inventory);
        // The queue is emptied in every case, including those where the peer already had all of it
        // and nothing was sent.
        EXPECT_TRUE(peer->vBlocksToAnnounce.empty());
    }
}

// A block the node made is announced only once it is synced; the queue waits whole meanwhile.
TEST_F(SendCycleTest, NewBlocksWaitForTheSyncOfABlockTheNodeMade)
{
    const dbtest::TempDataDir dir;
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 16, true);
    WiredPeer& peer = Connect(1);
    {
        LOCK(cs_main);
        StateOf(peer).fPrefersHeaders = true;
        StateOf(peer).pindexPeerBest = chain[18];
        LOCK(peer->cs_inventory);
        peer->vBlocksToAnnounce = Hashes({chain[19], chain[20]});
    }
    {
        HandedBlocks handed;
        // Only the newer of the two queued blocks is held, yet the one before it has to wait too.
        handed.Hold(chain[20]->GetBlockHash());
        const std::vector<SentMessage> sent = Cycle(peer);
        EXPECT_TRUE(PayloadsOf<std::vector<CBlock>>(sent, "headers").empty());
        EXPECT_TRUE(InventoryOf(sent).empty());
        {
            LOCK(peer->cs_inventory);
            EXPECT_EQ(peer->vBlocksToAnnounce, Hashes({chain[19], chain[20]}));
        }
        CValidationState state;
        // The sync ends the hold, so the next cycle is free to announce.
        ASSERT_TRUE(handed.Sync(state));
    }
    const auto headers = PayloadsOf<std::vector<CBlock>>(Cycle(peer), "headers");
    ASSERT_EQ(headers.size(), 1u);
    // Both blocks leave in one message, which shows that the waiting lost neither of them.
    ASSERT_EQ(headers[0].size(), 2u);
    EXPECT_EQ(headers[0][1].GetHash(), chain[20]->GetBlockHash());
    // Given up before the temporary directory is removed at the end of the test, and so that later
    // tests do not find this database.
    pblocktree.reset();
}

TEST_F(SendCycleTest, AFiringTrickleSendsEverythingButTransactionsThePeerKnows)
{
    // The trickle timer of a new peer has not been set, so its first cycle is one in which the
    // trickle fires.
    WiredPeer& peer = Connect(1);
    const std::vector<CInv> txs = TransactionItems(2);
    const CInv block(MSG_BLOCK, chain[7]->GetBlockHash());
    {
        LOCK(peer->cs_inventory);
        peer->knownInvFilter.Insert(txs[0].hash);
        // Only transactions are filtered: a known block is announced again.
        peer->knownInvFilter.Insert(block.hash);
        peer->vInvOutbox = {txs[0], block, txs[1]};
    }
    EXPECT_EQ(InventoryOf(Cycle(peer)), (std::vector<CInv>{block, txs[1]}));
    LOCK(peer->cs_inventory);
    EXPECT_TRUE(peer->vInvOutbox.empty());
    // A transaction that was sent is noted as known, so a later offer of it would be filtered out.
    EXPECT_TRUE(peer->knownInvFilter.Contains(txs[1].hash));
}

TEST_F(SendCycleTest, BetweenTricklesOnlyTheSaltedQuarterOfTransactionsLeaves)
{
    // Both peers have had their first cycle, so their trickle timers are running and the next
    // cycle at the same moment falls between two trickles.
    WiredPeer& plain = ConnectSettled(1);
    WiredPeer& whitelisted = ConnectSettled(2);
    whitelisted->fWhitelistedPeer = true;
    std::vector<CInv> queue = TransactionItems(200);
    const CInv block(MSG_BLOCK, chain[7]->GetBlockHash());
    // The block sits in the middle of the transactions, so that the comparisons below also check
    // that it keeps its place.
    queue.insert(queue.begin() + 100, block);

    // The expected split is worked out with the cycle's own salt, so the test does not depend on
    // which value was drawn. Whatever is not a transaction goes early.
    std::vector<CInv> early, held;
    for (const CInv& inv : queue) {
        (inv.type != MSG_TX || TrickleLetsThrough(inv.hash, GetTrickleSalt()) ? early : held).push_back(inv);
    }
    // About one in four; far off means the salt or the bits are not what they should be.
    EXPECT_GT(early.size(), 20u);
    // A quarter of 200 transactions and the one block come to about 51, well inside these bounds.
    EXPECT_LT(early.size(), 90u);

    for (WiredPeer* peer : {&plain, &whitelisted}) {
        LOCK(peer->Node().cs_inventory);
        peer->Node().vInvOutbox = queue;
    }
    // The same moment as the settling cycle: the timer has not run out.
    EXPECT_EQ(InventoryOf(Cycle(plain)), early);
    {
        LOCK(plain->cs_inventory);
        // What was held back stays queued in its old order.
        EXPECT_EQ(plain->vInvOutbox, held);
    }
    // A whitelisted peer is never made to wait.
    EXPECT_EQ(InventoryOf(Cycle(whitelisted)), queue);

    // The next trickle sends what waited, in order.
    nNowMicros = plain->nNextInvSendTime + 1;
    EXPECT_EQ(InventoryOf(Cycle(plain)), held);
    LOCK(plain->cs_inventory);
    EXPECT_TRUE(plain->vInvOutbox.empty());
}

TEST_F(SendCycleTest, InventoryLeavesInMessagesOfAThousand)
{
    WiredPeer& peer = Connect(1);
    std::vector<CInv> queue;
    // These items are not transactions, so neither the known-inventory filter nor the trickle
    // quarter removes any, and all 2500 leave in one cycle.
    for (int i = 0; i < 2500; i++) queue.emplace_back(MSG_SPORK, ArithToUint256(arith_uint256(i + 1)));
    {
        LOCK(peer->cs_inventory);
        peer->vInvOutbox = queue;
    }
    const auto invs = PayloadsOf<std::vector<CInv>>(Cycle(peer), "inv");
    // 2500 items make two full messages and one of 500.
    ASSERT_EQ(invs.size(), 3u);
    EXPECT_EQ(invs[0].size(), 1000u);
    EXPECT_EQ(invs[1].size(), 1000u);
    EXPECT_EQ(invs[2].size(), 500u);
    EXPECT_EQ(invs[2].back(), queue.back());
}
