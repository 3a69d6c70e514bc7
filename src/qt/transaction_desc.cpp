/*
 * Builds the HTML report by joining fragments from helpers that keep no state between calls.
 * toHtml takes the locks, reads the transaction's credit and debit once and passes them on, so the
 * origin, the amounts and the net line rest on the same figures. AmountsSection chooses between a
 * coinbase without credit, a net gain, a spend from own inputs and a mix, and hands the last two
 * to their own helpers. FieldLine and BlockField insert text unchanged, so outside text must be
 * escaped before it reaches them.
 */
#include "qt/transaction_desc.h"

#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/masternode_hooks.h"
#include "chain/tx_finality.h"
#include "masternode/swiftlock_request.h"
#include "p2p/swiftlock_hooks.h"
#include "qt/certificate_store.h"
#include "qt/ferrox_units.h"
#include "qt/payment_request_plus.h"
#include "qt/text_format.h"
#include "qt/transaction_record.h"
#include "qt/wallet_tx_facts.h"
#include "textforms/base58_address.h"
#include "util/log.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The report's usual size, reserved up front.
constexpr int REPORT_RESERVE = 4000;

QString FieldLine(const QString& label, const QString& value)
{
    return QStringLiteral("<b>") + label + QStringLiteral(":</b> ") + value + QStringLiteral("<br>");
}

QString BlockField(const QString& label, const QString& value)
{
    return QStringLiteral("<br><b>") + label + QStringLiteral(":</b><br>") + value + QStringLiteral("<br>");
}

QString Amount(int unit, CAmount amount) { return FerroxUnits::formatHtmlWithUnit(unit, amount); }

// The recorded value of key, empty when absent.
// The escaped label of the destination followed by a blank; empty when it has none.
QString LabelPrefix(const CWallet& wallet, const CTxDestination& dest)
{
    const auto it = wallet.mapAddressBook.find(dest);
    // An entry with an empty label counts like no entry, so no stray blank lands before the
    // address.
    if (it == wallet.mapAddressBook.end() || it->second.strLabel.empty()) return QString();
    return GUIUtil::HtmlEscapeStd(it->second.strLabel) + QStringLiteral(" ");
}

// The debit of every own input and the credit of every own output, one line each.
QString OwnInputsAndOutputs(const CWallet& wallet, const CWalletTx& wtx, int unit)
{
    QString lines;
    for (const CTxIn& txin : wtx.vin) {
        if (wallet.IsMineInput(txin) != OWN_NONE) {
            lines += FieldLine(TransactionDesc::tr("Debit"), Amount(unit, -wallet.GetInputDebit(txin, OWN_ALL)));
        }
    }
    for (const CTxOut& txout : wtx.vout) {
        if (wallet.IsMineOutput(txout) != OWN_NONE) {
            lines += FieldLine(TransactionDesc::tr("Credit"), Amount(unit, wallet.GetCredit(txout, OWN_ALL)));
        }
    }
    return lines;
}

// The first match wins: a coinbase is Generated, a recorded sender is shown escaped, and otherwise
// only a net gain to a valid address found in the address book gets lines. The sender is then
// given as unknown, and the receiving address follows with its ownership and label. Every other
// case adds nothing.
QString OriginSection(const CWallet& wallet, const CWalletTx& wtx, const TransactionRecord& rec, CAmount nNet)
{
    if (wtx.IsCoinBase()) return FieldLine(TransactionDesc::tr("Source"), TransactionDesc::tr("Generated"));
    const std::string strFrom = RecordedValue(wtx, "from");
    if (!strFrom.empty()) return FieldLine(TransactionDesc::tr("From"), GUIUtil::HtmlEscapeStd(strFrom));
    if (nNet <= 0) return QString();
    const CFerroxAddress address(rec.address);
    if (!address.IsValid()) return QString();
    const CTxDestination dest = address.Get();
    const auto it = wallet.mapAddressBook.find(dest);
    if (it == wallet.mapAddressBook.end()) return QString();

    QString html = FieldLine(TransactionDesc::tr("From"), TransactionDesc::tr("unknown"));
    html += QStringLiteral("<b>") + TransactionDesc::tr("To") + QStringLiteral(":</b> ");
    html += GUIUtil::HtmlEscapeStd(rec.address);
    html += QStringLiteral(" (");
    html += IsMineDestination(wallet, dest) == OWN_SPENDABLE ? TransactionDesc::tr("own address")
                                                             : TransactionDesc::tr("watch-only");
    if (!it->second.strLabel.empty()) {
        html += QStringLiteral(", ") + TransactionDesc::tr("label") + QStringLiteral(": ") +
                GUIUtil::HtmlEscapeStd(it->second.strLabel);
    }
    html += QStringLiteral(")<br>");
    return html;
}

