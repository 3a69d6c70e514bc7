// "inv", the size limit of "getdata", and "mempool", through the whole intake, on a synthetic
// chain of 700 headers.
#include "p2p/inventory_messages.h"

#include "chain/chain_settings.h"
#include "chainparams/chainparams.h"
#include "net/ask_for.h"
#include "net/bloom_filter.h"
#include "p2p/already_have.h"
#include "p2p/block_download.h"
#include "p2p/chain_messages.h"
#include "p2p/mempool_answer.h"
#include "p2p/message_limits.h"
#include "p2p/send_messages.h"
#include "p2p/version_message.h"
#include "primitives/block_locator.h"
#include "util/base_chain_params.h"

#include "chain/tx_test_util.h"
#include "mempool/mempool_test_util.h"
#include "synthetic_chain_peer_test.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using chaintest::TestHash;
using p2ptest::Refused;
using p2ptest::WiredPeer;

// The value 20 is repeated in the log text that UnknownTypesAreSkippedWithoutTheSignal expects, so
// the two must change together.
constexpr int MSG_UNKNOWN = 20;

class InventoryMessagesTest : public p2ptest::SyntheticChainPeerTest
{
protected:
    void TearDown() override
    {
        // fImporting is global and one test leaves it set. Without the reset, later tests would
        // see their block announcements ignored.
        fImporting = false;
        SyntheticChainPeerTest::TearDown();
    }

    static bool Asked(WiredPeer& peer, const uint256& hash) { return peer->setAskFor.count(hash) != 0; }
    // A fully connected peer to which we offer the bloom service.
    WiredPeer& ConnectBloomPeer(NodeId id)
    {
        return ConnectFully(id, true, nodetest::PeerAt("8.8.8.8", 18444), NODE_NETWORK | NODE_BLOOMFILTER);
    }
    static std::vector<unsigned char> BytesOf(const uint256& hash) { return {hash.begin(), hash.end()}; }
    static bool InFlightFrom(NodeId id, const uint256& hash)
    {
        LOCK(cs_main);
        const auto it = mapBlocksInFlight.find(hash);
        return it != mapBlocksInFlight.end() && it->second.first == id;
    }
    static std::vector<CInv> Entries(int type, int count, uint32_t seed)
    {
        std::vector<CInv> vInv;
        for (int i = 0; i < count; i++) vInv.emplace_back(type, TestHash(seed + i));
        return vInv;
    }

    // The items one send cycle of the peer asks it for.
    std::vector<CInv> Requested(WiredPeer& peer)
    {
        // Transaction requests go out only in a send cycle, so one is run here. Reading Sent
        // empties the queue, so a second call shows only what a new cycle adds; messages other
        // than "getdata" are dropped.
        RunSendCycle(&peer.Node(), connman, Params());
        std::vector<CInv> all;
        for (const std::vector<CInv>& vInv : p2ptest::InventoriesOf(peer.Sent(), "getdata")) {
            all.insert(all.end(), vInv.begin(), vInv.end());
        }
        return all;
    }

    // Collects hashes in the order they were signalled and is not cleared between messages, so a
    // test that loops over cases looks at the last element.
    p2ptest::InventorySignalLog signalled;
};

TEST_F(InventoryMessagesTest, OversizedInventoryCostsTwentyPoints)
{
    // Each command gets two fresh peers, ids 1 and 2 and then 3 and 4, so the points of one
    // command cannot add to those of the other.
    NodeId id = 1;
    for (const char* command : {"inv", "getdata"}) {
        SCOPED_TRACE(command);
        WiredPeer& largest = ConnectFully(id++);
        WiredPeer& tooLarge = ConnectFully(id++);
        // Exactly MAX_INV_ITEMS entries are still accepted; the limit is inclusive.
        EXPECT_FALSE(Refused(Receive(largest, command, Entries(MSG_UNKNOWN, MAX_INV_ITEMS, 1))));
        EXPECT_EQ(Score(largest->nId), 0);
        const std::string log = Receive(tooLarge, command, Entries(MSG_UNKNOWN, MAX_INV_ITEMS + 1, 1));
        EXPECT_TRUE(Refused(log));
        // 50001 is MAX_INV_ITEMS + 1 written out, so a change of the limit has to be made in this
        // text as well.
        EXPECT_NE(log.find(std::string("ERROR: message ") + command + " size() = 50001\n"), std::string::npos);
        EXPECT_EQ(Score(tooLarge->nId), 20);
    }
}

