// The block check against its parent: finality, the mip0001 limits and the coinbase height.
#include "chain/block_check.h"
#include "chain/tx_check.h"
#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/contextual_block_check.h"
#include "chain/validation_state.h"
#include "chain/versionbits.h"
#include "chainparams/chainparams.h"
#include "header_tree.h"
#include "primitives/merkle.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "tx_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using chaintest::MakeTx;
using chaintest::TestHash;
using headertree::HeaderSpec;
using headertree::HeaderTree;

namespace {

constexpr int32_t kSignalBoth = VERSIONBITS_TOP_BITS | (1 << 2) | (1 << 3); // csv and mip0001

size_t SizeOf(const CBlock& block)
{
    return ::GetSerializeSize(block, SER_NETWORK, PROTOCOL_VERSION);
}

CTransaction SpendWithScriptSig(uint32_t n, size_t nScriptSize)
{
    CMutableTransaction tx = MakeTx({COutPoint(TestHash(n), 0)}, {1});
    const std::vector<unsigned char> nops(nScriptSize, static_cast<unsigned char>(OP_NOP));
    tx.vin[0].scriptSig = CScript(nops.begin(), nops.end());
    return CTransaction(tx);
}

// Appends transactions of at most 100000 bytes each until the block is exactly nTarget bytes; the
// block must be at least 80000 bytes short of it.
void PadTo(CBlock& block, size_t nTarget)
{
    // Leaves room for the last transaction: its trial script takes 70000 bytes, and the shortfall
    // computed from it must not go below zero.
    ASSERT_GE(nTarget, SizeOf(block) + 80000);
    uint32_t n = 500;
    while (nTarget - SizeOf(block) > 170000) block.vtx.push_back(SpendWithScriptSig(n++, 90000));
    // At most 170000 bytes are missing here. For 150000 this adds a 70000-byte script and leaves a
    // little under 80000. A gap of 99000 or less is left whole, as one last transaction can fill
    // it and stay under 100000 bytes.
    if (nTarget - SizeOf(block) > 99000) block.vtx.push_back(SpendWithScriptSig(n++, nTarget - SizeOf(block) - 80000));
    // A trial size first. Both 70000 and the final length lie above 65535, where the script's
    // length prefix takes five bytes, so adding the shortfall to the script lengthens the block by
    // exactly that much.
    block.vtx.push_back(SpendWithScriptSig(n, 70000));
    const size_t nSize = SizeOf(block);
    block.vtx.back() = SpendWithScriptSig(n, 70000 + nTarget - nSize);
    block.hashMerkleRoot = BlockMerkleRoot(block);
}

// Regtest chains of 760 blocks: one signalling csv and mip0001 (both active at the tip), one not
// (both merely started). Either way more than 750 of the last 1000 have a version of 2 or more.
class ContextualCheckBlockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SelectParams("regtest");
        active = tree.Chain(760, HeaderSpec().Version(kSignalBoth)).back();
        // All three chains branch from the same genesis. active and inactive both end at height
        // 760; short_ has 100 blocks above the genesis, too few to reach the 750 needed.
        inactive = tree.Extend(tree.At(active, 0), 760, HeaderSpec().Version(VERSIONBITS_TOP_BITS));
        short_ = tree.Extend(tree.At(active, 0), 100, HeaderSpec().Version(VERSIONBITS_TOP_BITS));
        const Consensus::Params& params = Params().GetConsensus();
        for (auto pos : {Consensus::DEPLOYMENT_CSV, Consensus::DEPLOYMENT_MIP0001}) {
            ASSERT_EQ(VersionBitsState(active, params, pos, versionbitscache), THRESHOLD_ACTIVE);
            ASSERT_EQ(VersionBitsState(inactive, params, pos, versionbitscache), THRESHOLD_STARTED);
        }
    }
    // The cache is global while the tree belongs to one test, so states stored for this tree must
    // not be left for the next one.
    void TearDown() override { versionbitscache.Clear(); }

    // A block on parent whose coinbase pushes the right height, then extra, then txs.
    static CBlock BlockOn(const CBlockIndex* parent, const std::vector<CTransaction>& txs = {},
                          const std::function<void(CScript&)>& coinbaseScript = nullptr)
    {
        CBlock block;
        block.nVersion = VERSIONBITS_TOP_BITS;
        block.nTime = parent->nTime + 40;
        CScript script = CScript() << static_cast<int64_t>(parent->nHeight + 1) << OP_0;
        // Runs after the height has been pushed, so a callback can append to the script or
        // overwrite it, and before the merkle root is computed.
        if (coinbaseScript) coinbaseScript(script);
        block.vtx.emplace_back(chaintest::MakeCoinbase(script, 50));
        block.vtx.insert(block.vtx.end(), txs.begin(), txs.end());
        block.hashMerkleRoot = BlockMerkleRoot(block);
        return block;
    }

    // "" when the block passes, else "reason/DoS".
    static std::string Judge(const CBlock& block, const CBlockIndex* parent)
    {
        CValidationState state;
        if (ContextualCheckBlock(block, state, parent)) return "";
        int nDoS = -1;
        state.IsInvalid(nDoS);
        EXPECT_EQ(state.GetRejectCode(), REJECT_INVALID);
        return state.GetRejectReason() + "/" + std::to_string(nDoS);
    }

    HeaderTree tree;
    CBlockIndex* active = nullptr;
    CBlockIndex* inactive = nullptr;
    CBlockIndex* short_ = nullptr;
};

