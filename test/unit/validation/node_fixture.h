// A node's chain state on a fresh data directory for the validation tests: both databases and
// the block files on disk, the genesis block written by InitBlockIndex, the pool checked after
// every change ("-checkmempool" 1), and the committed regtest chain fixture at hand (150 blocks
// whose coinbases pay a committed key). The clock is mocked just past the fixture's tip, and new
// blocks are mined at test time on any entry (SHA256D at the retarget's bits, about a million
// hashes each); mining moves the mock clock along with the blocks. Every global the tests touch
// is back to its start value afterwards.
#ifndef ZORVANE_TEST_UNIT_VALIDATION_NODE_FIXTURE_H
#define ZORVANE_TEST_UNIT_VALIDATION_NODE_FIXTURE_H

#include "chain/chainstate_fixture.h"
#include "chainfixture/regtest_chain.h"

#include "chain/block_index_load.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/mempool_access.h"
#include "chain/pow.h"
#include "chain/retarget.h"
#include "chain/subsidy.h"
#include "chain/validation_state.h"
#include "chainfixture/nonce_search.h"
#include "mempool/mempool_hooks.h"
#include "mempool/txmempool.h"
#include "primitives/merkle.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "util/arguments.h"
#include "util/time.h"
#include "validation/block_acceptance.h"
#include "validation/block_import.h"
#include "validation/chain_activation.h"
#include "validation/free_relay_limiter.h"
#include "validation/genesis_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace nodetest {

// The version of the SHA256D blocks the tests mine, as the node's miner makes them.
inline constexpr int32_t MINED_VERSION = 0x20000201;
// How long after its parent a mined block comes: at least the target spacing keeps the bits.
inline constexpr uint32_t MINED_SPACING = 160;

// The fixture's blocks, element h at height h; read once.
inline const std::vector<CBlock>& FixtureBlocks()
{
    static const std::vector<CBlock> blocks = regtestchain::Blocks();
    return blocks;
}

// The fixture's coinbase key in a key store.
struct FixtureSigner {
    FixtureSigner() : key(regtestchain::Key()) { keystore.AddKey(key.key); }
    chainfixture::FixtureKey key;
    CBasicKeyStore keystore;
};

// The mock clock for the scope of the object; back to the real clock afterwards.
class ScopedMockTime
{
public:
    explicit ScopedMockTime(int64_t nTime) { SetMockTime(nTime); }
    ~ScopedMockTime() { SetMockTime(0); }
    ScopedMockTime(const ScopedMockTime&) = delete;
    ScopedMockTime& operator=(const ScopedMockTime&) = delete;
};

class NodeTest : public chainstatetest::ChainStateTest
{
protected:
    // fInitBlockIndex: whether SetUp writes the genesis block (a test of InitBlockIndex itself
    // passes false).
    explicit NodeTest(bool fInitBlockIndexIn = true, const std::vector<std::string>& options = {})
        : ChainStateTest(options), fInitBlockIndex(fInitBlockIndexIn), baseOptions(options)
    {
    }

    // Parses the command line again: the data directory, the test's options and these.
    void SetOptions(const std::vector<std::string>& options) const
    {
        std::vector<std::string> args{"zorvaned", "-datadir=" + dir.Root().string()};
        args.insert(args.end(), baseOptions.begin(), baseOptions.end());
        args.insert(args.end(), options.begin(), options.end());
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    }

    void SetUp() override
    {
        ChainStateTest::SetUp();
        InstallMempoolHooks();
        SetMockTime(FixtureBlocks().back().nTime + 60);
        fCheckBlockIndex = true;
        ResetInitialBlockDownloadLatch();
        versionbitscache.Clear();
        mapRejectedBlocks.clear();
        ResetNotifiedHeaderTip();
        freeRelayLimiter.Reset();
        mempool.Clear();
        mempool.SetCheckFrequency(CheckFrequencyFromRatio(1));
        if (fInitBlockIndex) {
            ASSERT_TRUE(InitBlockIndex(Params()));
        }
    }

    void TearDown() override
    {
        UnloadBlockIndex();
        ResetNotifiedHeaderTip();
        mempool.Clear();
        mempool.SetCheckFrequency(0);
        mapRejectedBlocks.clear();
        fCheckBlockIndex = false;
        fTxIndex = true;
        fAddressIndex = false;
        fSpentIndex = false;
        fTimestampIndex = false;
        fRequireStandard = true;
        fEnableReplacement = false;
        freeRelayLimiter.Reset();
        ResetInitialBlockDownloadLatch();
        SetMempoolLookupFunction({});
        SetMempoolClearFunction({});
        SetMockTime(0);
        ChainStateTest::TearDown();
    }