TEST_F(InventoryMessagesTest, UnknownTypesAreSkippedWithoutTheSignal)
{
    WiredPeer& peer = ConnectFully(1);
    const uint256 unknown = TestHash(1);
    const uint256 tx = TestHash(2);
    const uint256 block = chain[5]->GetBlockHash();
    // One entry for each outcome: a type that is skipped, a transaction that is new, and a block
    // that is already in the chain.
    const std::string log = Receive(
        peer, "inv", std::vector<CInv>{CInv(MSG_UNKNOWN, unknown), CInv(MSG_TX, tx), CInv(MSG_BLOCK, block)});
    EXPECT_NE(log.find("got inv of unknown type 20: " + unknown.ToString() + " peer=1\n"), std::string::npos);
    EXPECT_NE(log.find("got inv: tx " + tx.ToString() + "  new peer=1\n"), std::string::npos);
    EXPECT_NE(log.find("got inv: block " + block.ToString() + "  have peer=1\n"), std::string::npos);
    // The signal does not depend on whether the item is needed: the block we already have is
    // reported too, in message order.
    EXPECT_EQ(signalled.hashes, (std::vector<uint256>{tx, block}));
    EXPECT_TRUE(Asked(peer, tx));
    // Known to the peer now, so it is not announced back to it.
    LOCK(peer->cs_inventory);
    EXPECT_TRUE(peer->knownInvFilter.Contains(tx));
    EXPECT_FALSE(peer->knownInvFilter.Contains(unknown));
}

TEST_F(InventoryMessagesTest, NewBlockIsAskedForByHeadersAndFetchedWhileTheTipIsRecent)
{
    const uint256 hash = TestHash(100);
    WiredPeer& peer = ConnectFully(1);
    Receive(peer, "inv", std::vector<CInv>{CInv(MSG_BLOCK, hash)});
    // Kept in a variable because reading the queue empties it, and both the command names and the
    // payloads are checked.
    const std::vector<p2ptest::SentMessage> sent = peer.Sent();
    ASSERT_EQ(p2ptest::Commands(sent), (std::vector<std::string>{"getheaders", "getdata"}));
    // Extraction consumes the stream, so it works on a copy of the payload.
    CDataStream getheaders = sent[0].payload;
    CBlockLocator locator;
    uint256 hashStop;
    getheaders >> locator >> hashStop;
    // The headers are requested up to the announced block, starting from our own best one, which
    // the locator lists first.
    EXPECT_EQ(hashStop, hash);
    ASSERT_FALSE(locator.vHave.empty());
    EXPECT_EQ(locator.vHave[0], chain.back()->GetBlockHash());
    EXPECT_EQ(p2ptest::InventoriesOf(sent, "getdata")[0], (std::vector<CInv>{CInv(MSG_BLOCK, hash)}));
    EXPECT_TRUE(InFlightFrom(1, hash));

    // In flight from one peer, it is asked of nobody else.
    WiredPeer& other = ConnectFully(2);
    Receive(other, "inv", std::vector<CInv>{CInv(MSG_BLOCK, hash)});
    EXPECT_TRUE(other.Sent().empty());
    EXPECT_TRUE(InFlightFrom(1, hash));

    // A known block needs nothing.
    Receive(other, "inv", std::vector<CInv>{CInv(MSG_BLOCK, chain[7]->GetBlockHash())});
    EXPECT_TRUE(other.Sent().empty());
}

TEST_F(InventoryMessagesTest, BlockIsOnlyAskedForByHeadersWhenItCannotBeFetchedAtOnce)
{
    struct Case {
        const char* name;
        int64_t nTipAge;
        int nInFlight;
    };
    // CanFetchDirectly ends at 20 spacings of 150 s.
    const Case cases[] = {{"old tip", 3000, 0}, {"peer has 16 in flight", 60, MAX_BLOCKS_IN_FLIGHT_PER_PEER}};
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMockTime(chain.back()->GetBlockTime() + c.nTipAge);
        WiredPeer& peer = ConnectFully(id);
        {
            LOCK(cs_main);
            // Fills the peer's slots with made-up blocks, for id 2 the hashes of 2000 to 2015,
            // which stay clear of the announced TestHash(502). They have no index entry, hence the
            // nullptr.
            for (int i = 0; i < c.nInFlight; i++) MarkBlockInFlight(id, TestHash(1000 * id + i), nullptr);
        }
        const uint256 hash = TestHash(500 + id);
        Receive(peer, "inv", std::vector<CInv>{CInv(MSG_BLOCK, hash)});
        EXPECT_EQ(peer.SentCommands(), std::vector<std::string>{"getheaders"});
        EXPECT_FALSE(InFlightFrom(id, hash));
        ++id;
    }

    // While importing, announced blocks wait.
    fImporting = true;
    // A fresh peer with nothing in flight, and a tip still 60 s old from the last case: the import
    // flag alone explains why not even "getheaders" is sent.
    WiredPeer& peer = ConnectFully(id);
    Receive(peer, "inv", std::vector<CInv>{CInv(MSG_BLOCK, TestHash(600))});
    EXPECT_TRUE(peer.Sent().empty());
}

