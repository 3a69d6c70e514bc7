// The read-only questions asked of the chain state, on the fixture chain.
#include "node_fixture.h"

#include "chain/tx_test_util.h"
#include "chain/validation_state.h"
#include "util/log_capture.h"
#include "validation/chainstate_queries.h"
#include "validation/mempool_accept.h"

using nodetest::FixtureBlocks;

namespace {

// Checks the read-only queries for coins, block hashes, index records and locator forks against a
// chain whose tip is fixture block 150. The base set-up runs before the fixture blocks are loaded,
// so every test starts with that chain connected. The tests then change shared globals, such as
// the coins cache, the tip or the index flags, and compare the answers. Where the tip is removed,
// cs_main stays held until it is back.
class ChainStateQueriesTest : public nodetest::NodeTest
{
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        LoadFixture();
    }

    uint160 KeyHash() const { return signer.key.pubkey.GetID(); }
};

} // namespace

TEST_F(ChainStateQueriesTest, CoinsAreFoundWithTheirHeightAndDepth)
{
    // Depth counts the coin's own block: with the tip at 150, a coin from block 150 has 150 - 150
    // + 1 = 1 confirmation and one from block 1 has 150.
    EXPECT_EQ(GetUTXOHeight(FixtureCoinbase(150)), 150);
    EXPECT_EQ(GetUTXOConfirmations(FixtureCoinbase(150)), 1);
    EXPECT_EQ(GetUTXOConfirmations(FixtureCoinbase(1)), 150);
    Coin coin;
    EXPECT_TRUE(GetUTXOCoin(FixtureCoinbase(7), coin));
    EXPECT_EQ(coin.out.nValue, FixtureCoinbaseValue(7));
    EXPECT_TRUE(coin.IsCoinBase());

    // Never there, and spent in the cache only.
    EXPECT_EQ(GetUTXOHeight(COutPoint(FixtureBlocks()[7].vtx[0].GetHash(), 1)), -1);
    {
        LOCK(cs_main);
        // Nothing is flushed after this spend, so the failures below show that the queries answer
        // through the coins cache.
        ASSERT_TRUE(pcoinsTip->SpendCoin(FixtureCoinbase(5)));
    }
    EXPECT_FALSE(GetUTXOCoin(FixtureCoinbase(5), coin));
    EXPECT_EQ(GetUTXOHeight(FixtureCoinbase(5)), -1);
    EXPECT_EQ(GetUTXOConfirmations(FixtureCoinbase(5)), -1);

    // Without a tip a known coin has no depth.
    LOCK(cs_main);
    CBlockIndex* pindexTip = chainActive.Tip();
    // The height is stored with the coin and is still 8, while the depth needs a tip to count from
    // and becomes -1.
    chainActive.SetTip(nullptr);
    EXPECT_EQ(GetUTXOHeight(FixtureCoinbase(8)), 8);
    EXPECT_EQ(GetUTXOConfirmations(FixtureCoinbase(8)), -1);
    chainActive.SetTip(pindexTip);
}

TEST_F(ChainStateQueriesTest, BlockHashesByHeight)
{
    struct Case {
        int nHeight;
        bool fFound;
        uint256 hash;
    };
    // Height -1 means the tip, here block 150; 151 and -2 are the first values outside the
    // accepted range on either side.
    const std::vector<Case> cases = {
        {-1, true, FixtureBlocks()[150].GetHash()}, {0, true, FixtureBlocks()[0].GetHash()},
        {77, true, FixtureBlocks()[77].GetHash()},  {150, true, FixtureBlocks()[150].GetHash()},
        {151, false, uint256()},                    {-2, false, uint256()},
    };
    for (const Case& c : cases) {
        uint256 hash;
        EXPECT_EQ(GetBlockHash(hash, c.nHeight), c.fFound) << c.nHeight;
        if (c.fFound) {
            EXPECT_EQ(hash, c.hash) << c.nHeight;
        }
    }
    LOCK(cs_main);
    CBlockIndex* pindexTip = chainActive.Tip();
    chainActive.SetTip(nullptr);
    uint256 hash;
    EXPECT_FALSE(GetBlockHash(hash));
    chainActive.SetTip(pindexTip);
}

