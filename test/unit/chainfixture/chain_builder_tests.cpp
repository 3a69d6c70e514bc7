// The fixture tool rebuilds the committed chain byte for byte from its recorded nonces (the full
// search, which takes minutes, is tools/chainfixture/regenerate.sh), and refuses to make a chain
// whose blocks would not pass the block checks.
#include "regtest_chain.h"

#include "chainfixture/chain_builder.h"
#include "util/base_chain_params.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace chainfixture;

class ChainBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectParams(CBaseChainParams::REGTEST); }
    void TearDown() override { SelectParams(CBaseChainParams::REGTEST); }
};

TEST_F(ChainBuilderTest, RecordedNoncesRebuildTheCommittedFiles)
{
    const std::vector<unsigned char> committed = regtestchain::BlockFileBytes();
    const std::vector<CBlock> blocks = ParseBlockFile(committed, Params().MessageStart());
    RecordedNonceSource nonces(RecordedNonces(blocks));
    int nCalls = 0;
    const std::vector<CBlock> rebuilt =
        BuildRegtestChain(regtestchain::Key().script, nonces, [&nCalls](const CBlock&, int h) { EXPECT_EQ(h, nCalls++); });
    EXPECT_EQ(nCalls, FIXTURE_TIP_HEIGHT + 1);
    EXPECT_TRUE(SerializeBlockFile(rebuilt, Params().MessageStart()) == committed);
    EXPECT_EQ(FormatListing(ListChain(rebuilt, Params().GetConsensus())), regtestchain::ListingText());
}

// Hands out a fixed nonce: blocks that miss their target.
class FixedNonceSource : public NonceSource
{
public:
    uint32_t Nonce(const CBaseBlockHeader&, PowHash, uint32_t) override { return 0; }
};

TEST_F(ChainBuilderTest, RefusesBlocksThatFailTheChecks)
{
    // Regtest's start bits pass about one hash in 2^20: nonce 0 of the first block fails.
    FixedNonceSource fixed;
    try {
        BuildRegtestChain(regtestchain::Key().script, fixed);
        FAIL() << "a block without proof of work was made";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("height 1 "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("high-hash"), std::string::npos) << e.what();
    }

    RecordedNonceSource wrong({0});
    EXPECT_THROW(BuildRegtestChain(regtestchain::Key().script, wrong), std::runtime_error);
    RecordedNonceSource none({});
    EXPECT_THROW(BuildRegtestChain(regtestchain::Key().script, none), std::runtime_error);
}

TEST_F(ChainBuilderTest, BuildsOnlyOnRegtest)
{
    const CScript payout = regtestchain::Key().script;
    SelectParams(CBaseChainParams::MAIN);
    SearchingNonceSource nonces(1);
    EXPECT_THROW(BuildRegtestChain(payout, nonces), std::logic_error);
}

} // namespace