TEST_F(InventoryMessagesTest, HeaderRequestWaitsWhereTheNetworkDelaysIt)
{
    // The test network puts off header requests while the best header is older than 30 days.
    SelectParams(CBaseChainParams::TESTNET);
    // With a delay of 0 the times below would prove nothing, so the test stops here instead.
    ASSERT_GT(Params().DelayGetHeadersTime(), 0);
    WiredPeer& peer = ConnectFully(1);
    // One second past the delay holds the request back; one second short of it, further down, lets
    // it through.
    SetMockTime(chain.back()->GetBlockTime() + Params().DelayGetHeadersTime() + 1);
    const uint256 hash = TestHash(7);
    const std::string log = Receive(peer, "inv", std::vector<CInv>{CInv(MSG_BLOCK, hash)});
    EXPECT_TRUE(peer.Sent().empty());
    EXPECT_NE(log.find("delaying getheaders (700) " + hash.ToString() + " to peer=1\n"), std::string::npos);
    {
        LOCK(peer->cs_inventory);
        // The held-back hash is noted with the peer rather than lost.
        EXPECT_EQ(peer->vDelayedHeaderRequests, std::vector<uint256>{hash});
    }

    SetMockTime(chain.back()->GetBlockTime() + Params().DelayGetHeadersTime() - 1);
    Receive(peer, "inv", std::vector<CInv>{CInv(MSG_BLOCK, TestHash(8))});
    // No "getdata" goes with it: a tip almost as old as the delay is far too old for a direct
    // fetch.
    EXPECT_EQ(peer.SentCommands(), std::vector<std::string>{"getheaders"});
    // The selected network is global, so the regression test network is put back for the tests
    // that follow.
    SelectParams(CBaseChainParams::REGTEST);
}

TEST_F(InventoryMessagesTest, TransactionsAreAskedForUnlessWeTakeNoneFromThePeer)
{
    struct Case {
        const char* name;
        bool fWantTxRelay;
        bool fWhitelisted;
        bool fInitialDownload;
        bool fAsked;
    };
    const Case cases[] = {
        {"relaying", true, false, false, true},
        {"blocks only", false, false, false, false},
        {"blocks only, whitelisted", false, true, false, true},
        {"initial download", true, false, true, false},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fWantTxRelay = c.fWantTxRelay;
        // A tip one year old counts as initial download, one of 60 s does not.
        SetMockTime(chain.back()->GetBlockTime() + (c.fInitialDownload ? 365 * 24 * 60 * 60 : 60));
        // Once initial download has ended, that answer is latched. Without the reset the last case
        // would still see the finished state of the cases before it.
        ResetInitialBlockDownloadLatch();
        WiredPeer& peer = ConnectFully(id);
        peer->fWhitelistedPeer = c.fWhitelisted;
        const uint256 hash = TestHash(id);
        const std::string log = Receive(peer, "inv", std::vector<CInv>{CInv(MSG_TX, hash)});
        EXPECT_EQ(Asked(peer, hash), c.fAsked);
        // Only the "blocks only" case without whitelisting is logged as a violation. The peer in
        // initial download is refused silently, and neither costs points.
        EXPECT_EQ(log.find("inv sent in violation of protocol") != std::string::npos, !c.fWantTxRelay && !c.fWhitelisted);
        // Signalled even where the transaction is not asked for.
        EXPECT_EQ(signalled.hashes.back(), hash);
        EXPECT_EQ(Score(id), 0);
        ++id;
    }

    // A transaction the pool refused since the tip last changed is not asked for again.
    fWantTxRelay = true;
    // The last case left the node in initial download, where nothing is asked for. Unless that is
    // undone, the check below would pass whatever the rejects hold.
    SetMockTime(chain.back()->GetBlockTime() + 60);
    ResetInitialBlockDownloadLatch();
    WiredPeer& peer = ConnectFully(id);
    const uint256 rejected = TestHash(99);
    {
        LOCK(cs_main);
        // The probe has to come before the insert: rejects not yet bound to the current tip would
        // be cleared by the next lookup, and the entry with them.
        CInv probe(MSG_TX, rejected);
        AlreadyHaveInventory(probe); // binds the rejects to the tip
        recentRejects->Insert(rejected);
    }
    Receive(peer, "inv", std::vector<CInv>{CInv(MSG_TX, rejected)});
    EXPECT_FALSE(Asked(peer, rejected));
}