// The label is looked up by the decoded address, while the recorded text itself is printed, so the
// line appears even when no label is found.
QString RecordedDestination(const CWallet& wallet, const CWalletTx& wtx)
{
    const std::string strTo = RecordedValue(wtx, "to");
    if (strTo.empty()) return QString();
    return QStringLiteral("<b>") + TransactionDesc::tr("To") + QStringLiteral(":</b> ") +
           LabelPrefix(wallet, CFerroxAddress(strTo).Get()) + GUIUtil::HtmlEscapeStd(strTo) + QStringLiteral("<br>");
}

// The lines of a spend whose every input is the wallet's: each output but change, the totals of
// a payment to oneself, and the fee.
QString OwnSpendAmounts(const CWallet& wallet, const CWalletTx& wtx, isminetype fAllFromMe, isminetype fAllToMe,
                        CAmount nCredit, CAmount nDebit, int unit)
{
    QString html;
    if ((fAllFromMe & OWN_WATCH) != 0) html += FieldLine(TransactionDesc::tr("From"), TransactionDesc::tr("watch-only"));
    // With a recorded recipient, RecordedDestination has already written the To line, so the
    // addresses of the outputs are left out here.
    const bool fRecordedTo = !RecordedValue(wtx, "to").empty();
    for (const CTxOut& txout : wtx.vout) {
        const isminetype toSelf = wallet.IsMineOutput(txout);
        // Own outputs of a fully spendable spend are not listed. With 10 in, 7 to someone else and
        // 2.9 back, the lines are a debit of 7 and a fee of 0.1, which add up to the net of -7.1.
        if (toSelf == OWN_SPENDABLE && fAllFromMe == OWN_SPENDABLE) continue; // change
        CTxDestination dest;
        if (!fRecordedTo && ExtractDestination(txout.scriptPubKey, dest)) {
            html += QStringLiteral("<b>") + TransactionDesc::tr("To") + QStringLiteral(":</b> ");
            html += LabelPrefix(wallet, dest) + GUIUtil::HtmlEscapeStd(CFerroxAddress(dest).ToString());
            if (toSelf == OWN_SPENDABLE) {
                html += QStringLiteral(" (own address)");
            } else if ((toSelf & OWN_WATCH) != 0) {
                html += QStringLiteral(" (watch-only)");
            }
            html += QStringLiteral("<br>");
        }
        html += FieldLine(TransactionDesc::tr("Debit"), Amount(unit, -txout.nValue));
        // An own output gets here only when it was not skipped as change; its equal debit and
        // credit cancel, leaving the net unchanged.
        if (toSelf != OWN_NONE) html += FieldLine(TransactionDesc::tr("Credit"), Amount(unit, txout.nValue));
    }
    // Holds only when every output is the wallet's, in which case the loop may have skipped them
    // all. If 9.9 comes back and GetChange reports 5.9 of it, the moved value is 4, shown as a
    // debit and a credit of 4.
    if (fAllToMe != OWN_NONE) {
        const CAmount nValue = nCredit - wtx.GetChange();
        html += FieldLine(TransactionDesc::tr("Total debit"), Amount(unit, -nValue));
        html += FieldLine(TransactionDesc::tr("Total credit"), Amount(unit, nValue));
    }
    // Inputs less outputs is the fee, which works only because every input is the wallet's and
    // nDebit therefore covers them all: 10 in and 9.9 out give 0.1.
    const CAmount nTxFee = nDebit - wtx.GetValueOut();
    if (nTxFee > 0) html += FieldLine(TransactionDesc::tr("Transaction fee"), Amount(unit, -nTxFee));
    return html;
}

