// The cached amounts of a wallet transaction, its sent and received lists, and whether the wallet
// counts it as available money.
#include "chain/tx_finality.h"
#include "wallet/wallet_settings.h"
#include "util/log.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"
#include "wallet/wallet_tx.h"

#include <stdexcept>

namespace {

// The cached value of a (flag, amount) pair, computing it first when the flag is clear.
template <typename Compute>
CAmount Memo(bool& fValid, CAmount& nValue, bool fUseCache, Compute compute)
{
    // The result is stored even when fUseCache is false, so a forced recomputation also refreshes
    // what later cached calls return. The flag is set only after compute returns: if compute
    // throws, the pair stays as it was.
    if (!fUseCache || !fValid) {
        nValue = compute();
        fValid = true;
    }
    return nValue;
}

bool IsImmatureCoinBase(const CWalletTx& wtx) { return wtx.IsCoinBase() && wtx.GetBlocksToMaturity() > 0; }

} // namespace

CAmount CWalletTx::GetDebit(const isminefilter& filter) const
{
    // With no inputs there is nothing to look up, so neither debit cache is touched.
    if (vin.empty()) return 0;
    CAmount nDebit = 0;
    // Each ownership class has its own cache and the filter only picks which ones are added, so
    // calls with different filters can share the cached values.
    if (filter & OWN_SPENDABLE) {
        nDebit += Memo(fMemoDebit, nMemoDebit, true, [&] { return pwallet->GetDebit(*this, OWN_SPENDABLE); });
    }
    // Both watch classes share one cached amount, so either bit asks for both.
    if (filter & OWN_WATCH) {
        nDebit += Memo(fMemoWatchDebit, nMemoWatchDebit, true, [&] { return pwallet->GetDebit(*this, OWN_WATCH); });
    }
    return nDebit;
}

CAmount CWalletTx::GetCredit(const isminefilter& filter) const
{
    // This zero is returned before Memo and never cached, so the credit shows up once the coinbase
    // matures, without anyone clearing the cache.
    if (IsImmatureCoinBase(*this)) return 0;
    CAmount nCredit = 0;
    if (filter & OWN_SPENDABLE) {
        nCredit += Memo(fMemoCredit, nMemoCredit, true, [&] { return pwallet->GetCredit(*this, OWN_SPENDABLE); });
    }
    if (filter & OWN_WATCH) {
        nCredit += Memo(fMemoWatchCredit, nMemoWatchCredit, true, [&] { return pwallet->GetCredit(*this, OWN_WATCH); });
    }
    return nCredit;
}

CAmount CWalletTx::GetImmatureCredit(bool fUseCache) const
{
    // Complements GetCredit: a coinbase counts here until it matures and there afterwards, never
    // in both. The chain test also stays outside the cache, because a reorganisation can change
    // its answer.
    if (!IsImmatureCoinBase(*this) || !IsInMainChain()) return 0;
    return Memo(fMemoImmatureCredit, nMemoImmatureCredit, fUseCache,
                [&] { return pwallet->GetCredit(*this, OWN_SPENDABLE); });
}

CAmount CWalletTx::GetImmatureWatchOnlyCredit(bool fUseCache) const
{
    if (!IsImmatureCoinBase(*this) || !IsInMainChain()) return 0;
    return Memo(fMemoImmatureWatchCredit, nMemoImmatureWatchCredit, fUseCache,
                [&] { return pwallet->GetCredit(*this, OWN_WATCH); });
}

// Sums the unspent outputs that match filter. The result depends on other transactions too, which
// is why CWallet::SyncTransaction clears the cached amounts of the records a new transaction
// spends from.
CAmount CWalletTx::AvailableCreditOf(const isminefilter& filter) const
{
    const uint256 hashTx = GetHash();
    CAmount nCredit = 0;
    for (unsigned int i = 0; i < vout.size(); ++i) {
        if (pwallet->IsSpent(hashTx, i)) continue;
        nCredit += pwallet->GetCredit(vout[i], filter);
        // Checked after each addition, so a bad running total stops the loop at once. The
        // exception passes through Memo before it stores anything.
        if (!AmountInRange(nCredit)) throw std::runtime_error("CWalletTx::GetAvailableCredit() : value out of range");
    }
    return nCredit;
}

