// The history model's texts, icons and colours of a row.
#include "qt/transaction_table_model.h"

#include "qt/address_book_label.h"
#include "qt/desktop_helpers.h"
#include "qt/text_format.h"
#include "qt/transaction_record.h"

#include <QColor>
#include <QIcon>

namespace {

// Addresses without a label, and rows that pay the wallet itself.
const QColor COLOR_BAREADDRESS(140, 140, 140);
// Status colours: the first two stand in for an icon in the status column, black is that column's
// fallback, and the rest colour a row's text in foreground().
const QColor COLOR_TX_STATUS_OPENUNTILDATE(64, 64, 255);
const QColor COLOR_TX_STATUS_OFFLINE(192, 192, 192);
const QColor COLOR_BLACK(0, 0, 0);
const QColor COLOR_TX_STATUS_DANGER(200, 100, 100);
const QColor COLOR_UNCONFIRMED(128, 128, 128);
const QColor COLOR_NEGATIVE(255, 0, 0);

// Builds a resource path from the current theme's name at each call, so an icon made after a theme
// change comes from the new theme.
QIcon ThemeIcon(const QString& name)
{
    return QIcon(QStringLiteral(":/icons/") + GUIUtil::getThemeName() + QStringLiteral("/") + name);
}

} // namespace

QString TransactionTableModel::labelForAddress(const std::string& address) const
{
    return AddressBookLabel(*wallet, address);
}

// With label "Bob" and address "X" this gives "Bob" in a cell and "Bob (X)" in a tooltip. Without
// a label the address is shown in both, as " (X)".
QString TransactionTableModel::lookupAddress(const std::string& address, bool tooltip) const
{
    const QString label = labelForAddress(address);
    QString description;
    if (!label.isEmpty()) description += label;
    if (label.isEmpty() || tooltip) {
        description += QStringLiteral(" (") + QString::fromStdString(address) + QStringLiteral(")");
    }
    return description;
}

// Reads the status cached in the record and takes no lock, so the text is as fresh as the last
// update made by TransactionTablePriv::index.
QString TransactionTableModel::formatTxStatus(const TransactionRecord* wtx) const
{
    const TransactionStatus& status = wtx->status;
    switch (status.status) {
    case TransactionStatus::OpenUntilBlock:
        // Qt fills %n from the count and picks the plural form by it. Here open_for is a number of
        // blocks; in the next case the same field is a time.
        return tr("Open for %n more block(s)", "", static_cast<int>(status.open_for));
    case TransactionStatus::OpenUntilDate:
        return tr("Open until %1").arg(GUIUtil::dateTimeStrFromTime(status.open_for));
    case TransactionStatus::Offline:
        return tr("Offline");
    case TransactionStatus::Unconfirmed:
        return tr("Unconfirmed");
    case TransactionStatus::Abandoned:
        return tr("Abandoned");
    case TransactionStatus::Confirming:
        return tr("Confirming (%1 of %2 recommended confirmations)")
            .arg(status.depth)
            .arg(TransactionRecord::RecommendedNumConfirmations);
    case TransactionStatus::Confirmed:
        return tr("Confirmed (%1 confirmations)").arg(status.depth);
    case TransactionStatus::Conflicted:
        return tr("Conflicted");
    case TransactionStatus::Immature:
        // The second number is the depth at which the coins mature, not the blocks still to go:
        // depth 30 with 70 left reads "30 confirmations, will be available after 100".
        return tr("Immature (%1 confirmations, will be available after %2)")
            .arg(status.depth)
            .arg(status.depth + status.matures_in);
    case TransactionStatus::MaturesWarning:
        return tr("This block was not received by any other nodes and will probably not be accepted!");
    case TransactionStatus::NotAccepted:
        return tr("Generated but not accepted");
    }
    return QString();
}

QString TransactionTableModel::formatTxDate(const TransactionRecord* wtx) const
{
    // Time 0 counts as no date and gives an empty text instead of the epoch.
    return wtx->time != 0 ? GUIUtil::dateTimeStrFromTime(wtx->time) : QString();
}

