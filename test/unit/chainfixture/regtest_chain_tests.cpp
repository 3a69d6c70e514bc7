// Re-checks the committed regtest chain fixture against the chain rules: linkage from the regtest
// genesis block, every header's proof of work or merged-mining proof, the retarget's bits, the
// header and block checks with and without context, and the coinbases that later tests spend.
#include "regtest_chain.h"

#include "chain/auxpow.h"
#include "chain/block_check.h"
#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "chain/contextual_block_check.h"
#include "chain/masternode_hooks.h"
#include "chain/pow.h"
#include "chain/retarget.h"
#include "chain/subsidy.h"
#include "chain/validation_state.h"
#include "chainfixture/chain_builder.h"
#include "primitives/merkle.h"
#include "primitives/script_num.h"
#include "util/base_chain_params.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Loads the committed blocks anew for each test and builds the block index that the contextual
// rules walk. The three members describe one chain: blocks[h] and index[h] belong to height h, and
// map holds the entries by block.
class RegtestChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectParams(CBaseChainParams::REGTEST);
        // This cache is global and outlives the test, while the index entries are rebuilt each
        // time. It is cleared before the new entries are made and again in TearDown, which runs
        // before the map is destroyed.
        versionbitscache.Clear();
        blocks = regtestchain::Blocks();
        // Heights start at 0, hence the + 1. A fatal failure in SetUp keeps the test body from
        // running, so the bodies can index by height without checking the size.
        ASSERT_EQ(blocks.size(), static_cast<size_t>(chainfixture::FIXTURE_TIP_HEIGHT + 1));
        CBlockIndex* pprev = nullptr;
        // The file holds the blocks in height order, so each entry's parent is the one made just
        // before it. The parent comes from the position in the file and not from hashPrevBlock;
        // the linkage test compares the hashes themselves.
        for (const CBlock& block : blocks) {
            CBlockIndex* pindex = EmplaceBlockIndex(map, block);
            pindex->pprev = pprev;
            pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
            // BuildSkip finds a distant ancestor through pprev and nHeight, so both must be set
            // first, and the parents must have been handled already.
            pindex->BuildSkip();
            index.push_back(pindex);
            pprev = pindex;
        }
    }
    void TearDown() override { versionbitscache.Clear(); }

    static const Consensus::Params& Consensus() { return Params().GetConsensus(); }

    // The entry before height h (h >= 1).
    const CBlockIndex* Parent(int h) const { return index[h - 1]; }

    std::vector<CBlock> blocks;
    BlockMap map;
    std::vector<CBlockIndex*> index;
};

TEST_F(RegtestChainTest, StartsAtTheRegtestGenesisAndLinksEveryBlockToItsParent)
{
    EXPECT_EQ(blocks[0].GetHash(), Consensus().hashGenesisBlock);
    EXPECT_EQ(blocks[0].GetHash(), Params().GenesisBlock().GetHash());
    // Starts at 1 because the genesis block has no parent in the file.
    for (size_t h = 1; h < blocks.size(); h++) {
        EXPECT_EQ(blocks[h].hashPrevBlock, blocks[h - 1].GetHash()) << "height " << h;
    }
    // Every block is known once: the map holds as many entries as the file has blocks.
    EXPECT_EQ(map.size(), blocks.size());
}

