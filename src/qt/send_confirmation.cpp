/*
 * Builds the rich text of the confirmation question and the messages for a failed send. Each
 * recipient becomes one line through RecipientLine(), with labels and merchant names passed
 * through WrappableHtml(); sendConfirmationQuestion() then adds the fee, the total and the count
 * of lines shown, and puts the lines in last. sendNotes() supplies the two notes that the question
 * takes as ready markup. sendResultMessage() stands apart and maps a status to a text and a style.
 */
#include "qt/send_confirmation.h"

#include "qt/ferrox_units.h"
#include "qt/text_format.h"
#include "qt/wallet_model_transaction.h"

#include "cloakpay/cloakpay.h"
#include "util/ui_interface.h"
#include "wallet/wallet_settings.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("SendCoinsDialog", text); }

// Words up to this many characters stay whole on a line; a longer one may break anywhere.
constexpr int MAX_UNBROKEN_WORD = 24;
const QChar ZERO_WIDTH_SPACE(0x200B);

// A name for the question, escaped, which the box can wrap: HtmlEscape keeps its blanks from
// breaking, so a long label would widen the box past the screen and push its buttons off it.
// Invisible break opportunities go after each blank and between the characters (whole grapheme
// clusters) of a long word.
QString WrappableHtml(const QString& text)
{
    // Working on clusters keeps a letter and its combining marks together, so a break never splits
    // them. Each cluster has at least one character, which makes at(0) below valid; an empty text
    // gives no clusters and an empty result.
    QStringList graphemes;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int start = 0, end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        graphemes.append(text.mid(start, end - start));
    }
    QString wrappable;
    for (int i = 0; i < graphemes.size();) {
        if (graphemes[i].at(0).isSpace()) {
            wrappable += graphemes[i++] + ZERO_WIDTH_SPACE;
            continue;
        }
        int end = i;
        while (end < graphemes.size() && !graphemes[end].at(0).isSpace()) end++;
        // The length is counted in clusters: a word of 24 stays whole, one of 25 gets 24 break
        // points, one after each cluster but the last.
        const bool fLong = end - i > MAX_UNBROKEN_WORD;
        for (; i < end; i++) {
            wrappable += graphemes[i];
            if (fLong && i + 1 < end) wrappable += ZERO_WIDTH_SPACE;
        }
    }
    // Escaping comes last, on the finished text; done earlier, the breaks could land inside an
    // entity such as the one for an ampersand.
    return GUIUtil::HtmlEscape(wrappable);
}

QString RecipientLine(const SendCoinsRecipient& rcp, int unit, const QString& fundsNote)
{
    const QString amount = "<b>" + FerroxUnits::formatHtmlWithUnit(unit, rcp.amount) + "</b> " + fundsNote;
    // The address stays whole: the user compares it with the one they meant.
    const QString address = "<span style='font-family: monospace;'>" + rcp.address + "</span>";
    // A normal payment shows label and address, or the address alone. A request with a verified
    // merchant shows the name instead of the address; one without shows the address and leaves its
    // label out.
    if (!rcp.paymentRequest.IsInitialized()) {
        if (rcp.label.isEmpty()) return tr("%1 to %2").arg(amount, address);
        // Amount and label go into one arg() call, so a %2 typed in a label is not taken for a
        // place marker.
        return tr("%1 to %2").arg(amount, WrappableHtml(rcp.label)) + QString(" (%1)").arg(address);
    }
    if (!rcp.authenticatedMerchant.isEmpty()) {
        return tr("%1 to %2").arg(amount, WrappableHtml(rcp.authenticatedMerchant));
    }
    return tr("%1 to %2").arg(amount, address);
}

} // namespace

