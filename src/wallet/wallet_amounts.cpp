// The wallet's amounts: credits and debits under an ownership filter, change, balances, the spent
// test, locked coins and the per-address views.
#include "chain/chainstate_globals.h"
#include "chain/tx_finality.h"
#include "util/amount.h"
#include "wallet/address_groupings.h"
#include "wallet/wallet.h"

#include <stdexcept>

namespace {

// Throws instead of returning a status, so a bad amount ends the whole calculation; pszText tells
// which one.
void CheckRange(CAmount nValue, const char* pszText)
{
    if (!AmountInRange(nValue)) throw std::runtime_error(pszText);
}

// A sum of in-range amounts, each one checked, and the running sum after each addition.
template <typename Items, typename Amount>
CAmount SumInRange(const Items& items, const char* pszText, Amount amountOf)
{
    CAmount nTotal = 0;
    for (const auto& item : items) {
        nTotal += amountOf(item);
        // Checking inside the loop keeps each addition starting from an in-range total, so a long
        // list can't overflow before it is noticed. Items worth 5, 0 and 7 have the totals 5, 5
        // and 12 checked; an empty list gives 0.
        CheckRange(nTotal, pszText);
    }
    return nTotal;
}

} // namespace

CAmount CWallet::GetCredit(const CTxOut& txout, const isminefilter& filter) const
{
    // Comes before the ownership test, so an out-of-range output throws even when it isn't ours.
    CheckRange(txout.nValue, "CWallet::GetCredit(): value out of range");
    return (IsMineOutput(txout) & filter) ? txout.nValue : 0;
}

CAmount CWallet::GetCredit(const CTransaction& tx, const isminefilter& filter) const
{
    return SumInRange(tx.vout, "CWallet::GetCredit(): value out of range",
                      [&](const CTxOut& txout) { return GetCredit(txout, filter); });
}

CAmount CWallet::GetInputDebit(const CTxIn& txin, const isminefilter& filter) const
{
    LOCK(cs_wallet);
    const auto it = mapWallet.find(txin.prevout.hash);
    // An input counts 0 when its previous transaction isn't in the wallet or has no output of that
    // index. The bound must be tested before vout is indexed below.
    if (it == mapWallet.end() || txin.prevout.n >= it->second.vout.size()) return 0;
    const CTxOut& prevout = it->second.vout[txin.prevout.n];
    return (IsMineOutput(prevout) & filter) ? prevout.nValue : 0;
}

CAmount CWallet::GetDebit(const CTransaction& tx, const isminefilter& filter) const
{
    return SumInRange(tx.vin, "CWallet::GetDebit(): value out of range",
                      [&](const CTxIn& txin) { return GetInputDebit(txin, filter); });
}

CAmount CWallet::GetChange(const CTxOut& txout) const
{
    CheckRange(txout.nValue, "CWallet::GetChange(): value out of range");
    return IsChange(txout) ? txout.nValue : 0;
}

CAmount CWallet::GetChange(const CTransaction& tx) const
{
    return SumInRange(tx.vout, "CWallet::GetChange(): value out of range",
                      [&](const CTxOut& txout) { return GetChange(txout); });
}

namespace {

// The sum of amountOf over the wallet transactions that counts accepts.
template <typename Counts, typename Amount>
CAmount SumOverTransactions(const CWallet& wallet, Counts counts, Amount amountOf)
{
    // Both locks are held for the whole walk, so that the depths and the map belong to one moment.
    LOCK2(cs_main, wallet.cs_wallet);
    CAmount nTotal = 0;
    for (const auto& item : wallet.mapWallet) {
        if (counts(item.second)) nTotal += amountOf(item.second);
    }
    return nTotal;
}

bool IsUnconfirmedInPool(const CWalletTx& wtx)
{
    // The trust test keeps this apart from GetBalance: a trusted transaction at depth 0 is counted
    // there and not a second time here. Conflicted ones, with negative depth, and those outside
    // the pool are left out.
    return !wtx.IsTrusted() && wtx.GetDepthInMainChain() == 0 && wtx.InMempool();
}
bool Always(const CWalletTx&) { return true; }
bool Trusted(const CWalletTx& wtx) { return wtx.IsTrusted(); }
CAmount Available(const CWalletTx& wtx) { return wtx.GetAvailableCredit(); }
CAmount AvailableWatch(const CWalletTx& wtx) { return wtx.GetAvailableWatchOnlyCredit(); }
} // namespace

CAmount CWallet::GetBalance() const { return SumOverTransactions(*this, Trusted, Available); }

CAmount CWallet::GetUnconfirmedBalance() const { return SumOverTransactions(*this, IsUnconfirmedInPool, Available); }

CAmount CWallet::GetImmatureBalance() const
{
    // No transaction is filtered out here; GetImmatureCredit alone decides what each one adds.
    return SumOverTransactions(*this, Always, [](const CWalletTx& wtx) { return wtx.GetImmatureCredit(); });
}

CAmount CWallet::GetWatchOnlyBalance() const { return SumOverTransactions(*this, Trusted, AvailableWatch); }

CAmount CWallet::GetUnconfirmedWatchOnlyBalance() const
{
    return SumOverTransactions(*this, IsUnconfirmedInPool, AvailableWatch);
}

CAmount CWallet::GetImmatureWatchOnlyBalance() const
{
    return SumOverTransactions(*this, Always, [](const CWalletTx& wtx) { return wtx.GetImmatureWatchOnlyCredit(); });
}

