/*
 * Turns one wallet transaction into history rows and later works out how settled each row is.
 * decomposeTransaction compares what the transaction credits and debits: a net gain or a coinbase
 * goes to AddReceipts, while anything else is sorted by who owns its inputs and outputs. Rows
 * leave it with a default status. updateStatus fills that in as a separate step and depends on the
 * type and idx set during decomposition, and statusUpdateNeeded tells when its cached chain
 * figures have gone stale.
 */
#include "qt/transaction_record.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "chain/tx_finality.h"
#include "cloakpay/cloakpay.h"
#include "p2p/swiftlock_hooks.h"
#include "qt/wallet_tx_facts.h"
#include "textforms/base58_address.h"
#include "util/format.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The fee of a mixing collateral payment.
constexpr CAmount COLLATERAL_PAYMENT_FEE = 100000;

// The base58 address of the output's destination; false when the script has none.
bool AddressOf(const CScript& script, std::string& address)
{
    CTxDestination dest;
    if (!ExtractDestination(script, dest)) return false;
    address = CFerroxAddress(dest).ToString();
    return true;
}

bool IsWatchOnly(isminetype mine) { return (mine & OWN_WATCH) != 0; }

// One row per own output, each with the output's full value.
void AddReceipts(const CWallet& wallet, const CWalletTx& wtx, qint64 nTime, QList<TransactionRecord>& parts)
{
    for (const CTxOut& txout : wtx.vout) {
        const isminetype mine = wallet.IsMineOutput(txout);
        if (mine == OWN_NONE) continue;
        TransactionRecord sub(wtx.GetHash(), nTime);
        // Counts rows, not outputs: when only output 3 is the wallet's, its row still gets idx 0.
        sub.idx = parts.size();
        sub.credit = txout.nValue;
        sub.involvesWatchAddress = IsWatchOnly(mine);
        CTxDestination dest;
        // The output is already known to be own, but its address is shown only if the destination
        // itself is the wallet's too.
        if (ExtractDestination(txout.scriptPubKey, dest) && IsMineDestination(wallet, dest) != OWN_NONE) {
            sub.type = TransactionRecord::RecvWithAddress;
            sub.address = CFerroxAddress(dest).ToString();
        } else {
            sub.type = TransactionRecord::RecvFromOther;
            sub.address = RecordedValue(wtx, "from");
        }
        // Comes last so that it overrides either receipt type and keeps the address; updateStatus
        // picks the maturity rules by this type.
        if (wtx.IsCoinBase()) sub.type = TransactionRecord::Generated;
        parts.append(sub);
    }
}

// The type of a payment to oneself that is not a mixing spend: what its outputs (and its fee)
// say it was made for; the last output that matches a test decides.
TransactionRecord::Type SelfPaymentType(const CWalletTx& wtx, CAmount nDebit)
{
    TransactionRecord::Type type = TransactionRecord::SendToSelf;
    const CAmount nFee = nDebit - wtx.GetValueOut();
    for (const CTxOut& txout : wtx.vout) {
        if (CCloakPay::IsCollateralValue(txout.nValue)) type = TransactionRecord::CloakPayMakeCollaterals;
        if (CCloakPay::IsStandardDenomination(txout.nValue)) type = TransactionRecord::CloakPayCreateDenominations;
        // The fee is the same for every output and is tested last in each pass, so a match beats
        // both value tests: debit 1000000 with outputs of 900000 leaves 100000.
        if (nFee == COLLATERAL_PAYMENT_FEE) type = TransactionRecord::CloakPayCollateralPayment;
    }
    return type;
}

TransactionRecord SelfPayment(const CWalletTx& wtx, qint64 nTime, CAmount nCredit, CAmount nDebit, bool fWatch)
{
    TransactionRecord sub(wtx.GetHash(), nTime);
    if (RecordedValue(wtx, "NX") == "1") {
        sub.type = TransactionRecord::CloakPay;
        // Without outputs (never valid on the network) the recorded "to" stands in.
        if (wtx.vout.empty() || !AddressOf(wtx.vout[0].scriptPubKey, sub.address)) {
            sub.address = RecordedValue(wtx, "to");
        }
    } else {
        sub.type = SelfPaymentType(wtx, nDebit);
    }
    // Change is taken off both sides, which leaves the net alone: debit 100, credit 99 and change
    // 30 give -70 and 69, still -1 in total.
    const CAmount nChange = wtx.GetChange();
    sub.debit = nChange - nDebit;
    sub.credit = nCredit - nChange;
    sub.involvesWatchAddress = fWatch;
    return sub;
}