CAmount CWalletTx::GetAvailableCredit(bool fUseCache) const
{
    // The null test must come first, since the maturity check and the summing are only of use to a
    // transaction attached to a wallet.
    if (pwallet == nullptr || IsImmatureCoinBase(*this)) return 0;
    return Memo(fMemoAvailableCredit, nMemoAvailableCredit, fUseCache,
                [&] { return AvailableCreditOf(OWN_SPENDABLE); });
}

CAmount CWalletTx::GetAvailableWatchOnlyCredit(bool fUseCache) const
{
    if (pwallet == nullptr || IsImmatureCoinBase(*this)) return 0;
    return Memo(fMemoAvailableWatchCredit, nMemoAvailableWatchCredit, fUseCache,
                [&] { return AvailableCreditOf(OWN_WATCH); });
}

// Sums unspent outputs of a standard denomination, but only if the transaction is in the state the
// caller asks for; otherwise the answer is an uncached zero.
CAmount CWalletTx::GetDenominatedCredit(bool fUnconfirmed, bool fUseCache) const
{
    if (pwallet == nullptr || IsImmatureCoinBase(*this)) return 0;
    // Passing false leaves out the SwiftLock bonus, so a locked transaction that is in no block
    // still has depth 0 here.
    const int nDepth = GetDepthInMainChain(false);
    if (nDepth < 0) return 0;
    const bool fIsUnconfirmed = IsTrusted() && nDepth == 0;
    if (fIsUnconfirmed != fUnconfirmed) return 0;

    const auto compute = [&] {
        const uint256 hashTx = GetHash();
        CAmount nCredit = 0;
        for (unsigned int i = 0; i < vout.size(); ++i) {
            if (pwallet->IsSpent(hashTx, i) || !IsStandardDenomination(vout[i].nValue)) continue;
            nCredit += pwallet->GetCredit(vout[i], OWN_SPENDABLE);
            if (!AmountInRange(nCredit)) throw std::runtime_error("CWalletTx::GetDenominatedCredit() : value out of range");
        }
        return nCredit;
    };
    // The same sum goes into one of two caches, so each state keeps its own flag and value as the
    // transaction moves from the pool into a block.
    return fUnconfirmed ? Memo(fMemoDenomUnconfCredit, nMemoDenomUnconfCredit, fUseCache, compute)
                        : Memo(fMemoDenomConfCredit, nMemoDenomConfCredit, fUseCache, compute);
}

CAmount CWalletTx::GetAnonymizedCredit(bool fUseCache) const
{
    if (pwallet == nullptr || IsImmatureCoinBase(*this)) return 0;
    return Memo(fMemoAnonymizedCredit, nMemoAnonymizedCredit, fUseCache, [&] {
        const uint256 hashTx = GetHash();
        // Read once, so that every output is measured against the same target even if the setting
        // changes during the loop. A cached sum keeps the target it was computed with until the
        // cache is cleared or bypassed.
        const int nRounds = mixingClientSettings.nRounds.load();
        CAmount nCredit = 0;
        for (unsigned int i = 0; i < vout.size(); ++i) {
            const COutPoint outpoint(hashTx, i);
            if (pwallet->IsSpent(hashTx, i) || !pwallet->IsDenominated(outpoint)) continue;
            // The target itself is enough: with nRounds at 4, an output with 3 rounds is skipped
            // and one with 4 is counted.
            if (pwallet->GetCappedOutpointCloakPayRounds(outpoint) < nRounds) continue;
            nCredit += pwallet->GetCredit(vout[i], OWN_SPENDABLE);
            if (!AmountInRange(nCredit)) throw std::runtime_error("CWalletTx::GetAnonymizedCredit() : value out of range");
        }
        return nCredit;
    });
}

CAmount CWalletTx::GetChange() const
{
    return Memo(fMemoChange, nMemoChange, true, [&] { return pwallet->GetChange(*this); });
}