TEST_F(InventoryMessagesTest, ANotFoundHandsTheRequestToTheNextAnnouncerAtOnce)
{
    WiredPeer& first = ConnectFully(1);
    WiredPeer& second = ConnectFully(2);
    WiredPeer& third = ConnectFully(3);
    const CInv tx(MSG_TX, TestHash(1));
    // The order of the announcements is the order of the line: first, second, third.
    for (WiredPeer* peer : {&first, &second, &third}) Receive(*peer, "inv", std::vector<CInv>{tx});
    EXPECT_EQ(Requested(first), std::vector<CInv>{tx});
    EXPECT_TRUE(Requested(second).empty());
    EXPECT_TRUE(Requested(third).empty());

    // A peer that was not asked yet ends only its own turn.
    Receive(third, "notfound", std::vector<CInv>{tx});
    EXPECT_FALSE(Asked(third, tx.hash));
    // The request to the first peer is still open, so the third peer's answer does not move the
    // second one up.
    EXPECT_TRUE(Requested(second).empty());

    // The peer asked has not got it: the next in line is asked in its next cycle, the first peer
    // never again for this announcement.
    Receive(first, "notfound", std::vector<CInv>{tx});
    EXPECT_FALSE(Asked(first, tx.hash));
    EXPECT_EQ(Requested(second), std::vector<CInv>{tx});
    // A full minute is well past the retry interval, so silence now means that the first and third
    // peers have really left the line and are not just waiting.
    nNowMicros += 60 * 1000000;
    EXPECT_TRUE(Requested(first).empty());
    EXPECT_TRUE(Requested(third).empty());

    // With nobody left in line, a new announcer is asked at once.
    Receive(second, "notfound", std::vector<CInv>{tx});
    WiredPeer& fourth = ConnectFully(4);
    Receive(fourth, "inv", std::vector<CInv>{tx});
    EXPECT_EQ(Requested(fourth), std::vector<CInv>{tx});

    // Items never asked of the peer, blocks, and an oversized list change nothing.
    const CInv other(MSG_TX, TestHash(2));
    Receive(first, "inv", std::vector<CInv>{other});
    Receive(second, "inv", std::vector<CInv>{other});
    // The block entry carries the hash of a transaction the peer does have pending; it must not
    // end that request, since the type differs.
    Receive(second, "notfound", std::vector<CInv>{CInv(MSG_TX, TestHash(3)), CInv(MSG_BLOCK, other.hash)});
    // Each entry names a pending transaction, so handling even one of them would end the first
    // peer's request. Unlike an oversized "inv", the list costs no points.
    Receive(first, "notfound", std::vector<CInv>(MAX_INV_ITEMS + 1, other));
    EXPECT_TRUE(Asked(first, other.hash));
    EXPECT_TRUE(Asked(second, other.hash));
    EXPECT_EQ(Requested(first), std::vector<CInv>{other});
    EXPECT_TRUE(Requested(second).empty());
    EXPECT_EQ(Score(1), 0);
    EXPECT_EQ(Score(2), 0);
}

