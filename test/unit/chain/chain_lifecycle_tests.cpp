// A chain's whole life on disk: the committed fixture, with spends of its coinbases on top,
// connected with undo data and every optional index, taken back down to genesis and connected
// again to the same bytes, reloaded from reopened databases, and verified at every start-up level.
#include "disk_chain.h"

#include "chain/address_script.h"
#include "chain/block_tree_db.h"
#include "chain/verify_db.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace chaintest;

class ChainLifecycleTest : public DiskChainTest
{
protected:
    void SetUp() override
    {
        DiskChainTest::SetUp();
        fTxIndex = fAddressIndex = fSpentIndex = fTimestampIndex = true;
        for (const char* flag : {"txindex", "addressindex", "spentindex", "timestampindex"}) {
            ASSERT_TRUE(pblocktree->WriteFlag(flag, true));
        }
    }

    // The fixture (blocks of every algorithm), then spends of its matured coinbases to the key, to
    // a script hash and back, so that each index gets records of each kind.
    void BuildChain()
    {
        LoadFixture();

        const CScript redeem = CScript() << OP_TRUE;
        const CScript p2sh = GetScriptForDestination(CScriptID(redeem));
        const CAmount value = CoinbaseOf(1).vout[0].nValue;
        const CMutableTransaction toScript = Spend({CoinbaseOut(1)}, {CTxOut(value - 1000, p2sh), ToKey(500)});
        CMutableTransaction fromScript;
        fromScript.vin.emplace_back(COutPoint(toScript.GetHash(), 0), CScript() << std::vector<unsigned char>(redeem.begin(), redeem.end()));
        fromScript.vout.push_back(ToKey(value - 3000));
        Add(MakeBlock({toScript, fromScript}, 3000 - 500));

        const CMutableTransaction twoIn = Spend({CoinbaseOut(2), CoinbaseOut(3)}, {ToKey(1000), ToKey(2000)});
        Add(MakeBlock({twoIn}, 2 * CoinbaseOf(2).vout[0].nValue - 3000));
        Grow(2);
    }

    std::map<std::string, std::string> IndexRecords() { return dbtest::AllRecords(*pblocktree); }
};

TEST_F(ChainLifecycleTest, DisconnectedToGenesisAndReconnectedToTheSameState)
{
    BuildChain();
    const int nHeight = chainActive.Height();
    const std::map<COutPoint, std::string> coins = CoinsOnDisk();
    CValidationState state;
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));
    const std::map<std::string, std::string> records = IndexRecords();

    // Every block has its undo data, and the indexes know its transactions and addresses.
    std::vector<CBlockIndex*> chain;
    for (int h = 0; h <= nHeight; h++) chain.push_back(chainActive[h]);
    for (int h = 1; h <= nHeight; h++) {
        EXPECT_TRUE(chain[h]->nStatus & BLOCK_HAVE_UNDO) << h;
        EXPECT_TRUE(chain[h]->IsValid(BLOCK_VALID_SCRIPTS)) << h;
        CDiskTxPos pos;
        EXPECT_TRUE(pblocktree->ReadTxIndex(CoinbaseOf(h).GetHash(), pos)) << h;
    }
    std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>> unspent;
    ASSERT_TRUE(pblocktree->ReadAddressUnspentIndex(GetScriptAddress(signer.scriptPubKey).hash,
                                                    ADDRESS_TYPE_KEY_HASH, unspent));
    EXPECT_EQ(unspent.size(), coins.size());

    while (chainActive.Height() > 0) ASSERT_EQ(DisconnectTip(), DisconnectOutcome::Clean) << chainActive.Height();
    EXPECT_TRUE(CoinsOnDisk().empty());
    unspent.clear();
    ASSERT_TRUE(pblocktree->ReadAddressUnspentIndex(GetScriptAddress(signer.scriptPubKey).hash,
                                                    ADDRESS_TYPE_KEY_HASH, unspent));
    EXPECT_TRUE(unspent.empty());

    for (int h = 1; h <= nHeight; h++) ASSERT_TRUE(Connect(chain[h], state)) << FormatStateMessage(state);
    EXPECT_EQ(CoinsOnDisk(), coins);
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));
    EXPECT_EQ(IndexRecords(), records);
}