TEST_F(ChainStateQueriesTest, TheIndexQueriesAnswerOnlyWhileTheirIndexIsOn)
{
    uint256 hash;
    CSpentIndexValue spent;
    std::vector<uint256> hashes;
    std::vector<std::pair<CAddressIndexKey, CAmount>> addressIndex;
    std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>> unspent;
    LogCapture log;
    EXPECT_FALSE(GetSpentIndex(CSpentIndexKey(FixtureCoinbase(1).hash, 0), spent));
    EXPECT_FALSE(GetTimestampIndex(0xffffffff, 0, hashes));
    EXPECT_FALSE(GetAddressIndex(KeyHash(), ADDRESS_TYPE_KEY_HASH, addressIndex));
    EXPECT_FALSE(GetAddressUnspent(KeyHash(), ADDRESS_TYPE_KEY_HASH, unspent));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("ERROR: Timestamp index not enabled\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR: address index not enabled\n"), std::string::npos);
    EXPECT_EQ(text.find("spent"), std::string::npos);

    // The flags go on after the 150 fixture blocks were connected, so those blocks left no index
    // records and the counts below cover only block 151.
    fSpentIndex = true;
    fTimestampIndex = true;
    fAddressIndex = true;
    // A spend the pool holds is found before any block has it.
    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, state, CTransaction(spend), false, nullptr));
    }
    const CSpentIndexKey key(FixtureCoinbase(1).hash, 0);
    ASSERT_TRUE(GetSpentIndex(key, spent));
    EXPECT_EQ(spent.txid, spend.GetHash());
    // A height of -1 marks a spend known only from the pool; once block 151 holds it, the same key
    // returns that height.
    EXPECT_EQ(spent.blockHeight, -1);

    const CBlock block = MakeBlock(Tip(), {spend}, 10000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    ASSERT_TRUE(GetSpentIndex(key, spent));
    EXPECT_EQ(spent.blockHeight, 151);

    ASSERT_TRUE(GetTimestampIndex(block.nTime, block.nTime, hashes));
    EXPECT_EQ(hashes, std::vector<uint256>{block.GetHash()});

    ASSERT_TRUE(GetAddressUnspent(KeyHash(), ADDRESS_TYPE_KEY_HASH, unspent));
    ASSERT_EQ(unspent.size(), 2u); // the new coinbase and the spend's output
    ASSERT_TRUE(GetAddressIndex(KeyHash(), ADDRESS_TYPE_KEY_HASH, addressIndex, 151, 151));
    EXPECT_EQ(addressIndex.size(), 3u); // and the spent input
}

TEST_F(ChainStateQueriesTest, TheForkOfALocatorIsItsFirstHashOnTheChain)
{
    CBlockIndex* pindexTip = Tip();
    // Its parent is block 149, so it sits at height 150 beside the tip, known to the block index
    // but not part of chainActive.
    CBlockIndex* pindexSide = Store(MakeBlock(pindexTip->pprev, {}, 0, 2));
    LOCK(cs_main);
    const uint256 unknown = chaintest::TestHash(1);
    struct Case {
        const char* name;
        std::vector<uint256> hashes;
        const CBlockIndex* pindexFork;
    };
    // A hash that is unknown or off the chain is passed over and the next one is tried; when none
    // matches, the genesis block is the answer.
    const std::vector<Case> cases = {
        {"empty", {}, chainActive.Genesis()},
        {"unknown only", {unknown}, chainActive.Genesis()},
        {"a side block first", {pindexSide->GetBlockHash(), chainActive[100]->GetBlockHash()}, chainActive[100]},
        {"unknown, then the tip", {unknown, pindexTip->GetBlockHash()}, pindexTip},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindForkInGlobalIndex(chainActive, CBlockLocator(c.hashes)), c.pindexFork) << c.name;
    }
    // An empty chain has no genesis block to fall back on, so even the hash of an indexed block
    // gives null.
    EXPECT_EQ(FindForkInGlobalIndex(CChain(), CBlockLocator({pindexTip->GetBlockHash()})), nullptr);
}