TEST_F(InventoryMessagesTest, AnUnansweredRequestMovesToTheNextAnnouncerAfterItsRetryInterval)
{
    struct Case {
        const char* what;
        int type;
        int64_t nRetry;
    };
    // A lock candidate collects votes for 15 seconds: its items are retried well inside that.
    const Case cases[] = {
        {"transaction", MSG_TX, 5000000},
        {"lock request", MSG_TXLOCK_REQUEST, 2000000},
        {"lock vote", MSG_TXLOCK_VOTE, 2000000},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WiredPeer& silent = ConnectFully(id++);
        WiredPeer& inbound = ConnectFully(id++);
        WiredPeer& laterInbound = ConnectFully(id++);
        // The false makes this peer outbound.
        WiredPeer& outbound = ConnectFully(id++, false);
        // id has already moved on by four, so the cases use the hashes of 105, 109 and 113 and do
        // not meet each other's requests.
        const CInv inv(c.type, TestHash(100 + id));
        for (WiredPeer* peer : {&silent, &inbound, &laterInbound, &outbound}) {
            Receive(*peer, "inv", std::vector<CInv>{inv});
        }
        EXPECT_EQ(Requested(silent), std::vector<CInv>{inv});

        // The outbound announcer, though it announced last, is asked with the first of the others.
        const int64_t nStart = nNowMicros;
        // The interval is exact to the microsecond. For a transaction, nothing moves at 4999999;
        // at 5000000 the inbound and the outbound peer are both asked, and the later inbound one
        // follows at 10000000.
        nNowMicros = nStart + c.nRetry - 1;
        EXPECT_TRUE(Requested(inbound).empty());
        EXPECT_TRUE(Requested(outbound).empty());
        nNowMicros = nStart + c.nRetry;
        EXPECT_EQ(Requested(inbound), std::vector<CInv>{inv});
        EXPECT_EQ(Requested(outbound), std::vector<CInv>{inv});
        EXPECT_TRUE(Requested(laterInbound).empty());
        nNowMicros = nStart + 2 * c.nRetry;
        EXPECT_EQ(Requested(laterInbound), std::vector<CInv>{inv});
        // Winds the clock back so that each case starts at the same instant.
        nNowMicros = nStart;
    }
}

TEST_F(InventoryMessagesTest, PastAFullRequestMapTheRestOfAnInvIsDroppedAndNotedOnce)
{
    WiredPeer& peer = ConnectFully(1);
    // Brings the set to exactly SETASKFOR_MAX_SZ, which still admits one more entry.
    for (size_t i = 0; i < SETASKFOR_MAX_SZ; ++i) peer->setAskFor.insert(TestHash(1000000 + i));
    const std::vector<CInv> first = Entries(MSG_TX, 3, 1);
    const CInv block(MSG_BLOCK, TestHash(100));
    // The first entry fills the map; the block still counts, the rest goes.
    std::vector<CInv> vInv = first;
    vInv.push_back(block);
    vInv.push_back(CInv(MSG_GOVERNANCE_OBJECT_VOTE, TestHash(200)));
    const std::string log = Receive(peer, "inv", vInv);

    EXPECT_TRUE(Asked(peer, first[0].hash));
    EXPECT_EQ(peer->setAskFor.size(), SETASKFOR_MAX_SZ + 1);
    // Just the first transaction and the block get a line of their own.
    EXPECT_EQ(CountOf(log, "got inv: "), 2u) << log;
    EXPECT_NE(log.find("got inv: block " + block.hash.ToString()), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "announcements dropped"), 1u) << log;
    // The three are the second and third transaction and the governance vote. The block between
    // them is not counted, as blocks do not go through the request map.
    EXPECT_NE(log.find("inv: 3 announcements dropped, the request map is full, peer=1\n"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "CNode::AskFor -- WARNING: inventory message dropped"), 1u) << log;
    EXPECT_EQ(signalled.hashes, (std::vector<uint256>{first[0].hash, block.hash}));
    EXPECT_EQ(p2ptest::Commands(peer.Sent()), (std::vector<std::string>{"getheaders", "getdata"}));
    {
        LOCK(peer->cs_inventory);
        // A dropped entry is not marked as known to the peer, so the transaction could still be
        // announced to it.
        EXPECT_FALSE(peer->knownInvFilter.Contains(first[1].hash));
    }

    // A further message is one more note, not a line per entry.
    const std::string again = Receive(peer, "inv", Entries(MSG_TX, 500, 10));
    EXPECT_EQ(CountOf(again, "got inv: "), 0u);
    EXPECT_NE(again.find("inv: 500 announcements dropped"), std::string::npos) << again;
    EXPECT_EQ(CountOf(again, "CNode::AskFor -- WARNING"), 0u) << again;
    // The warning itself is held back this time and counted once for the whole message, not 500
    // times.
    EXPECT_EQ(peer->nSkippedWarnings, 1);
    EXPECT_EQ(Score(1), 0);
}