// An empty result marks a row without a type text; formatPlainText tests for it to avoid a doubled
// space. The switch has no default, so a compiler that checks enum switches can point out a new
// type left out here.
QString TransactionTableModel::formatTxType(const TransactionRecord* wtx) const
{
    switch (wtx->type) {
    case TransactionRecord::RecvWithAddress:
        return tr("Received with");
    case TransactionRecord::RecvFromOther:
        return tr("Received from");
    case TransactionRecord::RecvWithCloakPay:
        return tr("Received via CloakPay");
    case TransactionRecord::SendToAddress:
    case TransactionRecord::SendToOther:
        return tr("Sent to");
    case TransactionRecord::SendToSelf:
        return tr("Payment to yourself");
    case TransactionRecord::Generated:
        return tr("Mined");
    case TransactionRecord::CloakPayDenominate:
        return tr("CloakPay Denominate");
    case TransactionRecord::CloakPayCollateralPayment:
        return tr("CloakPay Collateral Payment");
    case TransactionRecord::CloakPayMakeCollaterals:
        return tr("CloakPay Make Collateral Inputs");
    case TransactionRecord::CloakPayCreateDenominations:
        return tr("CloakPay Create Denominations");
    case TransactionRecord::CloakPay:
        return tr("CloakPay");
    case TransactionRecord::Other:
        break;
    }
    return QString();
}

QString TransactionTableModel::formatTxToAddress(const TransactionRecord* wtx, bool tooltip) const
{
    QString watchAddress;
    // The watch-only mark is kept to tooltips; in the table the separate Watchonly column shows
    // it.
    if (tooltip && wtx->involvesWatchAddress) watchAddress = QStringLiteral(" (") + tr("watch-only") + QStringLiteral(")");
    switch (wtx->type) {
    case TransactionRecord::Generated:
    case TransactionRecord::SendToAddress:
    case TransactionRecord::RecvWithAddress:
    case TransactionRecord::RecvWithCloakPay:
    case TransactionRecord::CloakPay:
        // These types go through the address book, so a label can replace the address.
        return lookupAddress(wtx->address, tooltip) + watchAddress;
    case TransactionRecord::SendToOther:
    case TransactionRecord::RecvFromOther:
        // No label is looked up for these two types: the record's address text is shown as it
        // stands.
        return QString::fromStdString(wtx->address) + watchAddress;
    default:
        return tr("(n/a)") + watchAddress;
    }
}

// Credit and debit are added because debit carries a minus sign: credit 2 and debit -5 show as -3.
// With showUnconfirmed set, an amount that does not count towards the balance is put in brackets,
// as in "[-3]".
QString TransactionTableModel::formatTxAmount(const TransactionRecord* wtx, bool showUnconfirmed,
                                              FerroxUnits::SeparatorStyle separators) const
{
    QString str = FerroxUnits::format(displayUnit(), wtx->credit + wtx->debit, false, separators);
    if (showUnconfirmed && !wtx->status.countsForBalance) str = QStringLiteral("[") + str + QStringLiteral("]");
    return str;
}

QString TransactionTableModel::formatTooltip(const TransactionRecord* rec) const
{
    QString tooltip = formatTxStatus(rec) + QStringLiteral("\n") + formatTxType(rec);
    // Only these four types get the address appended; the others end with the type text.
    if (rec->type == TransactionRecord::RecvFromOther || rec->type == TransactionRecord::SendToOther ||
        rec->type == TransactionRecord::SendToAddress || rec->type == TransactionRecord::RecvWithAddress) {
        tooltip += QStringLiteral(" ") + formatTxToAddress(rec, true);
    }
    return tooltip;
}

// Joins everything on one line: date, status and a full stop, type, label in brackets, address,
// amount. Each optional part brings its own trailing space, so leaving one out leaves no gap.
QString TransactionTableModel::formatPlainText(const TransactionRecord* rec) const
{
    QString details = formatTxDate(rec) + QStringLiteral(" ") + formatTxStatus(rec) + QStringLiteral(". ");
    const QString type = formatTxType(rec);
    if (!type.isEmpty()) details += type + QStringLiteral(" ");
    if (!rec->address.empty()) {
        const QString label = labelForAddress(rec->address);
        if (label.isEmpty()) {
            details += tr("(no label)") + QStringLiteral(" ");
        } else {
            details += QStringLiteral("(") + label + QStringLiteral(") ");
        }
        details += QString::fromStdString(rec->address) + QStringLiteral(" ");
    }
    // No thousands separators and no brackets around an unconfirmed amount, since the status text
    // earlier in the line already tells the state.
    return details + formatTxAmount(rec, false, FerroxUnits::separatorNever);
}

// An invalid QVariant means "no colour of its own", and the view then uses its default. The types
// listed first are those formatTxToAddress looks up in the address book, so the two lists have to
// change together.
QVariant TransactionTableModel::addressColor(const TransactionRecord* wtx) const
{
    switch (wtx->type) {
    case TransactionRecord::Generated:
    case TransactionRecord::SendToAddress:
    case TransactionRecord::RecvWithAddress:
    case TransactionRecord::RecvWithCloakPay:
    case TransactionRecord::CloakPay:
        if (labelForAddress(wtx->address).isEmpty()) return COLOR_BAREADDRESS;
        break;
    case TransactionRecord::SendToSelf:
    case TransactionRecord::CloakPayDenominate:
    case TransactionRecord::CloakPayCollateralPayment:
    case TransactionRecord::CloakPayMakeCollaterals:
    case TransactionRecord::CloakPayCreateDenominations:
        return COLOR_BAREADDRESS;
    default:
        break;
    }
    return QVariant();
}