// The order of the cases matters: a coinbase without credit would not pass the net-gain test and
// must be caught first, and ownership of the inputs is examined only when the wallet gained
// nothing.
QString AmountsSection(const CWallet& wallet, const CWalletTx& wtx, CAmount nCredit, CAmount nDebit, int unit)
{
    const CAmount nNet = nCredit - nDebit;
    if (wtx.IsCoinBase() && nCredit == 0) {
        // The transaction's own credit is 0 here, so the coming amount is summed from the outputs;
        // it is printed only when the depth in the main chain is 1 or more.
        CAmount nUnmatured = 0;
        for (const CTxOut& txout : wtx.vout) nUnmatured += wallet.GetCredit(txout, OWN_ALL);
        QString html = QStringLiteral("<b>") + TransactionDesc::tr("Credit") + QStringLiteral(":</b> ");
        if (wtx.GetDepthInMainChain() >= 1) {
            html += Amount(unit, nUnmatured) + QStringLiteral(" (") +
                    TransactionDesc::tr("matures in %n more block(s)", "", wtx.GetBlocksToMaturity()) +
                    QStringLiteral(")");
        } else {
            html += QStringLiteral("(") + TransactionDesc::tr("not accepted") + QStringLiteral(")");
        }
        return html + QStringLiteral("<br>");
    }
    // Own inputs may have paid in as well, so the line shows the gain: credit 5 and debit 2 give
    // 3.
    if (nNet > 0) return FieldLine(TransactionDesc::tr("Credit"), Amount(unit, nNet));

    isminetype fAllFromMe = OWN_SPENDABLE;
    // Keeps the lowest ownership seen, which relies on OWN_NONE ordering below the other
    // isminetype values: one foreign input among many makes the result OWN_NONE.
    for (const CTxIn& txin : wtx.vin) fAllFromMe = std::min(fAllFromMe, wallet.IsMineInput(txin));
    isminetype fAllToMe = OWN_SPENDABLE;
    for (const CTxOut& txout : wtx.vout) fAllToMe = std::min(fAllToMe, wallet.IsMineOutput(txout));
    if (fAllFromMe != OWN_NONE) return OwnSpendAmounts(wallet, wtx, fAllFromMe, fAllToMe, nCredit, nDebit, unit);
    // Some input is foreign, so nDebit does not cover all inputs and no fee can be derived; just
    // the wallet's own parts are listed.
    return OwnInputsAndOutputs(wallet, wtx, unit);
}

// The "Message" entries the send path stored with the transaction.
QString OrderFormMessages(const CWalletTx& wtx)
{
    QString html;
    for (const auto& entry : wtx.vOrderFormEntries) {
        if (entry.first == "Message") {
            html += BlockField(TransactionDesc::tr("Message"), GUIUtil::HtmlEscapeStd(entry.second, true));
        }
    }
    return html;
}

// The authenticated merchant of each payment request the send path stored with the transaction;
// a request that does not parse or verify adds nothing.
QString Merchants(const CWalletTx& wtx)
{
    QString html;
    for (const auto& entry : wtx.vOrderFormEntries) {
        if (entry.first != "PaymentRequest") continue;
        PaymentRequestPlus request;
        // The size is passed explicitly because the stored bytes may include zeros, at which a
        // plain C string would end. getMerchant then decides whether there is a name to print.
        request.parse(QByteArray(entry.second.data(), static_cast<int>(entry.second.size())));
        QString merchant;
        if (request.getMerchant(CertificateStore::getCertStore(), merchant) && !merchant.isEmpty()) {
            html += FieldLine(TransactionDesc::tr("Merchant"), GUIUtil::HtmlEscape(merchant));
        }
    }
    return html;
}