TEST_F(RegtestChainTest, EveryHeaderCarriesTheProofOfWorkOfItsAlgorithm)
{
    std::map<int, int> count;
    for (size_t h = 0; h < blocks.size(); h++) {
        const CBlock& block = blocks[h];
        std::string strReason;
        EXPECT_TRUE(CheckAuxPowProofOfWork(block, Consensus(), strReason)) << "height " << h << ": " << strReason;
        const int algo = GetAlgoOfHeader(block.nVersion, static_cast<int>(h), Consensus());
        count[algo]++;
        if (algo == ALGO_AUXPOW) {
            // Fatal, as the lines below dereference the proof.
            ASSERT_TRUE(block.auxpow) << "height " << h;
            // The division drops the part of the version below BLOCK_VERSION_CHAIN_START and
            // leaves the chain id, 8260 on regtest.
            EXPECT_EQ(block.nVersion / BLOCK_VERSION_CHAIN_START, Consensus().nAuxpowChainId);
            // Two things make a merged-mined block valid: the proof must commit to this block's
            // hash under this chain's id, and the parent header's hash must meet this block's
            // nBits. The bits in the parent header do not count.
            EXPECT_TRUE(CheckAuxPow(*block.auxpow, block.GetHash(), Consensus().nAuxpowChainId, strReason)) << strReason;
            EXPECT_TRUE(CheckProofOfWork(block.auxpow->parentHeader.GetHash(), block.nBits, Consensus()));
            EXPECT_EQ(block.auxpow->hashParentBlock, block.auxpow->parentHeader.GetHash());
        } else {
            EXPECT_FALSE(block.auxpow) << "height " << h;
            // A block without a parent header does the work itself, so its own proof-of-work hash
            // is held against its bits.
            EXPECT_TRUE(CheckProofOfWork(block.GetPoWHash(), block.nBits, Consensus())) << "height " << h;
        }
    }
    // The fixture exists to give later tests blocks of every kind.
    for (int algo : {ALGO_SHA256D, ALGO_SCRYPT, ALGO_X11, ALGO_AUXPOW}) EXPECT_GT(count[algo], 0) << "algo " << algo;
}

