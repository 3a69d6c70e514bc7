// A wallet for the wallet benchmarks holding nTransactions confirmed payments to its one key, each
// from its own outside coin, in one block made the tip (the run's tip is put back at the end).
// The wallet lives in strFile when one is given (bitdb must be open), else in memory.
#ifndef ZORVANE_BENCH_CONFIRMED_WALLET_BENCH_H
#define ZORVANE_BENCH_CONFIRMED_WALLET_BENCH_H

#include "signing_context.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "script/standard.h"
#include "wallet/wallet.h"

#include <iterator>
#include <memory>
#include <string>

class ConfirmedPaymentsWallet
{
public:
    // Payment i is worth nValue + i when fDistinctValues, else nValue.
    ConfirmedPaymentsWallet(int nTransactions, CAmount nValue, bool fDistinctValues, const std::string& strFile = "")
    {
        StartSigningContextOnce();
        if (strFile.empty()) {
            pwallet = std::make_unique<CWallet>();
        } else {
            { CWalletDB create(strFile, "cr+"); }
            pwallet = std::make_unique<CWallet>(strFile);
        }
        CWallet& wallet = *pwallet;
        LOCK2(cs_main, wallet.cs_wallet);
        uint256 hashBlock;
        hashBlock.begin()[0] = 0xba;
        CBlockIndex* pindex = EmplaceBlockIndex(mapBlockIndex, hashBlock);
        pindex->nHeight = 0;
        pindexSavedTip = chainActive.Tip();
        chainActive.SetTip(pindex);

        CKey key;
        key.MakeNewKey(true);
        wallet.AddKey(key);
        const CScript script = GetScriptForDestination(key.GetPubKey().GetID());
        for (int i = 0; i < nTransactions; ++i) {
            CMutableTransaction tx;
            uint256 prev;
            *reinterpret_cast<int*>(prev.begin()) = i + 1;
            tx.vin.emplace_back(COutPoint(prev, 0));
            tx.vout.emplace_back(nValue + (fDistinctValues ? i : 0), script);
            CWalletTx wtx(&wallet, CTransaction(tx));
            wtx.hashInBlock = hashBlock;
            wtx.nPosInBlock = i + 1;
            static_cast<void>(wallet.AddToWallet(wtx, true, nullptr)); // from the file: always filed
        }
    }
    ~ConfirmedPaymentsWallet()
    {
        pwallet.reset();
        LOCK(cs_main);
        chainActive.SetTip(pindexSavedTip);
    }
    ConfirmedPaymentsWallet(const ConfirmedPaymentsWallet&) = delete;
    ConfirmedPaymentsWallet& operator=(const ConfirmedPaymentsWallet&) = delete;

    CWallet& Wallet() { return *pwallet; }
    // Lists the wallet's own unspent outputs as start-up lists them (the payments come in as if
    // loaded, which lists nothing).
    void ListOwnUnspent()
    {
        LOCK2(cs_main, pwallet->cs_wallet);
        for (const auto& item : pwallet->mapWallet) pwallet->setOwnUnspent.insert(COutPoint(item.first, 0));
    }
    // Takes a transaction the wallet made out of its memory as if it had never been made (the file
    // keeps its record): its inputs are unspent again and its outputs gone, so the next payment
    // chooses among the same coins.
    void ForgetPayment(const uint256& txid)
    {
        CWallet& wallet = *pwallet;
        LOCK2(cs_main, wallet.cs_wallet);
        const auto it = wallet.mapWallet.find(txid);
        if (it == wallet.mapWallet.end()) return;
        const CWalletTx& wtx = it->second;
        for (const CTxIn& txin : wtx.vin) {
            auto range = wallet.mapOutpointSpends.equal_range(txin.prevout);
            while (range.first != range.second) {
                range.first = range.first->second == txid ? wallet.mapOutpointSpends.erase(range.first)
                                                          : std::next(range.first);
            }
            const auto prev = wallet.mapWallet.find(txin.prevout.hash);
            if (prev == wallet.mapWallet.end()) continue;
            prev->second.ClearCachedAmounts();
            if (!wallet.IsSpent(txin.prevout.hash, txin.prevout.n)) wallet.setOwnUnspent.insert(txin.prevout);
        }
        for (unsigned int i = 0; i < wtx.vout.size(); i++) wallet.setOwnUnspent.erase(COutPoint(txid, i));
        for (auto item = wallet.mapOrderedItems.begin(); item != wallet.mapOrderedItems.end();) {
            item = item->second.first == &wtx ? wallet.mapOrderedItems.erase(item) : std::next(item);
        }
        wallet.mapRequestCounts.erase(txid);
        wallet.mapWallet.erase(it);
        wallet.fTallyCacheValid = false;
        wallet.fTallyCacheNonDenomValid = false;
    }
    // Exchanges the owned wallet with owner's (to lend it to pwalletMain); swap back before the end.
    void SwapOwner(std::unique_ptr<CWallet>& owner) { pwallet.swap(owner); }

private:
    std::unique_ptr<CWallet> pwallet;
    CBlockIndex* pindexSavedTip = nullptr;
};

// Lends a bench wallet to the wallet commands (as pwalletMain) while it lives.
class LentToCommands
{
public:
    explicit LentToCommands(ConfirmedPaymentsWallet& wIn) : w(wIn) { w.SwapOwner(pwalletMain); }
    ~LentToCommands() { w.SwapOwner(pwalletMain); }
    LentToCommands(const LentToCommands&) = delete;
    LentToCommands& operator=(const LentToCommands&) = delete;

private:
    ConfirmedPaymentsWallet& w;
};

#endif // ZORVANE_BENCH_CONFIRMED_WALLET_BENCH_H