// Several wallet transactions may be recorded as spending one outpoint, and a single live one is
// enough. With spenders at depths -1 and 0, the first is passed over and the second, unless
// abandoned, makes the coin spent.
bool CWallet::IsSpent(const uint256& hash, unsigned int n) const
{
    const COutPoint outpoint(hash, n);
    const auto range = mapOutpointSpends.equal_range(outpoint);
    for (auto it = range.first; it != range.second; ++it) {
        const auto mit = mapWallet.find(it->second);
        if (mit == mapWallet.end()) continue;
        const int nDepth = mit->second.GetDepthInMainChain();
        // A conflicted spender, or an abandoned one that never confirmed, leaves the coin free.
        if (nDepth > 0 || (nDepth == 0 && !mit->second.IsMarkedAbandoned())) return true;
    }
    return false;
}

namespace {
// A coin's lock state changes what its transaction and the tallies make available.
void ForgetCachesOfOutpoint(CWallet& wallet, const COutPoint& output)
{
    const auto it = wallet.mapWallet.find(output.hash);
    // Only the transaction owning the output has amounts to forget, but the tallies are dropped
    // even if the wallet doesn't hold it.
    if (it != wallet.mapWallet.end()) it->second.ClearCachedAmounts();
    wallet.fTallyCacheValid = false;
    wallet.fTallyCacheNonDenomValid = false;
}
} // namespace

void CWallet::LockCoin(const COutPoint& output)
{
    setLockedOutpoints.insert(output);
    ForgetCachesOfOutpoint(*this, output);
}

void CWallet::UnlockCoin(const COutPoint& output)
{
    setLockedOutpoints.erase(output);
    ForgetCachesOfOutpoint(*this, output);
}

void CWallet::UnlockAllCoins()
{
    // As UnlockCoin for each: the tallies must see the freed coins again.
    for (const COutPoint& output : setLockedOutpoints) ForgetCachesOfOutpoint(*this, output);
    // Emptied last, because the loop above reads the set to learn whose caches to drop.
    setLockedOutpoints.clear();
}

bool CWallet::IsLockedCoin(const uint256& hash, unsigned int n) const
{
    return setLockedOutpoints.count(COutPoint(hash, n)) > 0;
}

void CWallet::ListLockedCoins(std::vector<COutPoint>& vOutpts) const
{
    // Appends; what the caller's vector already holds stays in place.
    vOutpts.insert(vOutpts.end(), setLockedOutpoints.begin(), setLockedOutpoints.end());
}

std::map<CTxDestination, CAmount> CWallet::GetAddressBalances() const
{
    std::map<CTxDestination, CAmount> balances;
    // Finality asks the chain: cs_main first, as everywhere.
    LOCK2(cs_main, cs_wallet);
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!CheckFinalTx(wtx) || !wtx.IsTrusted()) continue;
        if (wtx.IsCoinBase() && wtx.GetBlocksToMaturity() > 0) continue;
        const int nDepth = wtx.GetDepthInMainChain();
        // A transaction that spends our coins counts from depth 0, one that only pays us from
        // depth 1. At depth 0, a debit of 500 passes (0 < 0 is false) and a debit of 0 is skipped
        // (0 < 1); depth -1 fails both ways.
        if (nDepth < (wtx.GetDebit(OWN_ALL) > 0 ? 0 : 1)) continue;

        for (unsigned int i = 0; i < wtx.vout.size(); ++i) {
            if (IsMineOutput(wtx.vout[i]) == OWN_NONE) continue;
            CTxDestination address;
            if (!ExtractDestination(wtx.vout[i].scriptPubKey, address)) continue;
            // A spent output adds 0 rather than being skipped, so its address still gets an entry.
            // Outputs of 30 unspent and 20 spent on one address give 30.
            balances[address] += IsSpent(item.first, i) ? 0 : wtx.vout[i].nValue;
        }
    }
    return balances;
}

// Links addresses that were used together: our inputs of one transaction and its change form one
// group. Spending from A and B with change to C gives {A, B, C}; a later spend from C and D gives
// {C, D}. Such overlapping groups are collected as they are and handed to MergeAddressGroups at
// the end.
std::set<std::set<CTxDestination>> CWallet::GetAddressGroupings() const
{
    std::set<AddressGroup> groups;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!wtx.vin.empty()) {
            AddressGroup grouping;
            bool fAnyMine = false;
            for (const CTxIn& txin : wtx.vin) {
                if (IsMineInput(txin) == OWN_NONE) continue;
                fAnyMine = true;
                CTxDestination address;
                // Relies on IsMineInput having given OWN_NONE for an input whose previous output
                // the wallet can't look up; at() throws on an unknown hash.
                const CTxOut& prevout = mapWallet.at(txin.prevout.hash).vout[txin.prevout.n];
                if (ExtractDestination(prevout.scriptPubKey, address)) grouping.insert(address);
            }
            // Change is joined only to inputs of ours; without one there is nothing to link it to.
            if (fAnyMine) {
                for (const CTxOut& txout : wtx.vout) {
                    CTxDestination address;
                    if (IsChange(txout) && ExtractDestination(txout.scriptPubKey, address)) grouping.insert(address);
                }
            }
            if (!grouping.empty()) groups.insert(grouping);
        }
        for (const CTxOut& txout : wtx.vout) {
            CTxDestination address;
            if (IsMineOutput(txout) != OWN_NONE && ExtractDestination(txout.scriptPubKey, address)) {
                // A group of its own for each address we were paid at, so that one never spent
                // from still shows up. The set drops repeats.
                groups.insert(AddressGroup{address});
            }
        }
    }
    return MergeAddressGroups(groups);
}