TEST_F(InventoryMessagesTest, ALargeInvIsTakenASliceATurnAndItsPeersNextMessageWaitsForIt)
{
    const size_t nEntries = 2 * MAX_INVENTORY_PER_TURN + MAX_INVENTORY_PER_TURN / 2;
    WiredPeer& flooder = ConnectFully(1);
    WiredPeer& other = ConnectFully(2);
    flooder.Deliver("inv", p2ptest::Payload(PROTOCOL_VERSION, Entries(MSG_TX, nEntries, 1)));
    flooder.Deliver("ping", p2ptest::Payload(PROTOCOL_VERSION, uint64_t(7)));
    auto held = [&flooder] {
        LOCK(flooder->cs_vProcessMsg);
        return flooder->nHeldMessageUsage;
    };

    // One slice; what is left counts toward the peer's receive pause while it waits.
    EXPECT_TRUE(Turn(flooder));
    EXPECT_EQ(flooder->setAskFor.size(), MAX_INVENTORY_PER_TURN);
    EXPECT_EQ(signalled.hashes.size(), MAX_INVENTORY_PER_TURN);
    EXPECT_GE(held(), nEntries * sizeof(CInv));
    // Meanwhile another peer is served at once.
    Receive(other, "ping", uint64_t(8));
    EXPECT_EQ(p2ptest::Commands(other.Sent()), std::vector<std::string>{"pong"});
    // A peer that does not read its answers gets no further slice.
    flooder->fSendPaused = true;
    Turn(flooder);
    EXPECT_EQ(flooder->setAskFor.size(), MAX_INVENTORY_PER_TURN);
    flooder->fSendPaused = false;

    EXPECT_TRUE(Turn(flooder));
    EXPECT_EQ(flooder->setAskFor.size(), 2 * MAX_INVENTORY_PER_TURN);
    Turn(flooder);
    EXPECT_EQ(flooder->setAskFor.size(), nEntries);
    EXPECT_EQ(held(), 0u);
    // Its next message waits for a turn of its own.
    EXPECT_TRUE(flooder.Sent().empty());
    Turn(flooder);
    EXPECT_EQ(p2ptest::Commands(flooder.Sent()), std::vector<std::string>{"pong"});
    EXPECT_EQ(signalled.hashes.size(), nEntries);
}

TEST_F(InventoryMessagesTest, TheDroppedEntriesOfASlicedInvAreNotedOnceAtItsEnd)
{
    WiredPeer& peer = ConnectFully(1);
    for (size_t i = 0; i <= SETASKFOR_MAX_SZ; ++i) peer->setAskFor.insert(TestHash(1000000 + i));
    ASSERT_TRUE(peer->IsAskForFull());
    // Known blocks are still handled past a full map, a slice's worth a turn; the transactions
    // between them are dropped in both slices.
    const size_t nPairs = MAX_INVENTORY_PER_TURN + MAX_INVENTORY_PER_TURN / 2;
    std::vector<CInv> vInv;
    for (size_t i = 0; i < nPairs; ++i) {
        vInv.emplace_back(MSG_BLOCK, chain[5]->GetBlockHash());
        vInv.emplace_back(MSG_TX, TestHash(i));
    }
    const std::string first = Receive(peer, "inv", vInv);
    EXPECT_EQ(CountOf(first, "announcements dropped"), 0u) << first;
    p2ptest::PeerLogCapture capture;
    Turn(peer);
    const std::string last = capture.Finish();
    EXPECT_EQ(CountOf(last, "announcements dropped"), 1u) << last;
    EXPECT_NE(last.find("inv: " + std::to_string(nPairs) + " announcements dropped, the request map is full, peer=1\n"),
              std::string::npos)
        << last;
    EXPECT_EQ(signalled.hashes.size(), nPairs);
}