// Splits the transaction into display entries. A positive debit under filter marks it as a spend,
// and that decides both the fee and which outputs are listed.
void CWalletTx::GetAmounts(std::list<COutputAmountEntry>& listReceived, std::list<COutputAmountEntry>& listSent,
                           CAmount& nFee, std::string& strSentAccount, const isminefilter& filter) const
{
    nFee = 0;
    listReceived.clear();
    listSent.clear();
    strSentAccount = strSourceAccount;

    const CAmount nDebit = GetDebit(filter);
    // What the inputs bring in beyond the outputs is the fee: a debit of 50 with outputs of 30 and
    // 19 leaves 1. This holds when the debit covers all the inputs.
    if (nDebit > 0) nFee = nDebit - GetValueOut();

    for (unsigned int i = 0; i < vout.size(); ++i) {
        const CTxOut& txout = vout[i];
        const isminetype fIsMine = pwallet->IsMineOutput(txout);
        // A spend lists every output but its change; a receipt only what passes the filter.
        if (nDebit > 0) {
            if (pwallet->IsChange(txout)) continue;
        } else if (!(fIsMine & filter)) {
            continue;
        }

        CTxDestination address;
        // An output without a readable destination is still listed, so its amount is not lost.
        // Provably unspendable outputs are expected to have none and are not logged.
        if (!ExtractDestination(txout.scriptPubKey, address) && !txout.scriptPubKey.IsUnspendable()) {
            LogPrintf("CWalletTx::GetAmounts: Unknown transaction type found, txid %s\n", GetHash().ToString());
            address = CNoDestination();
        }

        const COutputAmountEntry output{address, txout.nValue, static_cast<int>(i)};
        if (nDebit > 0) listSent.push_back(output);
        // Not an else branch: a payment to one of the wallet's own addresses that is not change
        // belongs in both lists.
        if (fIsMine & filter) listReceived.push_back(output);
    }
}

void CWalletTx::GetAccountAmounts(const std::string& strAccount, CAmount& nReceived, CAmount& nSent, CAmount& nFee,
                                  const isminefilter& filter) const
{
    nReceived = nSent = nFee = 0;

    CAmount allFee;
    std::string strSentAccount;
    std::list<COutputAmountEntry> listReceived;
    std::list<COutputAmountEntry> listSent;
    GetAmounts(listReceived, listSent, allFee, strSentAccount, filter);

    // Sent amounts and the fee belong only to the account the transaction was made from; for other
    // accounts both stay 0.
    if (strAccount == strSentAccount) {
        for (const COutputAmountEntry& s : listSent) nSent += s.amount;
        nFee = allFee;
    }
    // The address book is read under the wallet lock, held for the whole loop because mi points
    // into the map.
    LOCK(pwallet->cs_wallet);
    for (const COutputAmountEntry& r : listReceived) {
        const auto mi = pwallet->mapAddressBook.find(r.destination);
        // A destination missing from the address book is credited to the account with the empty
        // name.
        if (mi != pwallet->mapAddressBook.end() ? mi->second.strLabel == strAccount : strAccount.empty()) {
            nReceived += r.amount;
        }
    }
}

bool CWalletTx::IsTrusted() const
{
    // Finality is tested before depth, so a transaction that is not final is refused whatever its
    // depth.
    if (!CheckFinalTx(*this)) return false;
    const int nDepth = GetDepthInMainChain();
    if (nDepth >= 1) return true;
    // Only depth 0 gets past this line; a negative depth is never trusted.
    if (nDepth < 0) return false;
    // Unconfirmed: only our own change, and only while the pool holds it.
    if (!bSpendZeroConfChange || GetDebit(OWN_ALL) <= 0) return false;
    if (!InMempool()) return false;

    // A positive debit shows only that some input is ours. Here every input must spend a known
    // output whose ownership is exactly OWN_SPENDABLE, so one foreign or watch-only input is
    // enough to refuse.
    for (const CTxIn& txin : vin) {
        const CWalletTx* parent = pwallet->GetWalletTx(txin.prevout.hash);
        // The index is checked against the parent's outputs before the next line uses it.
        if (parent == nullptr || txin.prevout.n >= parent->vout.size()) return false;
        if (pwallet->IsMineOutput(parent->vout[txin.prevout.n]) != OWN_SPENDABLE) return false;
    }
    return true;
}