    // Hands fixture blocks 1..nHeight to ProcessNewBlock, as the miner would.
    static void LoadFixture(int nHeight = static_cast<int>(FixtureBlocks().size()) - 1)
    {
        for (int h = 1; h <= nHeight; h++) {
            ASSERT_TRUE(ProcessNewBlock(Params(), &FixtureBlocks()[h], true, nullptr, nullptr)) << "height " << h;
        }
    }

    static CBlockIndex* Tip()
    {
        LOCK(cs_main);
        return chainActive.Tip();
    }

    static CBlockIndex* EntryOf(const uint256& hash)
    {
        LOCK(cs_main);
        return LookupBlockIndex(mapBlockIndex, hash);
    }

    // A block on pindexPrev holding txs whose coinbase pushes the height and nExtraNonce and pays
    // the subsidy plus nFees to the fixture key; edit may change the block before it is mined.
    CBlock MakeBlock(const CBlockIndex* pindexPrev, const std::vector<CMutableTransaction>& txs = {},
                     CAmount nFees = 0, uint32_t nExtraNonce = 1) const
    {
        LOCK(cs_main);
        const Consensus::Params& consensus = Params().GetConsensus();
        CBlock block;
        block.nVersion = MINED_VERSION;
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        block.nTime = pindexPrev->nTime + MINED_SPACING;
        CMutableTransaction coinbase;
        coinbase.vin.emplace_back(COutPoint(), CScript() << (pindexPrev->nHeight + 1) << CScriptNum(nExtraNonce));
        coinbase.vout.emplace_back(GetBlockSubsidy(pindexPrev->nBits, pindexPrev->nHeight, consensus) + nFees,
                                   signer.key.script);
        block.vtx.emplace_back(coinbase);
        for (const CMutableTransaction& tx : txs) block.vtx.emplace_back(tx);
        block.nBits = GetNextWorkRequired(pindexPrev, &block, ALGO_SHA256D, consensus);
        Mine(block);
        return block;
    }

    // Sets the merkle root and finds the nonce; the mock clock reaches the block's time.
    static void Mine(CBlock& block)
    {
        block.hashMerkleRoot = BlockMerkleRoot(block);
        block.nNonce = 0;
        const std::optional<uint32_t> nonce =
            chainfixture::FindNonce(block, chainfixture::PowHash::SHA256D, block.nBits, 2);
        ASSERT_TRUE(nonce.has_value());
        block.nNonce = *nonce;
        if (GetTime() < static_cast<int64_t>(block.nTime)) SetMockTime(block.nTime);
    }

    // Mines n empty blocks on the tip through ProcessNewBlock; the last one's entry.
    CBlockIndex* MineOnTip(int n)
    {
        for (int i = 0; i < n; i++) {
            const CBlock block = MakeBlock(Tip());
            EXPECT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
        }
        return Tip();
    }

    // Stores the block as a requested one, without activating the chain; its entry.
    static CBlockIndex* Store(const CBlock& block)
    {
        LOCK(cs_main);
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        EXPECT_TRUE(AcceptBlock(block, state, Params(), &pindex, true, nullptr, nullptr)) << FormatStateMessage(state);
        return pindex;
    }

    static bool Activate()
    {
        CValidationState state;
        const bool fOk = ActivateBestChain(state, Params());
        EXPECT_TRUE(state.IsValid()) << FormatStateMessage(state);
        return fOk;
    }

    static bool IsCandidate(CBlockIndex* pindex)
    {
        LOCK(cs_main);
        return setBlockIndexCandidates.count(pindex) != 0;
    }

    // The coinbase output of fixture block h (2 QVX for a plain SHA256D block).
    static COutPoint FixtureCoinbase(int h) { return COutPoint(FixtureBlocks()[h].vtx[0].GetHash(), 0); }
    static CAmount FixtureCoinbaseValue(int h) { return FixtureBlocks()[h].vtx[0].vout[0].nValue; }

    // A transaction of version nVersion spending prevouts (each an output paying the fixture key)
    // to outputs, signed with the fork id.
    CMutableTransaction Spend(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs,
                              uint32_t nSequence = CTxIn::SEQUENCE_FINAL, int32_t nVersion = 1,
                              uint32_t nLockTime = 0) const
    {
        CMutableTransaction tx;
        tx.nVersion = nVersion;
        tx.nLockTime = nLockTime;
        for (const COutPoint& prevout : prevouts) tx.vin.emplace_back(prevout, CScript(), nSequence);
        tx.vout = outputs;
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            EXPECT_TRUE(SignSignature(signer.keystore, signer.key.script, tx, i));
        }
        return tx;
    }

    // One output of nValue paying the fixture key.
    CTxOut ToKey(CAmount nValue) const { return CTxOut(nValue, signer.key.script); }

    FixtureSigner signer;

private:
    bool fInitBlockIndex;
    std::vector<std::string> baseOptions;
};

} // namespace nodetest

#endif // ZORVANE_TEST_UNIT_VALIDATION_NODE_FIXTURE_H