TEST_F(InventoryMessagesTest, PastTheBoundInAllTheHolderGivesBackWhatOthersTakeAndANewAnnouncerIsAsked)
{
    WiredPeer& holder = ConnectFully(1);
    WiredPeer& waiting = ConnectFully(2);
    WiredPeer& honest = ConnectFully(3);
    ASSERT_EQ(g_scheduledAskFor.nEntries, 0u);
    // The holder has as many requests scheduled as all peers may have together.
    const std::vector<CInv> held = Entries(MSG_TX, MAPASKFOR_MAX_SZ_IN_ALL, 100000);
    for (const CInv& inv : held) holder->AskFor(inv, nNowMicros);
    EXPECT_FALSE(holder->IsAskForFull());
    // Another announcer of its latest item waits for its turn behind it.
    Receive(waiting, "inv", std::vector<CInv>{held.back()});
    EXPECT_TRUE(Asked(waiting, held.back().hash));
    EXPECT_TRUE(Requested(waiting).empty());

    // Over the bound, a new announcer is still asked.
    const CInv tx(MSG_TX, TestHash(1));
    Receive(honest, "inv", std::vector<CInv>{tx});
    EXPECT_TRUE(Asked(honest, tx.hash));
    EXPECT_EQ(g_scheduledAskFor.nEntries, MAPASKFOR_MAX_SZ_IN_ALL + 2);

    // The holder's next turn gives back what took the node over the bound, its latest requests,
    // as "notfound" would: the waiting announcer's turn comes at once. Then, at its share of a
    // full bound, the holder's own announcement is dropped.
    const CInv more(MSG_TX, TestHash(2));
    const std::string refused = Receive(holder, "inv", std::vector<CInv>{more});
    EXPECT_FALSE(Asked(holder, more.hash));
    EXPECT_NE(refused.find("inv: 1 announcements dropped"), std::string::npos) << refused;
    EXPECT_NE(refused.find("askfor: 2 requests given back"), std::string::npos) << refused;
    EXPECT_EQ(g_scheduledAskFor.nEntries, MAPASKFOR_MAX_SZ_IN_ALL);
    EXPECT_FALSE(Asked(holder, held.back().hash));
    EXPECT_FALSE(Asked(holder, held[held.size() - 2].hash));
    EXPECT_TRUE(Asked(holder, held.front().hash));
    EXPECT_EQ(holder->mapAskFor.size(), MAPASKFOR_MAX_SZ_IN_ALL - 2);
    EXPECT_EQ(Requested(waiting), std::vector<CInv>{held.back()});

    // What others take the holder gives back, at most ASKFOR_TRIM_PER_TURN a turn.
    const size_t nTaken = ASKFOR_TRIM_PER_TURN + 300;
    WiredPeer& newcomer = ConnectFully(4);
    Receive(newcomer, "inv", Entries(MSG_TX, nTaken, 10));
    while (!newcomer->pendingInv.empty()) Turn(newcomer);
    ASSERT_EQ(newcomer->mapAskFor.size(), nTaken);
    const size_t nBefore = holder->mapAskFor.size();
    Turn(holder);
    EXPECT_EQ(holder->mapAskFor.size(), nBefore - ASKFOR_TRIM_PER_TURN);
    Turn(holder);
    Turn(holder);
    EXPECT_EQ(g_scheduledAskFor.nEntries, MAPASKFOR_MAX_SZ_IN_ALL);
    EXPECT_EQ(holder->mapAskFor.size(), nBefore - nTaken + 1);
    EXPECT_EQ(Score(1), 0);
}