TEST_F(ChainLifecycleTest, ReloadedFromReopenedDatabases)
{
    BuildChain();
    const uint256 tip = chainActive.Tip()->GetBlockHash();
    const int nHeight = chainActive.Height();
    const uint32_t nChainTx = chainActive.Tip()->nChainTx;
    const size_t nEntries = mapBlockIndex.size();
    const std::map<COutPoint, std::string> coins = CoinsOnDisk();

    fTxIndex = fAddressIndex = fSpentIndex = fTimestampIndex = false;
    ASSERT_TRUE(Reopen());
    EXPECT_EQ(chainActive.Tip()->GetBlockHash(), tip);
    EXPECT_EQ(chainActive.Height(), nHeight);
    EXPECT_EQ(chainActive.Tip()->nChainTx, nChainTx);
    EXPECT_EQ(mapBlockIndex.size(), nEntries);
    EXPECT_EQ(pindexBestHeader, chainActive.Tip());
    EXPECT_EQ(setBlockIndexCandidates.size(), 1u);
    EXPECT_TRUE(fTxIndex && fAddressIndex && fSpentIndex && fTimestampIndex);
    EXPECT_EQ(CoinsOnDisk(), coins);
    for (const auto& item : mapBlockIndex) EXPECT_EQ(item.second->nSequenceId, 0u);

    // The reloaded chain grows on as before.
    CBlockIndex* pindex = Grow(1);
    EXPECT_EQ(pindex->nHeight, nHeight + 1);
    EXPECT_EQ(pindex->nSequenceId, 1u);
}

TEST_F(ChainLifecycleTest, PassesEveryVerificationLevel)
{
    BuildChain();
    ASSERT_TRUE(Reopen());
    const std::map<COutPoint, std::string> coins = CoinsOnDisk();
    for (int level = 0; level <= 4; level++) {
        CVerifyDB verify;
        LogCapture log;
        EXPECT_TRUE(verify.VerifyDB(Params(), pcoinsdbview.get(), level, 0)) << level;
        const std::string text = log.Take();
        EXPECT_NE(text.find("Verifying last " + std::to_string(chainActive.Height()) + " blocks at level " +
                            std::to_string(level)),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    }
    // Nothing of the chain state changed.
    EXPECT_EQ(CoinsOnDisk(), coins);
}

TEST_F(ChainLifecycleTest, MergedMinedHeadersReadBackWithTheirProofs)
{
    BuildChain();
    std::vector<uint256> merged;
    for (int h = 1; h <= chainActive.Height(); h++) {
        if (chainActive[h]->nVersion & BLOCK_VERSION_AUXPOW) merged.push_back(chainActive[h]->GetBlockHash());
    }
    ASSERT_EQ(merged.size(), 4u);
    ASSERT_TRUE(Reopen());
    for (const uint256& hash : merged) {
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
        ASSERT_NE(pindex, nullptr);
        const CBlockHeader header = pindex->GetBlockHeader();
        ASSERT_TRUE(header.auxpow) << pindex->nHeight;
        EXPECT_EQ(header.GetHash(), hash);
        std::string reason;
        EXPECT_TRUE(CheckAuxPowProofOfWork(header, Params().GetConsensus(), reason)) << pindex->nHeight << reason;
    }

    // An entry that is not merged-mined, or whose block is not stored, gives the plain header.
    EXPECT_FALSE(chainActive.Tip()->GetBlockHeader().auxpow);
    CBlockIndex copy = *LookupBlockIndex(mapBlockIndex, merged[0]);
    copy.nStatus &= ~BLOCK_HAVE_DATA;
    EXPECT_FALSE(copy.GetBlockHeader().auxpow);
    EXPECT_EQ(copy.GetBlockHeader().GetHash(), merged[0]);

    // One whose block cannot be read says so and gives the plain header as well.
    copy.nStatus |= BLOCK_HAVE_DATA;
    copy.nDataPos += 1;
    LogCapture log;
    EXPECT_FALSE(copy.GetBlockHeader().auxpow);
    EXPECT_NE(log.Take().find("GetBlockHeader: could not read AuxPoW block " + merged[0].ToString() + " from disk"),
              std::string::npos);
}

} // namespace