TEST_F(RegtestChainTest, BitsAreWhatTheRetargetAsks)
{
    std::set<uint32_t> seen;
    // The genesis block is left out because the retarget works from a parent.
    for (int h = 1; h < static_cast<int>(blocks.size()); h++) {
        const CBlock& block = blocks[h];
        const int algo = GetAlgoOfHeader(block.nVersion, h, Consensus());
        // Templates ask with the miner's algorithm; a merged-mined block's version selects its own.
        const int minerAlgo = algo == ALGO_AUXPOW ? ALGO_SHA256D : algo;
        // The same bits are asked for in two ways: from the header together with the miner's
        // algorithm, as a template does, and directly by the block's algorithm. Both must agree
        // with what the block carries.
        EXPECT_EQ(block.nBits, GetNextWorkRequired(Parent(h), &block, minerAlgo, Consensus())) << "height " << h;
        EXPECT_EQ(block.nBits, GetNextWorkRequiredPerAlgo(Parent(h), algo, Consensus())) << "height " << h;
        seen.insert(block.nBits);
    }
    // Quick blocks made some targets harder than the start bits, so the rule is really exercised.
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(RegtestChainTest, EveryBlockPassesTheHeaderAndBlockChecks)
{
    LOCK(cs_main);
    for (int h = 0; h < static_cast<int>(blocks.size()); h++) {
        const CBlock& block = blocks[h];
        // Starts as true so that the check below passes only if BlockMerkleRoot really clears it.
        bool fMutated = true;
        EXPECT_EQ(BlockMerkleRoot(block, &fMutated), block.hashMerkleRoot) << "height " << h;
        EXPECT_FALSE(fMutated) << "height " << h;

        // One state serves all the checks of a block, and a new one is made for the next, so a
        // rejection at one height does not show up in the messages of another.
        CValidationState state;
        EXPECT_TRUE(CheckBlockHeader(block, state)) << "height " << h << ": " << FormatStateMessage(state);
        EXPECT_TRUE(CheckBlock(block, state)) << "height " << h << ": " << FormatStateMessage(state);
        // The genesis block has no parent. The contextual header check needs one and is skipped
        // for it, while the contextual block check is called with null.
        const CBlockIndex* pindexPrev = h == 0 ? nullptr : Parent(h);
        if (pindexPrev) {
            EXPECT_TRUE(ContextualCheckBlockHeader(block, state, pindexPrev))
                << "height " << h << ": " << FormatStateMessage(state);
        }
        EXPECT_TRUE(ContextualCheckBlock(block, state, pindexPrev)) << "height " << h << ": " << FormatStateMessage(state);
    }
}

TEST_F(RegtestChainTest, CoinbasesPushTheirHeightAndPayTheSubsidyToTheFixtureKey)
{
    const chainfixture::FixtureKey key = regtestchain::Key();
    // No OZR bank on regtest: the coinbases owe it nothing.
    ASSERT_TRUE(GetOzrBankScript(Consensus()).empty());
    std::set<uint256> txids;
    for (int h = 1; h < static_cast<int>(blocks.size()); h++) {
        const CBlock& block = blocks[h];
        // The coinbase is the sole transaction, so there are no fees and the reward is exactly the
        // subsidy part computed below.
        ASSERT_EQ(block.vtx.size(), 1u) << "height " << h;
        const CTransaction& coinbase = block.vtx[0];
        ASSERT_TRUE(coinbase.IsCoinBase());
        // insert reports false in second when the id is already present. Since all the coinbases
        // pay the same script, the height in the input is what keeps two with equal amounts apart.
        EXPECT_TRUE(txids.insert(coinbase.GetHash()).second) << "height " << h << ": coinbase repeated";

        // Builds the expected push with CScript's own number encoding: in Bitcoin script, height
        // 16 is the single opcode 0x60 and height 17 is the two bytes 0x01 0x11.
        const CScript heightPush = CScript() << static_cast<int64_t>(h);
        const CScript& scriptSig = coinbase.vin[0].scriptSig;
        // Must hold before std::equal, which reads as many bytes from scriptSig as heightPush has.
        // Bytes after the height are allowed.
        ASSERT_GE(scriptSig.size(), heightPush.size());
        EXPECT_TRUE(std::equal(heightPush.begin(), heightPush.end(), scriptSig.begin())) << "height " << h;

        // The subsidy is worked out from the parent: its bits and its height. Block 1 is therefore
        // paid by the bits of the genesis block and height 0.
        const CAmount nSubsidy = GetBlockSubsidy(Parent(h)->nBits, h - 1, Consensus());
        // A merged-mined block pays its coinbase the subsidy less the share that
        // GetAuxPowSubsidyShare takes off.
        const CAmount nReward = block.IsAuxpow() ? nSubsidy - GetAuxPowSubsidyShare(nSubsidy) : nSubsidy;
        ASSERT_EQ(coinbase.vout.size(), 1u) << "height " << h;
        EXPECT_EQ(coinbase.vout[0].scriptPubKey, key.script) << "height " << h;
        EXPECT_EQ(coinbase.vout[0].nValue, nReward) << "height " << h;

        std::string strError;
        // The value and the payee rules are given the same reward the output was compared with, so
        // the payout is accepted by the rules as well as by the arithmetic above.
        EXPECT_TRUE(IsBlockValueValid(block, h, nReward, strError)) << "height " << h << ": " << strError;
        EXPECT_TRUE(IsBlockPayeeValid(coinbase, h, nReward)) << "height " << h;
    }
}

TEST_F(RegtestChainTest, ListingDescribesTheBlockFile)
{
    // Compares parsed entries, not text, so comment lines in the listing do not matter here.
    EXPECT_EQ(chainfixture::ParseListing(regtestchain::ListingText()), chainfixture::ListChain(blocks, Consensus()));
}

TEST_F(RegtestChainTest, KeyFileHoldsAKeyThatSignsForItsPublicKey)
{
    const chainfixture::FixtureKey key = regtestchain::Key();
    EXPECT_TRUE(key.pubkey.IsCompressed());
    // VerifyPubKey signs with the secret and checks the signature with the public key, which shows
    // that the two belong together.
    EXPECT_TRUE(key.key.VerifyPubKey(key.pubkey));
}

} // namespace
