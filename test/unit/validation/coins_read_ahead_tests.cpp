// Reading the next block's coins ahead while chain activation connects stored blocks: the coins
// come into the side cache, the chain state ends as without it, and a disconnection empties it.
#include "node_fixture.h"

#include "chain/coins_db.h"
#include "chain/coins_prefetch.h"
#include "validation/chain_activation.h"
#include "validation/tip_update.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

class CoinsReadAheadTest : public nodetest::NodeTest
{
protected:
    void TearDown() override
    {
        {
            LOCK(cs_main);
            pcoinsTip.reset();
            pcoinsprefetch.reset();
        }
        NodeTest::TearDown();
    }

    // The node's stack of views: the coins cache on the read-ahead view on the database.
    static void InstallReadAhead()
    {
        LOCK(cs_main);
        ASSERT_TRUE(pcoinsTip->Flush());
        pcoinsprefetch = std::make_unique<CCoinsViewPrefetch>(pcoinsdbview.get(), pcoinsdbview.get());
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsprefetch.get());
    }

    static std::string Serialized(const CTxOut& out, int nHeight, bool fCoinBase)
    {
        CDataStream ss(SER_DISK, CLIENT_VERSION);
        ss << Coin(CTxOut(out), nHeight, fCoinBase);
        return ss.str();
    }
};

} // namespace

TEST_F(CoinsReadAheadTest, StoredBlocksConnectWithTheNextOnesCoinsReadAheadAndEndAsTheyMust)
{
    LoadFixture(110);
    InstallReadAhead();
    std::map<COutPoint, std::string> expected = CoinsOnDisk();
    // Three blocks, each spending two fixture coinbases with a transaction whose output the next
    // transaction of the block spends, all stored before the first activation, so that each
    // connection has the next block to read ahead.
    const CBlockIndex* pindexPrev = Tip();
    for (int b = 0; b < 3; b++) {
        const int h = 1 + 2 * b;
        const CAmount nIn = FixtureCoinbaseValue(h) + FixtureCoinbaseValue(h + 1);
        const CMutableTransaction first = Spend({FixtureCoinbase(h), FixtureCoinbase(h + 1)}, {ToKey(nIn - 1000)});
        const CMutableTransaction second = Spend({COutPoint(first.GetHash(), 0)}, {ToKey(nIn - 2000)});
        const CBlock block = MakeBlock(pindexPrev, {first, second}, 2000);
        pindexPrev = Store(block);
        ASSERT_EQ(expected.erase(FixtureCoinbase(h)) + expected.erase(FixtureCoinbase(h + 1)), 2u);
        expected[COutPoint(block.vtx[0].GetHash(), 0)] = Serialized(block.vtx[0].vout[0], pindexPrev->nHeight, true);
        expected[COutPoint(second.GetHash(), 0)] = Serialized(second.vout[0], pindexPrev->nHeight, false);
    }
    while (Tip() != pindexPrev) {
        if (!Activate()) break;
    }
    EXPECT_EQ(Tip(), pindexPrev);
    EXPECT_EQ(CoinsOnDisk(), expected);
}

TEST_F(CoinsReadAheadTest, TheCacheAboveAnswersFirstAndWritesOrDisconnectionsEmptyTheSideCache)
{
    LoadFixture(110);
    InstallReadAhead();
    const CAmount nIn = FixtureCoinbaseValue(1);
    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(nIn - 1000)});
    const CMutableTransaction inside = Spend({COutPoint(spend.GetHash(), 0)}, {ToKey(nIn - 2000)});
    const CBlock block = MakeBlock(Tip(), {spend, inside}, 2000);

    // Only coins the database holds, not those created inside the block, read by the view's
    // thread from the stored block.
    CDiskBlockPos pos;
    {
        LOCK(cs_main);
        pos = Store(block)->GetBlockPos();
    }
    pcoinsprefetch->ReadAhead(pos, Params().GetConsensus());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pcoinsprefetch->SideCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(pcoinsprefetch->SideCount(), 1u);
    {
        LOCK(cs_main);
        // The coins cache's spend hides the side cache's copy.
        ASSERT_TRUE(pcoinsTip->SpendCoin(FixtureCoinbase(1)));
        EXPECT_FALSE(pcoinsTip->HaveCoin(FixtureCoinbase(1)));
        EXPECT_TRUE(pcoinsprefetch->HaveCoin(FixtureCoinbase(1)));
        // Written down: the side cache is empty and the database answers.
        ASSERT_TRUE(pcoinsTip->Flush());
        EXPECT_EQ(pcoinsprefetch->SideCount(), 0u);
        EXPECT_FALSE(pcoinsprefetch->HaveCoin(FixtureCoinbase(1)));
    }

    pcoinsprefetch->ReadAheadNow(MakeBlock(Tip(), {Spend({FixtureCoinbase(2)}, {ToKey(nIn - 1000)})}, 1000));
    EXPECT_EQ(pcoinsprefetch->SideCount(), 1u);
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(DisconnectTip(state, Params()));
    }
    EXPECT_EQ(pcoinsprefetch->SideCount(), 0u);
}

TEST_F(CoinsReadAheadTest, AWriteWhileAReadRunsDropsWhatTheReadFound)
{
    LoadFixture(110);
    {
        LOCK(cs_main);
        ASSERT_TRUE(pcoinsTip->Flush());
    }
    // A source that, at its first read, has the view written through, as a flush would.
    class WritingSource : public CCoinsView
    {
    public:
        CCoinsViewPrefetch* view = nullptr;
        bool GetCoin(const COutPoint& outpoint, Coin& coin) const override
        {
            if (view != nullptr) {
                CCoinsMap none;
                (void)view->BatchWrite(none, uint256()); // what it does to the read counts, not its answer
            }
            return pcoinsdbview->GetCoin(outpoint, coin);
        }
    } source;
    CCoinsViewPrefetch view(pcoinsdbview.get(), &source);
    source.view = &view;
    const CAmount nIn = FixtureCoinbaseValue(1);
    view.ReadAheadNow(MakeBlock(Tip(), {Spend({FixtureCoinbase(1), FixtureCoinbase(2)}, {ToKey(2 * nIn - 1000)})},
                                1000));
    EXPECT_EQ(view.SideCount(), 0u);

    // One block of coins ahead and the block before it, no more.
    source.view = nullptr;
    for (int h = 3; h <= 5; h++) view.ReadAheadNow(MakeBlock(Tip(), {Spend({FixtureCoinbase(h)}, {ToKey(nIn - 1000)})}, 1000));
    EXPECT_EQ(view.SideCount(), 2u);
    Coin coin;
    EXPECT_FALSE(view.GetCoin(COutPoint(uint256S("ab"), 0), coin));
    EXPECT_EQ(view.SideCount(), 2u);
    view.Clear();
    EXPECT_EQ(view.SideCount(), 0u);
}
