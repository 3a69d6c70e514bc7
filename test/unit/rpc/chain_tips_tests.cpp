// The tips of the block tree and the commands that move the active chain or check it: side
// branches fully validated and never validated, headers without blocks, blocks invalidated and
// reconsidered, and the stored chain verified.
#include "chain_rpc_fixture.h"

#include "chain/validation_state.h"
#include "rpc/blockchain.h"
#include "util/log_capture.h"
#include "validation/block_acceptance.h"

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

using nodetest::FixtureBlocks;
using rpctest::ErrorOf;

namespace {

struct TipRow {
    uint256 hash;
    std::string status;
    int branchlen;
    bool operator==(const TipRow& o) const { return hash == o.hash && status == o.status && branchlen == o.branchlen; }
};

void PrintTo(const TipRow& t, std::ostream* os)
{
    *os << "(" << t.hash.GetHex() << ", " << t.status << ", " << t.branchlen << ")";
}

class ChainTipsTest : public rpctest::ChainRPCTest
{
protected:
    void SetUp() override
    {
        ChainRPCTest::SetUp();
        LoadFixture();
    }

    static std::vector<TipRow> Tips(const std::string& json = "[]")
    {
        std::vector<TipRow> rows;
        const UniValue tips = Call(getchaintips, json);
        for (const UniValue& tip : tips.getValues()) {
            rows.push_back({uint256S(tip["hash"].get_str()), tip["status"].get_str(), tip["branchlen"].get_int()});
        }
        return rows;
    }

    static uint256 Fixture(int nHeight) { return FixtureBlocks()[nHeight].GetHash(); }
    static uint256 BestHash() { return uint256S(Call(getbestblockhash).get_str()); }
};

} // namespace

TEST_F(ChainTipsTest, TheActiveTipAloneAndTheFilters)
{
    EXPECT_EQ(Tips(), (std::vector<TipRow>{{Fixture(150), "active", 0}}));
    const UniValue tip = Call(getchaintips)[0];
    EXPECT_EQ(tip.getKeys(), (std::vector<std::string>{"height", "hash", "difficulty", "chainwork", "branchlen", "status"}));
    EXPECT_EQ(tip["height"].get_int(), 150);
    EXPECT_EQ(tip["chainwork"].get_str(), Tip()->nChainWork.GetHex());
    EXPECT_EQ(Tips("[0]"), std::vector<TipRow>{});
    EXPECT_EQ(Tips("[10, 1]"), std::vector<TipRow>{});
    EXPECT_EQ(ErrorOf(getchaintips, "[\"1\"]").message, "JSON value is not an integer as expected");
}

TEST_F(ChainTipsTest, ABranchLeftByAReorganisationIsAValidForkAndAStoredOneValidHeaders)
{
    // A side branch stored but never connected, and a longer branch that takes over from 149.
    CBlockIndex* pindexStored = Store(MakeBlock(Store(MakeBlock(EntryOf(Fixture(145)), {}, 0, 2)), {}, 0, 2));
    const CBlock fork150 = MakeBlock(EntryOf(Fixture(149)), {}, 0, 2);
    ASSERT_TRUE(ProcessNewBlock(Params(), &fork150, true, nullptr, nullptr));
    const CBlock fork151 = MakeBlock(EntryOf(fork150.GetHash()), {}, 0, 2);
    ASSERT_TRUE(ProcessNewBlock(Params(), &fork151, true, nullptr, nullptr));
    ASSERT_EQ(BestHash(), fork151.GetHash());

    const std::vector<TipRow> expected{
        {fork151.GetHash(), "active", 0},
        {Fixture(150), "valid-fork", 1},
        {pindexStored->GetBlockHash(), "valid-headers", 2},
    };
    EXPECT_EQ(Tips(), expected);
    EXPECT_EQ(Tips("[1]"), std::vector<TipRow>(expected.begin(), expected.begin() + 1));
    EXPECT_EQ(Tips("[5, 2]"), std::vector<TipRow>(expected.begin() + 2, expected.end()));
    // Tips skipped for their branch do not use up the count.
    EXPECT_EQ(Tips("[1, 1]"), std::vector<TipRow>(expected.begin() + 1, expected.begin() + 2));
    EXPECT_EQ(Call(getblock, HashParam(150))["confirmations"].get_int(), -1);
}