QString sendConfirmationQuestion(const WalletModelTransaction& transaction, int unit, const QString& feeNote,
                                 const QString& fundsNote)
{
    const QList<SendCoinsRecipient> recipients = transaction.getRecipients();
    QStringList formatted;
    for (const SendCoinsRecipient& rcp : recipients) formatted.append(RecipientLine(rcp, unit, fundsNote));

    // The %1 keeps the place of the recipient lines, which are filled in at the very end. Text
    // appended on the way must carry no place marker of its own, or the last arg() could fill that
    // too.
    QString question = tr("Are you sure you want to send?") + "<br /><br />%1";
    const CAmount txFee = transaction.getTransactionFee();
    if (txFee > 0) {
        question.append("<hr /><span style='color:#aa0000;'>");
        question.append(FerroxUnits::formatHtmlWithUnit(unit, txFee));
        question.append("</span> ");
        question.append(tr("are added as transaction fee"));
        question.append(" ");
        question.append(feeNote);
        // A kB is 1000 bytes here: 226 bytes show as 0.226 kB.
        question.append(" (" + QString::number(double(transaction.getTransactionSize()) / 1000, 'g', 6) + " kB)");
    }
    question.append("<hr />");

    const CAmount totalAmount = transaction.getTotalTransactionAmount() + txFee;
    QStringList alternativeUnits;
    for (const int u : FerroxUnits::availableUnits()) {
        if (u != unit) alternativeUnits.append(FerroxUnits::formatHtmlWithUnit(u, totalAmount));
    }
    question.append(tr("Total Amount = <b>%1</b><br />= %2")
                        .arg(FerroxUnits::formatHtmlWithUnit(unit, totalAmount))
                        .arg(alternativeUnits.join("<br />= ")));

    // With 12 recipients, 10 lines appear and the count reads 10 of 12; the total above does not
    // shrink with them, as it comes from the transaction and not from the lines.
    const int shown = std::min<int>(formatted.size(), MAX_CONFIRMED_RECIPIENTS_SHOWN);
    const QStringList kept = formatted.mid(0, shown);
    question.append("<hr />");
    question.append(tr("<b>(%1 of %2 entries displayed)</b>").arg(shown).arg(formatted.size()));
    return question.arg(kept.join("<br />"));
}

SendNotes sendNotes(bool fUseCloakPay, bool fUseSwiftLock, int unit)
{
    SendNotes notes;
    notes.fundsNote = tr("using") + " <b>";
    if (fUseCloakPay) {
        notes.fundsNote += tr("anonymous funds") + "</b>";
        // back() on an empty list is undefined, so without denominations feeNote stays empty. The
        // last entry is quoted, which is the smallest only while the list runs from large to
        // small.
        if (!vecDenominations.empty()) {
            notes.feeNote = tr("(cloakpay requires this amount to be rounded up to the nearest %1).")
                                .arg(FerroxUnits::formatWithUnit(unit, vecDenominations.back()));
        }
    } else {
        notes.fundsNote += tr("any available funds (not anonymous)") + "</b>";
    }
    if (fUseSwiftLock) notes.fundsNote += " " + tr("and SwiftLock");
    return notes;
}

SendResultMessage sendResultMessage(WalletModel::StatusCode status, const QString& msgArg, int unit)
{
    SendResultMessage msg;
    msg.show = true;
    msg.style = CClientUIInterface::MSG_WARNING;
    switch (status) {
    case WalletModel::InvalidAmount:
        msg.text = tr("The amount to pay must be larger than 0.");
        break;
    case WalletModel::InvalidAddress:
        msg.text = tr("The recipient address is not valid. Please recheck.");
        break;
    case WalletModel::AmountExceedsBalance:
        msg.text = tr("The amount exceeds your balance.");
        break;
    case WalletModel::AmountWithFeeExceedsBalance:
        msg.text = tr("The total exceeds your balance when the %1 transaction fee is included.").arg(msgArg);
        break;
    case WalletModel::DuplicateAddress:
        msg.text = tr("Duplicate address found: addresses should only be used once each.");
        break;
    case WalletModel::TransactionCreationFailed:
        msg.text = tr("Transaction creation failed!");
        msg.style = CClientUIInterface::MSG_ERROR;
        break;
    case WalletModel::TransactionCommitFailed:
        msg.text = tr("The transaction was rejected! This might happen if some of the coins in your wallet were "
                      "already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but "
                      "not marked as spent here.");
        msg.style = CClientUIInterface::MSG_ERROR;
        break;
    case WalletModel::TransactionNotRecorded:
        msg.text = tr("The wallet's changes could not be written to the disk: the transaction was not sent.");
        msg.style = CClientUIInterface::MSG_ERROR;
        break;
    // Unlike the status above, the outcome is open here, so the text must not promise that nothing
    // was sent.
    case WalletModel::TransactionMayBeSent:
        msg.text = tr("The transaction was rejected, and the wallet's changes may not have reached the disk: check "
                      "them after the restart, which may send the transaction.");
        msg.style = CClientUIInterface::MSG_ERROR;
        break;
    case WalletModel::AbsurdFee:
        msg.text = tr("A fee higher than %1 is considered an absurdly high fee.")
                       .arg(FerroxUnits::formatWithUnit(unit, maxTxFee));
        break;
    case WalletModel::PaymentRequestExpired:
        msg.text = tr("Payment request expired.");
        msg.style = CClientUIInterface::MSG_ERROR;
        break;
    // A status without a case of its own lands here and the caller is told to show nothing, so a
    // new failure status needs a case to be seen.
    default:
        msg.show = false;
        break;
    }
    return msg;
}