// One row per foreign output; the whole fee lands on the first.
void AddPayments(const CWallet& wallet, const CWalletTx& wtx, qint64 nTime, CAmount nDebit, bool fWatch,
                 QList<TransactionRecord>& parts)
{
    // This difference is the fee only because the caller comes here when every input is the
    // wallet's. With debit 100, foreign outputs 30 and 20 and change 49, the fee is 1 and the rows
    // are -31 and -20.
    CAmount nTxFee = nDebit - wtx.GetValueOut();
    const bool fMixingSpend = RecordedValue(wtx, "NX") == "1";
    for (const CTxOut& txout : wtx.vout) {
        // An own output of a spend is its change.
        if (wallet.IsMineOutput(txout) != OWN_NONE) continue;
        TransactionRecord sub(wtx.GetHash(), nTime);
        sub.idx = parts.size();
        sub.involvesWatchAddress = fWatch;
        if (AddressOf(txout.scriptPubKey, sub.address)) {
            sub.type = TransactionRecord::SendToAddress;
        } else {
            sub.type = TransactionRecord::SendToOther;
            sub.address = RecordedValue(wtx, "to");
        }
        if (fMixingSpend) sub.type = TransactionRecord::CloakPay;
        CAmount nValue = txout.nValue;
        if (nTxFee > 0) {
            nValue += nTxFee;
            nTxFee = 0;
        }
        sub.debit = -nValue;
        parts.append(sub);
    }
}

} // namespace

bool TransactionRecord::showTransaction(const CWalletTx& wtx)
{
    return !wtx.IsCoinBase() || wtx.GetDepthInMainChain() > 0;
}

QList<TransactionRecord> TransactionRecord::decomposeTransaction(const CWallet* wallet, const CWalletTx& wtx)
{
    QList<TransactionRecord> parts;
    const qint64 nTime = wtx.GetTxTime();
    const CAmount nCredit = wtx.GetCredit(OWN_ALL);
    const CAmount nDebit = wtx.GetDebit(OWN_ALL);
    const CAmount nNet = nCredit - nDebit;
    const uint256 hash = wtx.GetHash();

    // A coinbase takes this path whatever its net, so that its rows become Generated.
    if (nNet > 0 || wtx.IsCoinBase()) {
        AddReceipts(*wallet, wtx, nTime, parts);
        return parts;
    }

    // The minimum drops to OWN_NONE at the first foreign input, which needs OWN_NONE to be the
    // smallest isminetype. The denomination flag looks at own inputs only, so foreign ones do not
    // clear it.
    bool fAllFromMeDenom = true;
    int nFromMe = 0;
    isminetype fAllFromMe = OWN_SPENDABLE;
    bool fWatch = false;
    for (const CTxIn& txin : wtx.vin) {
        const isminetype mine = wallet->IsMineInput(txin);
        if (mine != OWN_NONE) {
            if (fAllFromMeDenom) fAllFromMeDenom = wallet->IsDenominated(txin.prevout);
            ++nFromMe;
        }
        if (IsWatchOnly(mine)) fWatch = true;
        fAllFromMe = std::min(fAllFromMe, mine);
    }

    bool fAllToMeDenom = true;
    int nToMe = 0;
    isminetype fAllToMe = OWN_SPENDABLE;
    for (const CTxOut& txout : wtx.vout) {
        const isminetype mine = wallet->IsMineOutput(txout);
        if (mine != OWN_NONE) {
            if (fAllToMeDenom) fAllToMeDenom = CCloakPay::IsStandardDenomination(txout.nValue);
            ++nToMe;
        }
        if (IsWatchOnly(mine)) fWatch = true;
        fAllToMe = std::min(fAllToMe, mine);
    }

    // Both flags start true, so the product makes sure there is at least one own input and one own
    // output behind them. This test precedes the self-payment one, which a fully own denomination
    // would also pass.
    if (fAllFromMeDenom && fAllToMeDenom && nFromMe * nToMe != 0) {
        parts.append(TransactionRecord(hash, nTime, CloakPayDenominate, "", -nDebit, nCredit));
    } else if (fAllFromMe != OWN_NONE && fAllToMe != OWN_NONE) {
        parts.append(SelfPayment(wtx, nTime, nCredit, nDebit, fWatch));
    } else if (fAllFromMe != OWN_NONE) {
        AddPayments(*wallet, wtx, nTime, nDebit, fWatch, parts);
    } else {
        // Ownership is mixed, so only the net is given; positive nets returned above, so it fits
        // the debit field.
        TransactionRecord sub(hash, nTime, Other, "", nNet, 0);
        sub.involvesWatchAddress = fWatch;
        parts.append(sub);
    }
    return parts;
}

