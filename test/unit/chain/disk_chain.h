// A regtest chain on the node's own databases and block files: the committed chain fixture, and
// blocks made at test time at the network's easy bits (SHA-256d by default; X11, scrypt and
// merged-mined ones on request; connection does not look at the difficulty, only at the proof of
// work against the block's own bits), all stored through the block-file code, entered into the
// block index and connected with ConnectBlock, so that every later step (disconnection,
// reloading, verification) works on what a node really writes. Each coinbase made here carries
// its height and pays one test key (the fixture's own key once the fixture is loaded); a coinbase
// matures after COINBASE_MATURITY blocks. The full block-index check runs after every change.
#ifndef ZORVANE_TEST_UNIT_CHAIN_DISK_CHAIN_H
#define ZORVANE_TEST_UNIT_CHAIN_DISK_CHAIN_H

#include "auxpow_builder.h"
#include "block_test_util.h"
#include "chainfixture/regtest_chain.h"
#include "chainstate_fixture.h"
#include "signed_tx_util.h"

#include "chain/block_files.h"
#include "chain/block_index_add.h"
#include "chain/block_index_load.h"
#include "chain/block_read.h"
#include "chain/check_block_index.h"
#include "chain/connect_block.h"
#include "chain/consensus_limits.h"
#include "chain/disconnect_block.h"
#include "chain/initial_download.h"
#include "chain/subsidy.h"
#include "chain/tip_candidates.h"
#include "chain/validation_state.h"
#include "primitives/merkle.h"
#include "serialize/version.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace chaintest {

// How a block made by the builder looks.
enum class Algo { SHA256D, X11, SCRYPT, MERGED };

inline int32_t VersionOf(Algo algo)
{
    switch (algo) {
    case Algo::SHA256D:
        return headertree::MakeVersion(BLOCK_VERSION_SHA256D);
    case Algo::X11:
        return headertree::MakeVersion(BLOCK_VERSION_X11);
    case Algo::SCRYPT:
        return headertree::MakeVersion(0);
    case Algo::MERGED:
        return headertree::MakeVersion(BLOCK_VERSION_SHA256D, true, Params().GetConsensus().nAuxpowChainId * 65536);
    }
    return 0;
}

// Mines the block's proof of work at its bits: its own hash for the plain algorithms, a parent
// block committing to it for a merged-mined one.
inline void Mine(CBlock& block)
{
    if (block.IsAuxpow()) {
        CAuxPow auxpow = auxpowtest::BuildAuxPow(block.GetHash());
        auxpowtest::MineParent(auxpow, block.nBits);
        auxpowtest::AttachAuxPow(block, auxpow);
        return;
    }
    SetNonce(block);
}

class DiskChainTest : public chainstatetest::ChainStateTest
{
protected:
    void SetUp() override
    {
        ChainStateTest::SetUp();
        fCheckBlockIndex = true;
        ResetInitialBlockDownloadLatch();
        versionbitscache.Clear();
        mapRejectedBlocks.clear();
        LOCK(cs_main);
        genesis = Store(Params().GenesisBlock());
        CValidationState state;
        EXPECT_TRUE(Connect(genesis, state)) << FormatStateMessage(state);
    }

    void TearDown() override
    {
        UnloadBlockIndex();
        mapRejectedBlocks.clear();
        fCheckBlockIndex = false;
        fTxIndex = true;
        fAddressIndex = false;
        fSpentIndex = false;
        fTimestampIndex = false;
        nScriptCheckThreads = 0;
        ResetInitialBlockDownloadLatch();
        SetMockTime(0);
        ChainStateTest::TearDown();
    }

    // The coinbase of a block at nHeight paying nValue to the test key, with the height first in
    // its input script so that every coinbase differs.
    CMutableTransaction Coinbase(int nHeight, CAmount nValue) const
    {
        CMutableTransaction coinbase;
        coinbase.vin.emplace_back(COutPoint(), CScript() << nHeight << OP_0);
        coinbase.vout.emplace_back(nValue, signer.scriptPubKey);
        return coinbase;
    }

    // What a block on pindexPrev may pay: the subsidy plus nFees, less the half of the subsidy a
    // merged-mined block gives up.
    static CAmount Reward(const CBlockIndex* pindexPrev, CAmount nFees = 0, Algo algo = Algo::SHA256D)
    {
        const CAmount nSubsidy = GetBlockSubsidy(pindexPrev->nBits, pindexPrev->nHeight, Params().GetConsensus());
        return nSubsidy + nFees - (algo == Algo::MERGED ? GetAuxPowSubsidyShare(nSubsidy) : 0);
    }

    // A mined block on pindexPrev (the tip by default) holding txs, its coinbase claiming the
    // reward with nFees; edit lets a test change the block before it is mined.
    CBlock MakeBlock(const std::vector<CMutableTransaction>& txs = {}, CAmount nFees = 0, Algo algo = Algo::SHA256D,
                     const CBlockIndex* pindexPrev = nullptr)
    {
        if (pindexPrev == nullptr) pindexPrev = chainActive.Tip();
        CBlock block;
        block.nVersion = VersionOf(algo);
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        block.nTime = pindexPrev->nTime + 150;
        block.nBits = EASY_BITS;
        block.vtx.emplace_back(Coinbase(pindexPrev->nHeight + 1, Reward(pindexPrev, nFees, algo)));
        for (const CMutableTransaction& tx : txs) block.vtx.emplace_back(tx);
        Finish(block);
        return block;
    }

    // Fills the merkle root in and mines the block again (after a test changed it).
    static void Finish(CBlock& block)
    {
        block.auxpow.reset();
        block.hashMerkleRoot = BlockMerkleRoot(block);
        Mine(block);
    }

