/*
 * Checks the version ComputeBlockVersion gives a new block on regtest, as a mix of the top bits,
 * an algorithm bit and one bit per signalled deployment. Each test grows a header chain to the
 * last block of a 144-block window, since deployment states change only from one window to the
 * next. The tests for later windows assert the state through VersionBitsState first, so that a
 * wrong state is told apart from a wrong version. Masternode hooks are installed just for the
 * scopes that need a payee.
 */
#include "chain/block_version.h"
#include "chain/chainstate_globals.h"
#include "chain/log_capture.h"
#include "chain/pow.h"
#include "chain/versionbits.h"
#include "chainparams/chainparams.h"
#include "header_tree.h"
#include "hooks_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using headertree::HeaderSpec;
using headertree::HeaderTree;

namespace {

constexpr int32_t kTop = VERSIONBITS_TOP_BITS;
constexpr int32_t kTestDummy = 1 << 28;
constexpr int32_t kCsv = 1 << 2;
constexpr int32_t kMip0001 = 1 << 3;

// Regtest: windows of 144 blocks, 108 signalling blocks lock a deployment in.
class BlockVersionTest : public testing::Test
{
protected:
    void SetUp() override { SelectParams("regtest"); }
    // The cache is process-wide, while the chain belongs to the fixture and is destroyed after
    // TearDown, so states computed for this chain must not stay behind for the next test.
    void TearDown() override { versionbitscache.Clear(); }

    const Consensus::Params& Consensus() const { return Params().GetConsensus(); }

    HeaderTree tree;
};

// A masternode layer that knows one payee of the given protocol for every height.
struct PayeeOfProtocol : CMasternodeLayerHooks {
    explicit PayeeOfProtocol(int nProtocolIn) : nProtocol(nProtocolIn) {}
    bool GetBlockPayeeScript(int, CScript& payeeRet) const override
    {
        // The script's content does not matter, because FindInfoByPayee ignores the script it is
        // given.
        payeeRet = CScript() << OP_TRUE;
        return true;
    }
    bool FindInfoByPayee(const CScript&, int& nProtocolRet) const override
    {
        nProtocolRet = nProtocol;
        return true;
    }
    int nProtocol;
};

} // namespace

TEST_F(BlockVersionTest, AlgorithmBitsBeforeAnyDeploymentStarts)
{
    const CBlockIndex* genesis = tree.Genesis();
    EXPECT_EQ(ComputeBlockVersion(genesis, Consensus(), ALGO_SHA256D), kTop | 0x200 | 1);
    // Scrypt adds no algorithm bit of its own, so its version is the base the other two extend.
    EXPECT_EQ(ComputeBlockVersion(genesis, Consensus(), ALGO_SCRYPT), kTop | 1);
    EXPECT_EQ(ComputeBlockVersion(genesis, Consensus(), ALGO_X11), kTop | 0x400 | 1);

    LogCapture log;
    EXPECT_EQ(ComputeBlockVersion(genesis, Consensus(), ALGO_AUXPOW), 0);
    EXPECT_EQ(ComputeBlockVersion(genesis, Consensus(), 7), 0);
    EXPECT_NE(log.Take().find("ERROR: CreateNewBlock: bad algo\n"), std::string::npos);
}

TEST_F(BlockVersionTest, StartedDeploymentsAreSignalledAndMip0001WaitsForUpgradedMasternodes)
{
    // One window without signals: every deployment has started for the next one.
    const CBlockIndex* tip = tree.Extend(tree.Genesis(), 143);
    ASSERT_EQ(VersionBitsState(tip, Consensus(), Consensus::DEPLOYMENT_MIP0001, versionbitscache), THRESHOLD_STARTED);

    // No voted payee (the node has no masternodes): mip0001 is left out.
    EXPECT_EQ(ComputeBlockVersion(tip, Consensus(), ALGO_SCRYPT), kTop | kTestDummy | kCsv | 1);
    EXPECT_EQ(ComputeBlockVersion(tip, Consensus(), ALGO_X11, true), kTop | kTestDummy | kCsv | kMip0001 | 0x400 | 1);
    {
        // 70207 is one below the lowest protocol that passes here, so a payee exists but the bit
        // stays off.
        const chaintest::ScopedMasternodeHooks hooks(std::make_shared<PayeeOfProtocol>(70207));
        EXPECT_EQ(ComputeBlockVersion(tip, Consensus(), ALGO_SCRYPT), kTop | kTestDummy | kCsv | 1);
    }
    {
        const chaintest::ScopedMasternodeHooks hooks(std::make_shared<PayeeOfProtocol>(70208));
        EXPECT_EQ(ComputeBlockVersion(tip, Consensus(), ALGO_SHA256D),
                  kTop | kTestDummy | kCsv | kMip0001 | 0x200 | 1);
    }
}

TEST_F(BlockVersionTest, LockedInIsSignalledWithoutTheMasternodeCheckAndActiveNoMore)
{
    CBlockIndex* tip = tree.Extend(tree.Genesis(), 143);
    // A window in which csv and mip0001 signal.
    tip = tree.Extend(tip, 144, HeaderSpec().Version(kTop | kCsv | kMip0001));
    ASSERT_EQ(VersionBitsState(tip, Consensus(), Consensus::DEPLOYMENT_MIP0001, versionbitscache), THRESHOLD_LOCKED_IN);
    // Height 287 ends a window with 144 signals, above the 108 needed. No hooks are installed, yet
    // the mip0001 bit is set. Testdummy got no signals and is still only started.
    EXPECT_EQ(ComputeBlockVersion(tip, Consensus(), ALGO_SCRYPT), kTop | kTestDummy | kCsv | kMip0001 | 1);

    tip = tree.Extend(tip, 144);
    ASSERT_EQ(VersionBitsState(tip, Consensus(), Consensus::DEPLOYMENT_MIP0001, versionbitscache), THRESHOLD_ACTIVE);
    // At height 431 csv and mip0001 are active and their bits drop out, while testdummy goes on
    // signalling.
    EXPECT_EQ(ComputeBlockVersion(tip, Consensus(), ALGO_SCRYPT), kTop | kTestDummy | 1);
}
