// The end of a -zapwallettxes: the transactions a rescan found again get the metadata the zap kept
// of them, and the zap's records go only once the rescan read every block, so that the next start
// finds the history as it was.
#include "wallet_file_fixture.h"
#include "wallet_test_util.h"

#include "chainparams/chainparams.h"
#include "util/base_chain_params.h"
#include "wallet/wallet.h"
#include "wallet/wallet_zap.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

using namespace wallettest;

class WalletZapTest : public RegtestWalletFileTest
{
protected:
    static std::unique_ptr<CWallet> LoadedWallet()
    {
        auto wallet = std::make_unique<CWallet>(WALLET_FILE);
        EXPECT_EQ(CWalletDB(WALLET_FILE).LoadWallet(*wallet), LOAD_OK);
        return wallet;
    }

    static std::set<int64_t> HistoryPositions(const CWallet& wallet)
    {
        std::set<int64_t> positions;
        for (const auto& item : wallet.mapOrderedItems) positions.insert(item.first);
        return positions;
    }
};

TEST_F(WalletZapTest, TheRescannedTransactionsGetTheirMetadataBackBeforeTheZapEnds)
{
    CWallet owner;
    CWalletTx a = TxAt(owner, 1, 1001, 3);
    a.mapTxValues["comment"] = "rent";
    a.nSmartTime = 900;
    CWalletTx b = TxAt(owner, 2, 1002, 4);
    b.mapTxValues["to"] = "landlord";
    b.vOrderFormEntries.emplace_back("Message", "paid");
    b.fCreatedHere = true;
    b.strSourceAccount = "house";
    const CWalletTx c = TxAt(owner, 3, 1003, 5); // not in the chain any more
    {
        CWalletDB db(WALLET_FILE);
        for (const CWalletTx& wtx : {a, b, c}) EXPECT_TRUE(db.WriteTx(wtx.GetHash(), wtx));
    }
    {
        CWallet zapper(WALLET_FILE);
        ASSERT_EQ(zapper.ZapWalletTransactions(ZAP_KEEP_METADATA), LOAD_OK);
    }

    // A later start: the rescan files a and b again as new, under new positions and without
    // their metadata.
    std::unique_ptr<CWallet> wallet = LoadedWallet();
    Load(*wallet, TxAt(owner, 1, 1001, 10));
    Load(*wallet, TxAt(owner, 2, 1002, 11));
    const UnfinishedZap zap = FindUnfinishedZap(WALLET_FILE);
    ASSERT_TRUE(zap.IsPending());
    EXPECT_EQ(zap.nMode, ZAP_KEEP_METADATA);
    EXPECT_TRUE(zap.fReadAll);
    EXPECT_EQ(zap.vWtx.size(), 3u);

    // A rescan that missed a block restores what it found but leaves the zap for the next start.
    EXPECT_FALSE(FinishZap(*wallet, zap, false));
    EXPECT_EQ(wallet->mapWallet.at(a.GetHash()).mapTxValues.at("comment"), "rent");
    EXPECT_TRUE(FindUnfinishedZap(WALLET_FILE).IsPending());

    EXPECT_TRUE(FinishZap(*wallet, zap, true));
    EXPECT_FALSE(FindUnfinishedZap(WALLET_FILE).IsPending());
    EXPECT_EQ(HistoryPositions(*wallet), (std::set<int64_t>{3, 4}));

    // What the next start reads.
    wallet.reset();
    wallet = LoadedWallet();
    ASSERT_EQ(wallet->mapWallet.size(), 2u);
    const CWalletTx& aRead = wallet->mapWallet.at(a.GetHash());
    EXPECT_EQ(aRead.mapTxValues.at("comment"), "rent");
    EXPECT_EQ(aRead.nSmartTime, 900);
    EXPECT_EQ(aRead.nReceivedTime, a.nReceivedTime);
    const CWalletTx& bRead = wallet->mapWallet.at(b.GetHash());
    EXPECT_EQ(bRead.mapTxValues.at("to"), "landlord");
    EXPECT_EQ(bRead.vOrderFormEntries, b.vOrderFormEntries);
    EXPECT_TRUE(bRead.fCreatedHere);
    EXPECT_EQ(bRead.strSourceAccount, "house");
    EXPECT_EQ(HistoryPositions(*wallet), (std::set<int64_t>{3, 4}));
}

TEST_F(WalletZapTest, AZapWithoutMetadataEndsWithTheRescanAndRestoresNothing)
{
    CWallet owner;
    CWalletTx a = TxAt(owner, 1, 1001, 3);
    a.mapTxValues["comment"] = "rent";
    EXPECT_TRUE(CWalletDB(WALLET_FILE).WriteTx(a.GetHash(), a));
    {
        CWallet zapper(WALLET_FILE);
        ASSERT_EQ(zapper.ZapWalletTransactions(ZAP_DROP_METADATA), LOAD_OK);
    }
    std::unique_ptr<CWallet> wallet = LoadedWallet();
    Load(*wallet, TxAt(owner, 1, 1001, 10));
    const UnfinishedZap zap = FindUnfinishedZap(WALLET_FILE);
    ASSERT_TRUE(zap.IsPending());
    EXPECT_EQ(zap.nMode, ZAP_DROP_METADATA);
    EXPECT_TRUE(zap.vWtx.empty());
    EXPECT_TRUE(FinishZap(*wallet, zap, true));
    EXPECT_FALSE(FindUnfinishedZap(WALLET_FILE).IsPending());
    EXPECT_EQ(wallet->mapWallet.at(a.GetHash()).mapTxValues.count("comment"), 0u);
}

} // namespace