    // Writes the block to the block files and enters it into the index with its data; a block
    // already stored is only looked up.
    CBlockIndex* Store(const CBlock& block)
    {
        LOCK(cs_main);
        CBlockIndex* pindex = AddToBlockIndex(block);
        if (pindex->nStatus & BLOCK_HAVE_DATA) return pindex;
        CValidationState state;
        CDiskBlockPos pos;
        const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, CLIENT_VERSION));
        EXPECT_TRUE(FindBlockPos(state, pos, nSize + 8, pindex->nHeight, block.nTime));
        EXPECT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
        ReceivedBlockTransactions(block, state, pindex, pos);
        CheckBlockIndex(Params().GetConsensus());
        return pindex;
    }

    // Connects the stored block of pindex (whose parent is the tip) to the chain state and makes
    // it the tip; on failure nothing changes.
    bool Connect(CBlockIndex* pindex, CValidationState& state, const CChainParams& chainparams = Params())
    {
        LOCK(cs_main);
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex, Params().GetConsensus())) return false;
        CCoinsViewCache view(pcoinsTip.get());
        if (!ConnectBlock(block, state, pindex, view, chainparams)) return false;
        EXPECT_TRUE(view.Flush());
        chainActive.SetTip(pindex);
        PruneBlockIndexCandidates();
        CheckBlockIndex(Params().GetConsensus());
        return true;
    }

    // Stores and connects a block; the test fails when it does not connect.
    CBlockIndex* Add(const CBlock& block)
    {
        CBlockIndex* pindex = Store(block);
        CValidationState state;
        EXPECT_TRUE(Connect(pindex, state)) << FormatStateMessage(state);
        return pindex;
    }

    // Connects the 150 blocks of the committed fixture on the genesis block and pays its key from
    // then on, with the clock just after its tip (out of initial block download).
    void LoadFixture()
    {
        const std::vector<CBlock> blocks = regtestchain::Blocks();
        ASSERT_EQ(blocks[0].GetHash(), genesis->GetBlockHash());
        for (size_t h = 1; h < blocks.size(); h++) ASSERT_EQ(Add(blocks[h])->nHeight, static_cast<int>(h));
        const chainfixture::FixtureKey fixtureKey = regtestchain::Key();
        signer.key = fixtureKey.key;
        signer.keystore.AddKey(fixtureKey.key);
        signer.scriptPubKey = fixtureKey.script;
        SetMockTime(chainActive.Tip()->GetBlockTime() + 60);
    }

    // n empty blocks on the tip; the last one's entry.
    CBlockIndex* Grow(int n, Algo algo = Algo::SHA256D)
    {
        CBlockIndex* pindex = chainActive.Tip();
        for (int i = 0; i < n; i++) pindex = Add(MakeBlock({}, 0, algo));
        return pindex;
    }

    // Takes the tip's block back out of the chain state (on Clean only; it stays a tip
    // candidate); the outcome of the disconnection.
    DisconnectOutcome DisconnectTip()
    {
        LOCK(cs_main);
        CBlockIndex* pindex = chainActive.Tip();
        CBlock block;
        EXPECT_TRUE(ReadBlockFromDisk(block, pindex, Params().GetConsensus()));
        CCoinsViewCache view(pcoinsTip.get());
        CValidationState state;
        const DisconnectOutcome res = DisconnectBlock(block, state, pindex, view);
        if (res != DisconnectOutcome::Clean) return res;
        EXPECT_TRUE(view.Flush());
        chainActive.SetTip(pindex->pprev);
        // As chain activation keeps them: the new tip, and the block, which could become the tip
        // again.
        setBlockIndexCandidates.insert(pindex->pprev);
        setBlockIndexCandidates.insert(pindex);
        CheckBlockIndex(Params().GetConsensus());
        return res;
    }

    // The coinbase output of the active block at nHeight, and its value.
    static COutPoint CoinbaseOut(int nHeight) { return COutPoint(CoinbaseOf(nHeight).GetHash(), 0); }
    static CTransaction CoinbaseOf(int nHeight)
    {
        CBlock block;
        EXPECT_TRUE(ReadBlockFromDisk(block, chainActive[nHeight], Params().GetConsensus()));
        return block.vtx[0];
    }

    // A transaction spending prevouts (each an output of the test key) to outputs, signed.
    CMutableTransaction Spend(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs) const
    {
        CMutableTransaction tx;
        for (const COutPoint& prevout : prevouts) tx.vin.emplace_back(prevout);
        tx.vout = outputs;
        signer.SignAll(tx);
        return tx;
    }
    // One output of value to the test key.
    CTxOut ToKey(CAmount value) const { return CTxOut(value, signer.scriptPubKey); }

    // Writes everything down, then drops the index, the coins cache and both databases (the
    // files stay).
    void Close()
    {
        CValidationState state;
        EXPECT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));
        UnloadBlockIndex();
        LOCK(cs_main);
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
    }

    // Opens both databases over the files (dropping any open ones first) and loads the index as
    // start-up does; the load's result.
    bool Open()
    {
        LOCK(cs_main);
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, false, &indexEnv);
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, false, false, &coinsEnv);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
        const bool fLoaded = LoadBlockIndex(Params());
        if (fLoaded && chainActive.Tip() != nullptr) {
            CheckBlockIndex(Params().GetConsensus());
            genesis = chainActive.Genesis();
        }
        return fLoaded;
    }

    bool Reopen()
    {
        Close();
        return Open();
    }

    TestSigner signer{1};
    CBlockIndex* genesis = nullptr;
};

} // namespace chaintest

#endif // ZORVANE_TEST_UNIT_CHAIN_DISK_CHAIN_H
