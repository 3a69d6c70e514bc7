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

constexpr int MSG_UNKNOWN = 20;

class InventoryMessagesTest : public p2ptest::SyntheticChainPeerTest
{
protected:
    void TearDown() override
    {
        fImporting = false;
        SyntheticChainPeerTest::TearDown();
    }

    static bool Asked(WiredPeer& peer, const uint256& hash) { return peer->setAskFor.count(hash) != 0; }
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

    p2ptest::InventorySignalLog signalled;
};

TEST_F(InventoryMessagesTest, OversizedInventoryCostsTwentyPoints)
{
    NodeId id = 1;
    for (const char* command : {"inv", "getdata"}) {
        SCOPED_TRACE(command);
        WiredPeer& largest = ConnectFully(id++);
        WiredPeer& tooLarge = ConnectFully(id++);
        EXPECT_FALSE(Refused(Receive(largest, command, Entries(MSG_UNKNOWN, MAX_INV_ITEMS, 1))));
        EXPECT_EQ(Score(largest->nId), 0);
        const std::string log = Receive(tooLarge, command, Entries(MSG_UNKNOWN, MAX_INV_ITEMS + 1, 1));
        EXPECT_TRUE(Refused(log));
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
    const std::string log = Receive(
        peer, "inv", std::vector<CInv>{CInv(MSG_UNKNOWN, unknown), CInv(MSG_TX, tx), CInv(MSG_BLOCK, block)});
    EXPECT_NE(log.find("got inv of unknown type 20: " + unknown.ToString() + " peer=1\n"), std::string::npos);
    EXPECT_NE(log.find("got inv: tx " + tx.ToString() + "  new peer=1\n"), std::string::npos);
    EXPECT_NE(log.find("got inv: block " + block.ToString() + "  have peer=1\n"), std::string::npos);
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
    const std::vector<p2ptest::SentMessage> sent = peer.Sent();
    ASSERT_EQ(p2ptest::Commands(sent), (std::vector<std::string>{"getheaders", "getdata"}));
    CDataStream getheaders = sent[0].payload;
    CBlockLocator locator;
    uint256 hashStop;
    getheaders >> locator >> hashStop;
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
    WiredPeer& peer = ConnectFully(id);
    Receive(peer, "inv", std::vector<CInv>{CInv(MSG_BLOCK, TestHash(600))});
    EXPECT_TRUE(peer.Sent().empty());
}

TEST_F(InventoryMessagesTest, HeaderRequestWaitsWhereTheNetworkDelaysIt)
{
    // The test network puts off header requests while the best header is older than 30 days.
    SelectParams(CBaseChainParams::TESTNET);
    ASSERT_GT(Params().DelayGetHeadersTime(), 0);
    WiredPeer& peer = ConnectFully(1);
    SetMockTime(chain.back()->GetBlockTime() + Params().DelayGetHeadersTime() + 1);
    const uint256 hash = TestHash(7);
    const std::string log = Receive(peer, "inv", std::vector<CInv>{CInv(MSG_BLOCK, hash)});
    EXPECT_TRUE(peer.Sent().empty());
    EXPECT_NE(log.find("delaying getheaders (700) " + hash.ToString() + " to peer=1\n"), std::string::npos);
    {
        LOCK(peer->cs_inventory);
        EXPECT_EQ(peer->vDelayedHeaderRequests, std::vector<uint256>{hash});
    }

    SetMockTime(chain.back()->GetBlockTime() + Params().DelayGetHeadersTime() - 1);
    Receive(peer, "inv", std::vector<CInv>{CInv(MSG_BLOCK, TestHash(8))});
    EXPECT_EQ(peer.SentCommands(), std::vector<std::string>{"getheaders"});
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
        SetMockTime(chain.back()->GetBlockTime() + (c.fInitialDownload ? 365 * 24 * 60 * 60 : 60));
        ResetInitialBlockDownloadLatch();
        WiredPeer& peer = ConnectFully(id);
        peer->fWhitelistedPeer = c.fWhitelisted;
        const uint256 hash = TestHash(id);
        const std::string log = Receive(peer, "inv", std::vector<CInv>{CInv(MSG_TX, hash)});
        EXPECT_EQ(Asked(peer, hash), c.fAsked);
        EXPECT_EQ(log.find("inv sent in violation of protocol") != std::string::npos, !c.fWantTxRelay && !c.fWhitelisted);
        EXPECT_EQ(signalled.hashes.back(), hash);
        EXPECT_EQ(Score(id), 0);
        ++id;
    }

    // A transaction the pool refused since the tip last changed is not asked for again.
    fWantTxRelay = true;
    SetMockTime(chain.back()->GetBlockTime() + 60);
    ResetInitialBlockDownloadLatch();
    WiredPeer& peer = ConnectFully(id);
    const uint256 rejected = TestHash(99);
    {
        LOCK(cs_main);
        CInv probe(MSG_TX, rejected);
        AlreadyHaveInventory(probe); // binds the rejects to the tip
        recentRejects->Insert(rejected);
    }
    Receive(peer, "inv", std::vector<CInv>{CInv(MSG_TX, rejected)});
    EXPECT_FALSE(Asked(peer, rejected));
}

TEST_F(InventoryMessagesTest, MempoolIsAnnouncedThroughThePeersFilter)
{
    std::vector<CTransaction> pooled;
    for (uint32_t n = 1; n <= 3; n++) {
        pooled.emplace_back(mempooltest::AddTx(mempool, chaintest::MakeTx({mempooltest::ChainOutpoint(n)}, {1000}),
                                               mempooltest::EntryBuilder()));
    }
    std::set<uint256> all;
    for (const CTransaction& tx : pooled) all.insert(tx.GetHash());

    auto announced = [](WiredPeer& peer) {
        std::set<uint256> hashes;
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

    {
        LOCK(peer->cs_filter);
        peer->pBloomFilter = std::make_unique<CBloomFilter>(10, 0.0001, 0, BLOOM_UPDATE_NONE);
        peer->pBloomFilter->Insert(pooled[1].GetHash());
    }
    Receive(peer, "mempool");
    EXPECT_EQ(announced(peer), std::set<uint256>{pooled[1].GetHash()});

    // Over the upload target only a whitelisted peer is answered.
    connman.SetUploadTarget(1);
    connman.RecordBytesSent(1);
    WiredPeer& plain = ConnectFully(2);
    WiredPeer& whitelisted = ConnectFully(3);
    whitelisted->fWhitelistedPeer = true;
    const std::string log = Receive(plain, "mempool");
    EXPECT_TRUE(plain->fDisconnectRequested);
    EXPECT_TRUE(announced(plain).empty());
    EXPECT_NE(log.find("mempool request with bandwidth limit reached, disconnect peer=2\n"), std::string::npos);
    Receive(whitelisted, "mempool");
    EXPECT_EQ(announced(whitelisted), all);
}

} // namespace