TEST_F(InventoryMessagesTest, MempoolAnnouncesWhatThePeerDoesNotKnowOnce)
{
    using Hashes = std::multiset<uint256>;
    std::vector<CTransaction> pooled;
    auto addToPool = [&](uint32_t n) {
        pooled.emplace_back(mempooltest::AddTx(mempool, chaintest::MakeTx({mempooltest::ChainOutpoint(n)}, {1000}),
                                               mempooltest::EntryBuilder()));
        return pooled.back().GetHash();
    };
    for (uint32_t n = 1; n <= 3; n++) addToPool(n);
    Hashes all;
    for (const CTransaction& tx : pooled) all.insert(tx.GetHash());

    // Each hash as often as it was announced.
    auto announced = [](WiredPeer& peer) {
        std::multiset<uint256> hashes;
        for (const std::vector<CInv>& vInv : p2ptest::InventoriesOf(peer.Sent(), "inv")) {
            for (const CInv& inv : vInv) {
                EXPECT_EQ(inv.type, MSG_TX);
                hashes.insert(inv.hash);
            }
        }
        return hashes;
    };
    WiredPeer& peer = ConnectFully(1);
    Receive(peer, "mempool");
    EXPECT_EQ(announced(peer), all);
    // A repeat has nothing new to tell.
    Receive(peer, "mempool");
    Receive(peer, "mempool");
    EXPECT_TRUE(announced(peer).empty());
    // What joins the pool is told on the next request; what the peer announced itself is not.
    const uint256 added = addToPool(4);
    const uint256 fromPeer = addToPool(5);
    Receive(peer, "inv", std::vector<CInv>{CInv(MSG_TX, fromPeer)});
    peer.Sent();
    Receive(peer, "mempool");
    EXPECT_EQ(announced(peer), Hashes{added});
    all.insert(added);
    all.insert(fromPeer);

    // A peer's filter chooses among the transactions it does not know.
    WiredPeer& filtered = ConnectBloomPeer(2);
    CBloomFilter filter(10, 0.0001, 0, BLOOM_UPDATE_NONE);
    filter.Insert(pooled[1].GetHash());
    Receive(filtered, "filterload", filter);
    Receive(filtered, "mempool");
    EXPECT_EQ(announced(filtered), Hashes{pooled[1].GetHash()});
    // Once its filter is cleared, a whole answer comes again when the minute is over.
    Receive(filtered, "filterclear");
    nNowMicros += MEMPOOL_WHOLE_WALK_INTERVAL_MICROS;
    Receive(filtered, "mempool");
    Hashes rest = all;
    rest.erase(pooled[1].GetHash());
    EXPECT_EQ(announced(filtered), rest);

    // Over the upload target only a whitelisted peer is answered.
    connman.SetUploadTarget(1);
    connman.RecordBytesSent(1);
    WiredPeer& plain = ConnectFully(3);
    WiredPeer& whitelisted = ConnectFully(4);
    whitelisted->fWhitelistedPeer = true;
    const std::string log = Receive(plain, "mempool");
    EXPECT_TRUE(plain->fDisconnectRequested);
    EXPECT_TRUE(announced(plain).empty());
    EXPECT_NE(log.find("mempool request with bandwidth limit reached, disconnect peer=3\n"), std::string::npos);
    Receive(whitelisted, "mempool");
    EXPECT_EQ(announced(whitelisted), all);
}

// A peer that repeats "mempool" with a filter that matches little is answered from where its last
// answer ended: what entered the pool since. A change of its filter brings the whole pool again,
// but at most once a minute; sooner, the whole walk waits for the first request after the minute.
TEST_F(InventoryMessagesTest, RepeatedMempoolLooksAtWhatEnteredSinceTheLastAnswer)
{
    auto addToPool = [](uint32_t n) {
        return CTransaction(mempooltest::AddTx(mempool, chaintest::MakeTx({mempooltest::ChainOutpoint(n)}, {1000}),
                                               mempooltest::EntryBuilder()))
            .GetHash();
    };
    auto announced = [](WiredPeer& peer) {
        std::set<uint256> hashes;
        for (const std::vector<CInv>& vInv : p2ptest::InventoriesOf(peer.Sent(), "inv")) {
            for (const CInv& inv : vInv) hashes.insert(inv.hash);
        }
        return hashes;
    };
    const uint256 old = addToPool(1);
    const uint256 other = addToPool(2);

    WiredPeer& peer = ConnectBloomPeer(1);
    Receive(peer, "filterload", CBloomFilter(10, 0.0001, 0, BLOOM_UPDATE_NONE));
    Receive(peer, "mempool");
    EXPECT_TRUE(announced(peer).empty());

    // The filter now matches a transaction that was in the pool at the last answer, and one that
    // enters after it: within the minute only the newcomer is looked at.
    const uint256 newcomer = addToPool(3);
    Receive(peer, "filteradd", BytesOf(old));
    Receive(peer, "filteradd", BytesOf(newcomer));
    Receive(peer, "mempool");
    EXPECT_EQ(announced(peer), std::set<uint256>{newcomer});
    nNowMicros += MEMPOOL_WHOLE_WALK_INTERVAL_MICROS - 1;
    Receive(peer, "mempool");
    EXPECT_TRUE(announced(peer).empty());

    // Once the minute is over, the next request walks the whole pool; the one after it does not.
    nNowMicros += 1;
    Receive(peer, "mempool");
    EXPECT_EQ(announced(peer), std::set<uint256>{old});
    Receive(peer, "filteradd", BytesOf(other));
    Receive(peer, "mempool");
    EXPECT_TRUE(announced(peer).empty());

    // Another connection has its own first answer.
    WiredPeer& second = ConnectBloomPeer(2);
    CBloomFilter matchesOther(10, 0.0001, 0, BLOOM_UPDATE_NONE);
    matchesOther.Insert(other);
    Receive(second, "filterload", matchesOther);
    Receive(second, "mempool");
    EXPECT_EQ(announced(second), std::set<uint256>{other});
}

} // namespace
