// The wallet model's coin-control, abandon and stored receive-request helpers. Each takes cs_main,
// then cs_wallet, blocking, except where said.
#include "qt/wallet_model.h"

#include "chain/chainstate_globals.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "wallet/coin_output.h"
#include "wallet/db_env.h"
#include "wallet/wallet.h"

namespace {

const std::string RECEIVE_REQUEST_PREFIX = "rr";

// A coin of the transaction, listed as the coin-control tree shows it, or nothing for a
// transaction the wallet does not hold or one that is conflicted.
bool MakeOutput(const CWallet& wallet, const uint256& hash, unsigned int n, std::vector<COutput>& vOutputs)
{
    const CWalletTx* wtx = wallet.GetWalletTx(hash);
    if (!wtx) return false;
    const int nDepth = wtx->GetDepthInMainChain();
    if (nDepth < 0) return false;
    vOutputs.emplace_back(wtx, static_cast<int>(n), nDepth, true, true);
    return true;
}

// The output that funded a coin: change is followed back through the first input while the
// wallet holds what that input spends.
COutput FundingOutput(const CWallet& wallet, const COutput& coin)
{
    COutput cout = coin;
    while (wallet.IsChange(cout.tx->vout[cout.i]) && !cout.tx->vin.empty() &&
           wallet.IsMineInput(cout.tx->vin[0])) {
        const COutPoint& prevout = cout.tx->vin[0].prevout;
        const CWalletTx* prev = wallet.GetWalletTx(prevout.hash);
        if (!prev) break;
        cout = COutput(prev, static_cast<int>(prevout.n), 0, true, true);
    }
    return cout;
}

} // namespace

bool WalletModel::isSpent(const COutPoint& outpoint) const
{
    LOCK2(cs_main, wallet->cs_wallet);
    return wallet->IsSpent(outpoint.hash, outpoint.n);
}

bool WalletModel::isLockedCoin(const uint256& hash, unsigned int n) const
{
    LOCK2(cs_main, wallet->cs_wallet);
    return wallet->IsLockedCoin(hash, n);
}

void WalletModel::lockCoin(COutPoint& output)
{
    LOCK2(cs_main, wallet->cs_wallet);
    wallet->LockCoin(output);
}

void WalletModel::unlockCoin(COutPoint& output)
{
    LOCK2(cs_main, wallet->cs_wallet);
    wallet->UnlockCoin(output);
}

void WalletModel::listLockedCoins(std::vector<COutPoint>& vOutpts)
{
    LOCK2(cs_main, wallet->cs_wallet);
    wallet->ListLockedCoins(vOutpts);
}

void WalletModel::getOutputs(const std::vector<COutPoint>& vOutpoints, std::vector<COutput>& vOutputs)
{
    LOCK2(cs_main, wallet->cs_wallet);
    for (const COutPoint& outpoint : vOutpoints) MakeOutput(*wallet, outpoint.hash, outpoint.n, vOutputs);
}

void WalletModel::listCoins(std::map<QString, std::vector<COutput>>& mapCoins) const
{
    // The wallet takes its own locks for the listing; a coin may change before the locks below.
    std::vector<COutput> vCoins;
    wallet->AvailableCoins(vCoins, true);

    LOCK2(cs_main, wallet->cs_wallet);
    std::vector<COutPoint> vLockedCoins;
    wallet->ListLockedCoins(vLockedCoins);
    // Locked coins are left out of the listing; the tree shows the spendable ones among them.
    for (const COutPoint& outpoint : vLockedCoins) {
        std::vector<COutput> vLocked;
        if (!MakeOutput(*wallet, outpoint.hash, outpoint.n, vLocked)) continue;
        const COutput& out = vLocked.front();
        if (outpoint.n < out.tx->vout.size() && wallet->IsMineOutput(out.tx->vout[outpoint.n]) == OWN_SPENDABLE) {
            vCoins.push_back(out);
        }
    }

    // Many coins share an owner: each address is encoded once.
    std::map<CTxDestination, std::vector<COutput>*> coinsOf;
    for (const COutput& out : vCoins) {
        if (!out.fSpendable) continue;
        const COutput owner = FundingOutput(*wallet, out);
        CTxDestination address;
        if (!ExtractDestination(owner.tx->vout[owner.i].scriptPubKey, address)) continue;
        std::vector<COutput>*& list = coinsOf[address];
        if (!list) list = &mapCoins[QString::fromStdString(CFerroxAddress(address).ToString())];
        list->push_back(out);
    }
}

bool WalletModel::transactionCanBeAbandoned(const uint256& hash) const
{
    LOCK2(cs_main, wallet->cs_wallet);
    const CWalletTx* wtx = wallet->GetWalletTx(hash);
    return wtx && !wtx->IsMarkedAbandoned() && wtx->GetDepthInMainChain() <= 0 && !wtx->InMempool();
}

bool WalletModel::abandonTransaction(const uint256& hash) const
{
    LOCK2(cs_main, wallet->cs_wallet);
    return WrittenToDisk([&] { return wallet->AbandonTransaction(hash); });
}

bool WalletModel::saveReceiveRequest(const std::string& sAddress, int64_t nId, const std::string& sRequest)
{
    const CTxDestination dest = CFerroxAddress(sAddress).Get();
    const std::string key = RECEIVE_REQUEST_PREFIX + std::to_string(nId);

    LOCK(wallet->cs_wallet);
    return WrittenToDisk([&] {
        return sRequest.empty() ? wallet->EraseDestData(dest, key) : wallet->AddDestData(dest, key, sRequest);
    });
}

void WalletModel::loadReceiveRequests(std::vector<std::string>& vReceiveRequests)
{
    LOCK(wallet->cs_wallet);
    for (const auto& item : wallet->mapAddressBook) {
        for (const auto& item2 : item.second.mapDestData) {
            const std::string& key = item2.first;
            if (key.size() > RECEIVE_REQUEST_PREFIX.size() && key.compare(0, 2, RECEIVE_REQUEST_PREFIX) == 0) {
                vReceiveRequests.push_back(item2.second);
            }
        }
    }
}