CTransaction LockedTx(uint32_t nLockTime)
{
    CMutableTransaction tx = MakeTx({COutPoint(TestHash(7), 0)}, {1});
    tx.nLockTime = nLockTime;
    // A sequence of 0xffffffff would make the transaction final whatever its lock time.
    tx.vin[0].nSequence = 0;
    return CTransaction(tx);
}

// With no key count before it, a CHECKMULTISIG counts as 20 signature operations; a CHECKSIG
// counts as 1.
CTransaction WithSigOps(uint32_t n, size_t nMultisigOutputs, size_t nChecksigOutputs)
{
    CMutableTransaction tx = MakeTx({COutPoint(TestHash(n), 0)}, {});
    for (size_t i = 0; i < nMultisigOutputs; i++) tx.vout.emplace_back(1, CScript() << OP_CHECKMULTISIG);
    for (size_t i = 0; i < nChecksigOutputs; i++) tx.vout.emplace_back(1, CScript() << OP_CHECKSIG);
    return CTransaction(tx);
}

} // namespace

TEST_F(ContextualCheckBlockTest, ValidBlocksOnEitherChain)
{
    EXPECT_EQ(Judge(BlockOn(active), active), "");
    EXPECT_EQ(Judge(BlockOn(inactive), inactive), "");
}

TEST_F(ContextualCheckBlockTest, FinalityAtTheHeightAndTheCutoffOfTheCsvState)
{
    // The new block is at 761. A height lock must be below the block's height, so 760 is final and
    // 761 is not.
    const int nHeight = active->nHeight + 1;
    EXPECT_EQ(Judge(BlockOn(active, {LockedTx(nHeight - 1)}), active), "");
    EXPECT_EQ(Judge(BlockOn(active, {LockedTx(nHeight)}), active), "bad-txns-nonfinal/10");

    // A time lock at the parent's median time past: final by the block's own (later) time, not by
    // the median time past that csv makes the cutoff.
    EXPECT_EQ(Judge(BlockOn(active, {LockedTx(active->GetMedianTimePast())}), active), "bad-txns-nonfinal/10");
    // Without csv the cutoff is the block's own time, 40 s after the parent's and so past the
    // lock.
    EXPECT_EQ(Judge(BlockOn(inactive, {LockedTx(inactive->GetMedianTimePast())}), inactive), "");
}

TEST_F(ContextualCheckBlockTest, SizeLimitsFollowMip0001)
{
    CBlock exact = BlockOn(active);
    PadTo(exact, MAX_BLOCK_SIZE_MIP0001);
    ASSERT_EQ(SizeOf(exact), MAX_BLOCK_SIZE_MIP0001);
    CValidationState state;
    // CheckBlock is not given the parent, so it cannot know the deployment's state and applies the
    // larger limit. The smaller one is left to ContextualCheckBlock, as the copy judged on the
    // other chain shows.
    EXPECT_TRUE(CheckBlock(exact, state, false, true));
    EXPECT_EQ(Judge(exact, active), "");
    // The copy can be reused because both tips are at 760, so its coinbase height of 761 is right
    // on either chain.
    CBlock onInactive = exact;
    onInactive.nTime = inactive->nTime + 40;
    EXPECT_EQ(Judge(onInactive, inactive), "bad-blk-length/100");

    CBlock over = BlockOn(active);
    PadTo(over, MAX_BLOCK_SIZE_MIP0001 + 1);
    EXPECT_FALSE(CheckBlock(over, state, false, true));
    EXPECT_EQ(state.GetRejectReason(), "bad-blk-length");
    EXPECT_EQ(Judge(over, active), "bad-blk-length/100");

    for (size_t nSize : {MAX_LEGACY_BLOCK_SIZE, MAX_LEGACY_BLOCK_SIZE + 1}) {
        CBlock legacy = BlockOn(inactive);
        PadTo(legacy, nSize);
        EXPECT_EQ(Judge(legacy, inactive), nSize == MAX_LEGACY_BLOCK_SIZE ? "" : "bad-blk-length/100");
    }
}

TEST_F(ContextualCheckBlockTest, TransactionSizeLimitOnlyOnceMip0001IsActive)
{
    const CTransaction big = SpendWithScriptSig(9, 100000);
    ASSERT_GT(::GetSerializeSize(big, SER_NETWORK, PROTOCOL_VERSION), MAX_TX_SIZE_MIP0001);
    EXPECT_EQ(Judge(BlockOn(active, {big}), active), "bad-txns-oversized/100");
    EXPECT_EQ(Judge(BlockOn(inactive, {big}), inactive), "");
}