QString DebugSection(const CWallet& wallet, const CWalletTx& wtx, int unit)
{
    QString html = QStringLiteral("<hr><br>") + TransactionDesc::tr("Debug information") + QStringLiteral("<br><br>");
    html += OwnInputsAndOutputs(wallet, wtx, unit);
    html += QStringLiteral("<br><b>") + TransactionDesc::tr("Transaction") + QStringLiteral(":</b><br>");
    html += GUIUtil::HtmlEscapeStd(wtx.ToString(), true);
    html += QStringLiteral("<br><b>") + TransactionDesc::tr("Inputs") + QStringLiteral(":</b><ul>");
    for (const CTxIn& txin : wtx.vin) {
        Coin coin;
        // An input whose coin the current view does not return, or any input when there is no
        // view, gets no list item, so the list can be shorter than vin.
        if (pcoinsTip == nullptr || !pcoinsTip->GetCoin(txin.prevout, coin)) continue;
        html += QStringLiteral("<li>");
        CTxDestination dest;
        if (ExtractDestination(coin.out.scriptPubKey, dest)) {
            html += LabelPrefix(wallet, dest) + QString::fromStdString(CFerroxAddress(dest).ToString());
        }
        const isminetype mine = wallet.IsMineOutput(coin.out);
        html += QStringLiteral(" ") + TransactionDesc::tr("Amount") + QStringLiteral("=") + Amount(unit, coin.out.nValue);
        // Ownership is a set of bits, so the two flags are tested separately.
        html += QStringLiteral(" IsMine=") +
                ((mine & OWN_SPENDABLE) != 0 ? TransactionDesc::tr("true") : TransactionDesc::tr("false"));
        html += QStringLiteral(" IsWatchOnly=") +
                ((mine & OWN_WATCH) != 0 ? TransactionDesc::tr("true") : TransactionDesc::tr("false"));
        html += QStringLiteral("</li>");
    }
    return html + QStringLiteral("</ul>");
}

} // namespace

// Goes from the states that need no depth text to the depth itself: not final, conflicted,
// offline, then by confirmations. The SwiftLock suffix can follow any of the depth texts, but not
// the first two states, which return early.
QString TransactionDesc::statusText(const CWalletTx& wtx)
{
    if (!CheckFinalTx(wtx)) {
        // Below the threshold the lock time is a block height, from it on a time in seconds: lock
        // time 1005 at height 1000 reads as 5 more blocks.
        if (wtx.nLockTime < LOCKTIME_THRESHOLD) {
            return tr("Open for %n more block(s)", "", static_cast<int>(wtx.nLockTime - chainActive.Height()));
        }
        return tr("Open until %1").arg(GUIUtil::dateTimeStrFromTime(wtx.nLockTime));
    }
    const int nDepth = wtx.GetDepthInMainChain();
    if (nDepth < 0) return tr("conflicted");

    QString strTxStatus;
    // Tested before the depth, so an offline transaction at depth 0 reads 0/offline and shows
    // neither its memory pool state nor the abandoned mark.
    if (SeemsOffline(wtx)) {
        strTxStatus = tr("%1/offline").arg(nDepth);
    } else if (nDepth == 0) {
        strTxStatus = tr("0/unconfirmed, %1").arg(wtx.InMempool() ? tr("in memory pool") : tr("not in memory pool"));
        if (wtx.IsMarkedAbandoned()) strTxStatus += QStringLiteral(", ") + tr("abandoned");
    } else if (nDepth < TransactionRecord::RecommendedNumConfirmations) {
        strTxStatus = tr("%1/unconfirmed").arg(nDepth);
    } else {
        strTxStatus = tr("%1 confirmations").arg(nDepth);
    }

    const uint256 hash = wtx.GetHash();
    if (!HasTxLockRequest(hash)) return strTxStatus;

    const std::shared_ptr<CSwiftLockHooks> swiftLock = GetSwiftLockHooks();
    const int nSignatures = swiftLock->CountLockSignatures(hash);
    const int nSignaturesMax = CTxLockRequest(wtx).MaxSignatureCount();
    strTxStatus += QStringLiteral(" (");
    // A completed lock wins over a timed-out candidate. Until either happens the text counts
    // progress, such as 4 of 10 signatures.
    if (swiftLock->IsTransactionLocked(hash)) {
        strTxStatus += tr("verified via SwiftLock");
    } else if (!swiftLock->IsLockCandidateTimedOut(hash)) {
        strTxStatus += tr("SwiftLock verification in progress - %1 of %2 signatures").arg(nSignatures).arg(nSignaturesMax);
    } else {
        strTxStatus += tr("SwiftLock verification failed");
    }
    return strTxStatus + QStringLiteral(")");
}