// The fields set before the first return are refreshed on every call. open_for and matures_in are
// written only on the paths that use them, so read them only under the matching status.
void TransactionRecord::updateStatus(const CWalletTx& wtx)
{
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, wtx.hashInBlock);
    // Zero padding makes text order match numeric order: height 1234, time 1700000000 and row 2
    // give 0000001234-0-1700000000-002. Without a known block, INT_MAX sorts the row last.
    status.sortKey = FormatToString("%010d-%01d-%010u-%03d", pindex != nullptr ? pindex->nHeight : INT_MAX,
                                    wtx.IsCoinBase() ? 1 : 0, wtx.nReceivedTime, idx);
    status.countsForBalance = wtx.IsTrusted() && !(wtx.GetBlocksToMaturity() > 0);
    status.depth = wtx.GetDepthInMainChain();
    status.cur_num_blocks = chainActive.Height();
    status.cur_num_locks = GetSwiftLockHooks()->CountCompletedLocks();

    if (!CheckFinalTx(wtx)) {
        if (wtx.nLockTime < LOCKTIME_THRESHOLD) {
            status.status = TransactionStatus::OpenUntilBlock;
            // Below the threshold the lock time is a block height: lock 105 at height 100 leaves
            // 5. It is widened before the subtraction.
            status.open_for = static_cast<qint64>(wtx.nLockTime) - chainActive.Height();
        } else {
            status.status = TransactionStatus::OpenUntilDate;
            status.open_for = wtx.nLockTime;
        }
        return;
    }

    if (type == Generated) {
        if (wtx.GetBlocksToMaturity() > 0) {
            status.status = TransactionStatus::Immature;
            if (wtx.GetDepthInMainChain() > 0) {
                status.matures_in = wtx.GetBlocksToMaturity();
                if (SeemsOffline(wtx)) status.status = TransactionStatus::MaturesWarning;
            } else {
                status.status = TransactionStatus::NotAccepted;
            }
        } else {
            status.status = TransactionStatus::Confirmed;
        }
        return;
    }

    // The order decides: a negative depth wins over everything, and seeming offline wins over the
    // depth steps, where 1 to 5 is Confirming and 6 is Confirmed.
    if (status.depth < 0) {
        status.status = TransactionStatus::Conflicted;
    } else if (SeemsOffline(wtx)) {
        status.status = TransactionStatus::Offline;
    } else if (status.depth == 0) {
        status.status = wtx.IsMarkedAbandoned() ? TransactionStatus::Abandoned : TransactionStatus::Unconfirmed;
    } else if (status.depth < RecommendedNumConfirmations) {
        status.status = TransactionStatus::Confirming;
    } else {
        status.status = TransactionStatus::Confirmed;
    }
}

bool TransactionRecord::statusUpdateNeeded() const
{
    // Tests for a difference, not growth, so a chain that became shorter also triggers a refresh.
    return status.cur_num_blocks != chainActive.Height() ||
           status.cur_num_locks != GetSwiftLockHooks()->CountCompletedLocks();
}

QString TransactionRecord::formatSubTxId(const uint256& hash, int vout)
{
    // getTxID passes the row number here, which need not be the output's position.
    return QString::fromStdString(hash.ToString()) + QString::asprintf("-%03d", vout);
}

QString TransactionRecord::getTxID() const { return formatSubTxId(hash, idx); }