TEST_F(ContextualCheckBlockTest, SignatureOperationLimitFollowsMip0001)
{
    // 1000 CHECKMULTISIG outputs count 20000.
    const std::vector<CTransaction> atLegacyLimit = {WithSigOps(1, 1000, 0)};
    // 1000 * 20 + 1 = 20001 is one past the legacy limit yet within the mip0001 one; 2000 * 20 + 1
    // = 40001 below is past both.
    const std::vector<CTransaction> pastLegacyLimit = {WithSigOps(1, 1000, 1)};
    EXPECT_EQ(Judge(BlockOn(inactive, atLegacyLimit), inactive), "");
    EXPECT_EQ(Judge(BlockOn(inactive, pastLegacyLimit), inactive), "bad-blk-sigops/100");
    EXPECT_EQ(Judge(BlockOn(active, pastLegacyLimit), active), "");
    EXPECT_EQ(Judge(BlockOn(active, {WithSigOps(1, 2000, 1)}), active), "bad-blk-sigops/100");
}

TEST_F(ContextualCheckBlockTest, CoinbaseMustPushTheHeightOnceTheSupermajorityHolds)
{
    const int nHeight = active->nHeight + 1; // 761: a two-byte push
    auto replace = [](CScript script) { return [script](CScript& s) { s = script; }; };
    // The same number in a longer form than the minimal one.
    CScript nonMinimal;
    // Written byte by byte, because << would choose the short push. 761 is 0x02F9, stored low byte
    // first, so the script starts OP_PUSHDATA1 02 F9 02 where the minimal push is 02 F9 02.
    nonMinimal.push_back(static_cast<unsigned char>(OP_PUSHDATA1));
    nonMinimal.push_back(2);
    nonMinimal.push_back(static_cast<unsigned char>(nHeight & 0xff));
    nonMinimal.push_back(static_cast<unsigned char>(nHeight >> 8));
    nonMinimal << OP_0;

    EXPECT_EQ(Judge(BlockOn(active, {}, replace(nonMinimal)), active), "bad-cb-height/100");
    EXPECT_EQ(Judge(BlockOn(active, {}, replace(CScript() << (nHeight + 1) << OP_0)), active), "bad-cb-height/100");
    EXPECT_EQ(Judge(BlockOn(active, {}, replace(CScript() << OP_1 << OP_2)), active), "bad-cb-height/100");
    // A script that only starts with the push is fine.
    EXPECT_EQ(Judge(BlockOn(active, {}, [](CScript& s) { s << OP_5 << OP_6; }), active), "");

    // Too few recent blocks of version 2 or more, or a block version below 2: not enforced.
    EXPECT_EQ(Judge(BlockOn(short_, {}, replace(CScript() << OP_1 << OP_2)), short_), "");
    // The parent chain does have the supermajority here, so the block's own version of 1 is what
    // switches the rule off.
    CBlock old = BlockOn(active, {}, replace(CScript() << OP_1 << OP_2));
    old.nVersion = 1;
    EXPECT_EQ(Judge(old, active), "");
}

TEST_F(ContextualCheckBlockTest, GenesisHasHeightZeroAndNoParent)
{
    // The check must take the height as 0 and get by without a parent to read deployment states or
    // versions from.
    CBlock genesis = Params().GenesisBlock();
    EXPECT_EQ(Judge(genesis, nullptr), "");
}

TEST_F(ContextualCheckBlockTest, TransactionSizeRuleOfTheDeploymentForThePool)
{
    CMutableTransaction tx(SpendWithScriptSig(3, 1000));
    const size_t nBase = ::GetSerializeSize(CTransaction(tx), SER_NETWORK, PROTOCOL_VERSION);
    // nBase - 1000 is the size without the script, including a 3-byte length prefix; a script past
    // 65535 bytes needs 5. If nBase were 1100, everything but the script would take 102 bytes, and
    // the script would be the limit minus 102.
    const size_t nScript = 1000 + MAX_TX_SIZE_MIP0001 - nBase - 2; // the length prefix grows by 2 bytes
    const CTransaction atLimit = SpendWithScriptSig(3, nScript);
    const CTransaction overLimit = SpendWithScriptSig(3, nScript + 1);
    ASSERT_EQ(::GetSerializeSize(atLimit, SER_NETWORK, PROTOCOL_VERSION), MAX_TX_SIZE_MIP0001);

    CValidationState state;
    EXPECT_TRUE(ContextualCheckTransaction(atLimit, state, active));
    // One state serves all three calls: the two that pass must leave it valid, so the rejection
    // read below is that of the last call.
    EXPECT_TRUE(ContextualCheckTransaction(overLimit, state, inactive));
    EXPECT_FALSE(ContextualCheckTransaction(overLimit, state, active));
    int nDoS = 0;
    ASSERT_TRUE(state.IsInvalid(nDoS));
    EXPECT_EQ(nDoS, 100);
    // The text differs by a letter from the "bad-txns-oversized" of the block check for the same
    // limit, and the tests expect each as it is.
    EXPECT_EQ(state.GetRejectReason(), "bad-txns-oversize");
}