// Returns either a colour or an icon, both of which Qt accepts as a decoration.
QVariant TransactionTableModel::txStatusDecoration(const TransactionRecord* wtx) const
{
    const TransactionStatus& status = wtx->status;
    switch (status.status) {
    case TransactionStatus::OpenUntilBlock:
    case TransactionStatus::OpenUntilDate:
        return COLOR_TX_STATUS_OPENUNTILDATE;
    case TransactionStatus::Offline:
        return COLOR_TX_STATUS_OFFLINE;
    case TransactionStatus::Unconfirmed:
        return ThemeIcon(QStringLiteral("transaction_0"));
    case TransactionStatus::Abandoned:
        return ThemeIcon(QStringLiteral("transaction_abandoned"));
    case TransactionStatus::Confirming:
        // Depths 1 to 4 have an icon each; any other depth still confirming shares the fifth.
        if (status.depth >= 1 && status.depth <= 4) return ThemeIcon(QStringLiteral("transaction_%1").arg(status.depth));
        return ThemeIcon(QStringLiteral("transaction_5"));
    case TransactionStatus::Confirmed:
        return ThemeIcon(QStringLiteral("transaction_confirmed"));
    case TransactionStatus::Conflicted:
        return ThemeIcon(QStringLiteral("transaction_conflicted"));
    case TransactionStatus::Immature: {
        // total is the depth at which the row matures. Integer division cuts the wait into
        // quarters, numbered 1 to 4: with a total of 100, depth 24 gives 96 / 100 + 1 = 1, depth
        // 50 gives 3 and depth 99 gives 4.
        const qint64 total = status.depth + status.matures_in;
        // A mined row is immature only while it has blocks left, so total is positive.
        const qint64 part = total > 0 ? status.depth * 4 / total + 1 : 1;
        return ThemeIcon(QStringLiteral("transaction_%1").arg(part));
    }
    case TransactionStatus::MaturesWarning:
    case TransactionStatus::NotAccepted:
        return ThemeIcon(QStringLiteral("transaction_0"));
    }
    // Reached only by a status value outside the cases above.
    return COLOR_BLACK;
}

QVariant TransactionTableModel::txWatchonlyDecoration(const TransactionRecord* wtx) const
{
    if (wtx->involvesWatchAddress) return ThemeIcon(QStringLiteral("eye"));
    return QVariant();
}

QVariant TransactionTableModel::txAddressDecoration(const TransactionRecord* wtx) const
{
    switch (wtx->type) {
    case TransactionRecord::Generated:
        return ThemeIcon(QStringLiteral("tx_mined"));
    case TransactionRecord::RecvWithAddress:
    case TransactionRecord::RecvFromOther:
    case TransactionRecord::RecvWithCloakPay:
        return ThemeIcon(QStringLiteral("tx_input"));
    case TransactionRecord::SendToAddress:
    case TransactionRecord::SendToOther:
        return ThemeIcon(QStringLiteral("tx_output"));
    // Payments to oneself, the remaining CloakPay types and Other have no single direction.
    default:
        return ThemeIcon(QStringLiteral("tx_inout"));
    }
}

// Columns not listed have no decoration and yield an invalid QVariant.
QVariant TransactionTableModel::rawDecoration(const TransactionRecord* rec, int column) const
{
    switch (column) {
    case Status:
        return txStatusDecoration(rec);
    case Watchonly:
        return txWatchonlyDecoration(rec);
    case ToAddress:
        return txAddressDecoration(rec);
    }
    return QVariant();
}

// The first matching rule wins, so state outranks sign and label: an abandoned payment is in the
// danger colour in every column, and an unconfirmed one is grey even when its amount is negative.
QVariant TransactionTableModel::foreground(const TransactionRecord* rec, int column) const
{
    if (rec->status.status == TransactionStatus::Abandoned) return COLOR_TX_STATUS_DANGER;
    // Immature rows are let through although they do not count yet, so they keep the normal
    // colours.
    if (!rec->status.countsForBalance && rec->status.status != TransactionStatus::Immature) return COLOR_UNCONFIRMED;
    if (column == Amount && rec->credit + rec->debit < 0) return COLOR_NEGATIVE;
    if (column == ToAddress) return addressColor(rec);
    return QVariant();
}
