// The cache-file steps of start-up and shutdown with the payment store: it loads only behind a list
// that is not empty, a damaged file of its own stops start-up, and every shutdown writes it.
#include "chain/chainstate_globals.h"
#include "masternode/masternode_cache_files.h"
#include "masternode/masternode_payments.h"
#include "node/block_import_thread.h"
#include "node/masternode_layer_startup.h"
#include "util/random.h"
#include "util/ui_interface.h"

#include "net/network_data_dir.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

class MasternodeCacheLoadTest : public NetworkDataDirTest
{
protected:
    // The payment store keeps only votes of heights its intake takes, near the active chain's tip:
    // a chain of bare entries up to VOTE_HEIGHT stands for the chain start-up loaded before.
    void SetUp() override
    {
        NetworkDataDirTest::SetUp();
        Reset();
        hashes.resize(VOTE_HEIGHT + 1);
        for (int h = 0; h <= VOTE_HEIGHT; h++) {
            hashes[h] = GetRandHash();
            entries.push_back(std::make_unique<CBlockIndex>());
            entries.back()->phashBlock = &hashes[h];
            entries.back()->nHeight = h;
            entries.back()->pprev = h > 0 ? entries[h - 1].get() : nullptr;
        }
        LOCK(cs_main);
        pindexTipBefore = chainActive.Tip();
        chainActive.SetTip(entries.back().get());
    }
    void TearDown() override
    {
        {
            LOCK(cs_main);
            chainActive.SetTip(pindexTipBefore);
        }
        Reset();
        NetworkDataDirTest::TearDown();
    }
    static void Reset()
    {
        masternodeRegistry.ClearAll();
        masternodePayments.Clear();
        fulfilledRequestMan.Clear();
    }
    // "mncache.dat" of a list of nEntries and "mnpayments.dat" of a store with two votes for each
    // height (the tip's unless given); the live objects empty afterwards.
    static void WriteCaches(int nEntries, std::vector<int> vecVoteHeights = {VOTE_HEIGHT})
    {
        CMasternodeMan man;
        for (int i = 0; i < nEntries; i++) {
            CMasternode mn;
            mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
            man.Add(mn);
        }
        ASSERT_TRUE(MasternodeListCacheFile().Write(CMasternodeListCache(man)));
        CMasternodePayments payments;
        for (const int nVoteHeight : vecVoteHeights) {
            for (int i = 0; i < 2; i++) {
                CMasternodePaymentVote vote(COutPoint(GetRandHash(), 0), nVoteHeight, CScript() << OP_TRUE);
                vote.vchSig = {1};
                payments.mapMasternodePaymentVotes[vote.GetHash()] = vote;
                payments.mapMasternodeBlocks.emplace(nVoteHeight, CMasternodeBlockPayees(nVoteHeight))
                    .first->second.AddVote(vote);
            }
        }
        ASSERT_TRUE(MasternodePaymentsCacheFile().Write(CMasternodePaymentsCache(payments)));
    }
    void SetTip(int nHeight)
    {
        LOCK(cs_main);
        chainActive.SetTip(entries[nHeight].get());
    }
    static constexpr int VOTE_HEIGHT = 300;
    CMasternodeLayerStartup startup;
    std::vector<uint256> hashes;
    std::vector<std::unique_ptr<CBlockIndex>> entries;
    CBlockIndex* pindexTipBefore = nullptr;
};

TEST_F(MasternodeCacheLoadTest, PaymentsLoadBehindAListThatIsNotEmpty)
{
    WriteCaches(1);
    ASSERT_TRUE(startup.LoadCacheFiles());
    EXPECT_EQ(1u, masternodeRegistry.EntryCount());
    EXPECT_EQ("Votes: 2, Blocks: 1", masternodePayments.ToString());
}

TEST_F(MasternodeCacheLoadTest, PaymentVotesIntakeWouldRefuseAreDroppedOnceTheBlockImportHasEnded)
{
    // A re-index has connected the genesis block alone when the files load: the votes of the tip
    // it rebuilds, those far ahead of it, and those at the lowest height a file can hold wait.
    BeginBlockImport();
    SetTip(0);
    WriteCaches(1, {VOTE_HEIGHT, VOTE_HEIGHT + 1000, std::numeric_limits<int>::min()});
    ASSERT_TRUE(startup.LoadCacheFiles());
    EXPECT_EQ("Votes: 6, Blocks: 3", masternodePayments.ToString()) << "judged before the chain is known";

    SetTip(VOTE_HEIGHT);
    FinishBlockImport();
    EXPECT_EQ("Votes: 2, Blocks: 1", masternodePayments.ToString());
    EXPECT_TRUE(masternodePayments.HasPayeesForHeight(VOTE_HEIGHT));

    // With the import over, a load judges at once.
    Reset();
    WriteCaches(1, {VOTE_HEIGHT + 1000});
    ASSERT_TRUE(startup.LoadCacheFiles());
    EXPECT_EQ("Votes: 0, Blocks: 0", masternodePayments.ToString());
}

TEST_F(MasternodeCacheLoadTest, AnEmptyListSkipsThePayments)
{
    WriteCaches(0);
    ASSERT_TRUE(startup.LoadCacheFiles());
    EXPECT_EQ("Votes: 0, Blocks: 0", masternodePayments.ToString());
}

TEST_F(MasternodeCacheLoadTest, ADamagedPaymentsFileStopsStartUpAndStaysAsItIs)
{
    WriteCaches(1);
    const boost::filesystem::path path = NetDir() / "mnpayments.dat";
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    bytes[40] ^= 0x01;
    WriteFileBytes(path, bytes);
    std::string strShown;
    const boost::signals2::scoped_connection shown = uiInterface.ShowMessageBox.connect(
        [&](const std::string& message, const std::string&, uint32_t) {
            strShown = message;
            return false;
        });
    EXPECT_FALSE(startup.LoadCacheFiles());
    EXPECT_EQ("Failed to load masternode payments cache from\n" + path.string(), strShown);
    startup.DumpCacheFiles();
    EXPECT_EQ(bytes, ReadFileBytes(path)) << "the dump keeps a file that stops start-up";
}

TEST_F(MasternodeCacheLoadTest, ShutdownWritesTheEmptyStore)
{
    startup.DumpCacheFiles();
    EXPECT_EQ(106u, ReadFileBytes(NetDir() / "mncache.dat").size());
    EXPECT_EQ(67u, ReadFileBytes(NetDir() / "mnpayments.dat").size());
    EXPECT_EQ(57u, ReadFileBytes(NetDir() / "netfulfilled.dat").size());
}

} // namespace