TEST_F(ChainTipsTest, HeadersWithoutTheirBlocksAreHeadersOnly)
{
    CValidationState state;
    const CBlock block151 = MakeBlock(Tip());
    ASSERT_TRUE(ProcessNewBlockHeaders({block151}, state, Params())) << FormatStateMessage(state);
    const CBlock block152 = MakeBlock(EntryOf(block151.GetHash()));
    ASSERT_TRUE(ProcessNewBlockHeaders({block152}, state, Params())) << FormatStateMessage(state);

    // The active tip is reported although a known header builds on it.
    EXPECT_EQ(Tips(), (std::vector<TipRow>{{block152.GetHash(), "headers-only", 2}, {Fixture(150), "active", 0}}));
    const UniValue info = Call(getblockchaininfo);
    EXPECT_EQ(info["headers"].get_int(), 152);
    EXPECT_EQ(info["blocks"].get_int(), 150);
    // The headers are known, but off the active chain.
    EXPECT_EQ(Call(getblockheader, "[" + Quoted(block152.GetHash()) + "]")["confirmations"].get_int(), -1);
    EXPECT_EQ(Call(getblockheaders, HashParam(150)).size(), 1u);
}

TEST_F(ChainTipsTest, InvalidatedBlocksAndTheirReconsideration)
{
    EXPECT_TRUE(Call(invalidateblock, HashParam(150)).isNull());
    EXPECT_EQ(BestHash(), Fixture(149));
    EXPECT_EQ(Tips(), (std::vector<TipRow>{{Fixture(150), "invalid", 1}, {Fixture(149), "active", 0}}));
    EXPECT_TRUE(Call(reconsiderblock, HashParam(150)).isNull());
    EXPECT_EQ(BestHash(), Fixture(150));
    EXPECT_EQ(Tips(), (std::vector<TipRow>{{Fixture(150), "active", 0}}));

    // Two below the tip: its descendants go with it, and come back with it.
    Call(invalidateblock, HashParam(148));
    EXPECT_EQ(BestHash(), Fixture(147));
    EXPECT_EQ(Tips(), (std::vector<TipRow>{{Fixture(150), "invalid", 3}, {Fixture(147), "active", 0}}));
    Call(reconsiderblock, HashParam(148));
    EXPECT_EQ(BestHash(), Fixture(150));

    // A hash the index does not know changes nothing.
    for (rpcfn_type actor : {invalidateblock, reconsiderblock}) {
        const rpctest::CallError e = ErrorOf(actor, "[\"" + uint256S("ab").GetHex() + "\"]");
        EXPECT_EQ(e.code, RPC_INVALID_ADDRESS_OR_KEY);
        EXPECT_EQ(e.message, "Block not found");
    }
    EXPECT_EQ(BestHash(), Fixture(150));
    EXPECT_EQ(ErrorOf(invalidateblock, "[1]").message, "JSON value is not a string as expected");
}

TEST_F(ChainTipsTest, TheStoredChainVerifies)
{
    EXPECT_TRUE(Call(verifychain, "[4, 0]").get_bool());
    EXPECT_TRUE(Call(verifychain, "[]").get_bool());
    EXPECT_TRUE(Call(verifychain, "[1, 10]").get_bool());
    EXPECT_EQ(ErrorOf(verifychain, "[\"4\"]").message, "JSON value is not an integer as expected");

    // A block that no longer reads back fails the check.
    CBlockIndex* pindex = EntryOf(Fixture(145));
    LOCK(cs_main);
    const uint32_t nDataPos = pindex->nDataPos;
    pindex->nDataPos = nDataPos + 1;
    {
        LogCapture log;
        EXPECT_FALSE(Call(verifychain, "[0, 10]").get_bool());
    }
    EXPECT_TRUE(Call(verifychain, "[0, 3]").get_bool());
    pindex->nDataPos = nDataPos;
}