QString TransactionDesc::toHtml(CWallet* wallet, const CWalletTx& wtx, const TransactionRecord* rec, int unit)
{
    // statusText needs cs_main, and the sections read the wallet's address book, so both locks
    // must be taken before the first fragment is built.
    LOCK2(cs_main, wallet->cs_wallet);
    QString html;
    html.reserve(REPORT_RESERVE);
    html += QStringLiteral("<html><font face='verdana, arial, helvetica, sans-serif'>");

    const int64_t nTime = wtx.GetTxTime();
    const CAmount nCredit = wtx.GetCredit(OWN_ALL);
    const CAmount nDebit = wtx.GetDebit(OWN_ALL);
    const CAmount nNet = nCredit - nDebit;

    html += QStringLiteral("<b>") + tr("Status") + QStringLiteral(":</b> ") + statusText(wtx);
    // A negative count adds nothing to the status.
    const int nRequests = wtx.GetRequestCount();
    if (nRequests == 0) {
        html += tr(", has not been successfully broadcast yet");
    } else if (nRequests > 0) {
        html += tr(", broadcast through %n node(s)", "", nRequests);
    }
    html += QStringLiteral("<br>");

    // A time of 0 leaves the value blank, since it would otherwise print as the 1970 epoch.
    html += FieldLine(tr("Date"), nTime != 0 ? GUIUtil::dateTimeStrFromTime(nTime) : QString());
    html += OriginSection(*wallet, wtx, *rec, nNet);
    html += RecordedDestination(*wallet, wtx);
    html += AmountsSection(*wallet, wtx, nCredit, nDebit, unit);
    html += FieldLine(tr("Net amount"),
                      FerroxUnits::formatHtmlWithUnit(unit, nNet, true, FerroxUnits::separatorStandard));

    // Read from the transaction's recorded values, unlike the order-form messages further down, so
    // a transaction with both shows both.
    const std::string strMessage = RecordedValue(wtx, "message");
    if (!strMessage.empty()) html += BlockField(tr("Message"), GUIUtil::HtmlEscapeStd(strMessage, true));
    const std::string strComment = RecordedValue(wtx, "comment");
    if (!strComment.empty()) html += BlockField(tr("Comment"), GUIUtil::HtmlEscapeStd(strComment, true));

    // idx and the address used by OriginSection are all that rec contributes, so the reports for
    // two rows of one transaction can differ only there.
    html += FieldLine(tr("Transaction ID"), TransactionRecord::formatSubTxId(wtx.GetHash(), rec->idx));
    html += QStringLiteral("<b>") + tr("Transaction total size") + QStringLiteral(":</b> ") +
            QString::number(wtx.GetTotalSize()) + QStringLiteral(" bytes<br>");
    html += OrderFormMessages(wtx);
    html += Merchants(wtx);

    if (wtx.IsCoinBase()) {
        html += QStringLiteral("<br>") +
                tr("Generated coins must mature %1 blocks before they can be spent. When you generated this "
                   "block, it was broadcast to the network to be added to the block chain. If it fails to get "
                   "into the chain, its state will change to \"not accepted\" and it won't be spendable. This "
                   "may occasionally happen if another node generates a block within a few seconds of yours.")
                    .arg(QString::number(COINBASE_MATURITY + 1)) +
                QStringLiteral("<br>");
    }

    if (fDebug) html += DebugSection(*wallet, wtx, unit);

    html += QStringLiteral("</font></html>");
    return html;
}
