/*
 * Converts between amounts, held as integers in the smallest unit, and the decimal text of four
 * display units, and offers those units as a list model. Every text form builds on format, which
 * splits the amount by factor and pads the fraction to decimals; parse goes the other way by
 * joining the digits. Both work on integers throughout, so no floating-point rounding occurs. For
 * each valid unit the factor must therefore stay ten to the power of its decimals.
 */
#include "qt/ferrox_units.h"

#include "chainparams/chainparams.h"

#include <QSettings>

namespace {

const QChar THIN_SP(0x2009);
const char* const THIN_SP_HTML = "<span style='white-space: nowrap; font-size: 6pt'> </span>";

bool OnMainNetwork()
{
    return Params().NetworkIDString() == "main";
}

QString WrapHtml(QString text)
{
    // HTML output gets a small styled space in place of each thin space, and the outer span keeps
    // the amount on one line.
    text.replace(THIN_SP, QString::fromLatin1(THIN_SP_HTML));
    return QStringLiteral("<span style='white-space: nowrap;'>%1</span>").arg(text);
}

// An optional sign and at least one ASCII digit, nothing else: the conversion must not skip
// white space or accept group separators.
bool IsSignedDecimal(const QString& text)
{
    int pos = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))) pos = 1;
    // Rejects both an empty text and a lone sign.
    if (pos == text.size()) return false;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < QLatin1Char('0') || text[pos] > QLatin1Char('9')) return false;
    }
    return true;
}

} // namespace

// The list is taken once, and a row number is a position in it.
FerroxUnits::FerroxUnits(QObject* parent) : QAbstractListModel(parent), unitlist(availableUnits()) {}

QList<int> FerroxUnits::availableUnits()
{
    return {QVX, mQVX, uQVX, pilts};
}

bool FerroxUnits::valid(int unit)
{
    // A range test, so the enumeration must keep its values consecutive from QVX to pilts.
    return unit >= QVX && unit <= pilts;
}

QString FerroxUnits::name(int unit)
{
    const bool main = OnMainNetwork();
    switch (unit) {
    case QVX: return main ? QStringLiteral("QVX") : QStringLiteral("tQVX");
    case mQVX: return main ? QStringLiteral("mQVX") : QStringLiteral("mtQVX");
    case uQVX: return main ? QString::fromUtf8("\xCE\xBCQVX") : QString::fromUtf8("\xCE\xBCtQVX");
    case pilts: return main ? QStringLiteral("pilts") : QStringLiteral("tpilts");
    default: return QStringLiteral("???");
    }
}

QString FerroxUnits::description(int unit)
{
    const QString coin = OnMainNetwork() ? QStringLiteral("Zorvane") : QStringLiteral("TestZorvane");
    switch (unit) {
    case QVX: return coin;
    // The literal is split after the bytes of the thin space because the zeros would otherwise be
    // read as further digits of the hex escape.
    case mQVX: return QString::fromUtf8("Milli-%1 (1 / 1\xE2\x80\x89" "000)").arg(coin);
    case uQVX: return QString::fromUtf8("Micro-%1 (1 / 1\xE2\x80\x89" "000\xE2\x80\x89" "000)").arg(coin);
    case pilts:
        return QString::fromUtf8("Ten Nano-%1 (1 / 100\xE2\x80\x89" "000\xE2\x80\x89" "000)").arg(coin);
    default: return QStringLiteral("???");
    }
}

qint64 FerroxUnits::factor(int unit)
{
    switch (unit) {
    case mQVX: return 100000;
    case uQVX: return 100;
    case pilts: return 1;
    // Covers QVX and also unknown units, so a division by the factor never meets zero.
    default: return 100000000;
    }
}

int FerroxUnits::decimals(int unit)
{
    switch (unit) {
    case QVX: return 8;
    case mQVX: return 5;
    case uQVX: return 2;
    default: return 0;
    }
}

QString FerroxUnits::format(int unit, const CAmount& amount, bool plussign, SeparatorStyle separators)
{
    if (!valid(unit)) return QString();
    // Unsigned magnitude: the smallest amount has no signed absolute value.
    const quint64 magnitude = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    const quint64 coin = static_cast<quint64>(factor(unit));
    const int num_decimals = decimals(unit);
    QString whole = QString::number(magnitude / coin);
    // Leading zeros must be restored: an amount of 5 in mQVX has the remainder 5 and becomes
    // 0.00005.
    const QString fraction = QString::number(magnitude % coin).rightJustified(num_decimals, QLatin1Char('0'));

    const int length = whole.size();
    // The standard style leaves four digits ungrouped, so 1234 stays whole there but is split
    // under separatorAlways.
    if ((separators == separatorAlways && length > 3) || (separators == separatorStandard && length > 4)) {
        // Runs from right to left, so an insertion does not shift the positions still to come:
        // 1234567 is split at 4, then at 1.
        for (int pos = length - 3; pos > 0; pos -= 3) whole.insert(pos, THIN_SP);
    }
    // The sign is added after grouping so that it is not counted as a digit. Zero never gets a
    // plus.
    if (amount < 0) {
        whole.insert(0, QLatin1Char('-'));
    } else if (plussign && amount > 0) {
        whole.insert(0, QLatin1Char('+'));
    }
    if (num_decimals == 0) return whole;
    return whole + QLatin1Char('.') + fraction;
}

QString FerroxUnits::formatWithUnit(int unit, const CAmount& amount, bool plussign, SeparatorStyle separators)
{
    return format(unit, amount, plussign, separators) + QLatin1Char(' ') + name(unit);
}

QString FerroxUnits::formatHtmlWithUnit(int unit, const CAmount& amount, bool plussign, SeparatorStyle separators)
{
    return WrapHtml(formatWithUnit(unit, amount, plussign, separators));
}

QString FerroxUnits::formatWithUnitTruncated(int unit, const CAmount& amount, bool plussign,
                                             SeparatorStyle separators)
{
    const int digits = QSettings().value(QStringLiteral("digits")).toInt();
    QString text = format(unit, amount, plussign, separators);
    // Cuts digits without rounding: with a setting of 2, 1.99999999 QVX becomes 1.99. A setting at
    // or above the unit's decimals changes nothing.
    if (digits < decimals(unit)) text.chop(decimals(unit) - digits);
    return text + QLatin1Char(' ') + name(unit);
}

QString FerroxUnits::formatHtmlWithUnitTruncated(int unit, const CAmount& amount, bool plussign,
                                                 SeparatorStyle separators)
{
    return WrapHtml(formatWithUnitTruncated(unit, amount, plussign, separators));
}

bool FerroxUnits::parse(int unit, const QString& value, CAmount* val_out)
{
    if (!valid(unit) || value.isEmpty()) return false;
    const int num_decimals = decimals(unit);

    QString cleaned = value;
    // Plain and thin spaces are dropped, so text grouped by format can be read back; a comma stays
    // and fails the digit check.
    cleaned.remove(QLatin1Char(' '));
    cleaned.remove(THIN_SP);
    const QStringList parts = cleaned.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() > 2) return false;
    const QString& whole = parts[0];
    const QString fraction = parts.size() > 1 ? parts[1] : QString();
    // Extra decimals are refused rather than cut, because padding would not shorten them and the
    // joined number would be too large.
    if (fraction.size() > num_decimals) return false;

    // Padding the fraction replaces a multiplication: 1.5 in mQVX joins 1 and 50000 to 150000.
    const QString joined = whole + fraction.leftJustified(num_decimals, QLatin1Char('0'));
    // Longer numbers could leave the 63-bit range.
    if (joined.size() > 18) return false;
    bool ok = IsSignedDecimal(joined);
    const CAmount converted = ok ? joined.toLongLong(&ok) : 0;
    // A failure at this point writes 0, while the early returns above leave the caller's value
    // untouched.
    if (val_out) *val_out = ok ? converted : 0;
    return ok;
}

QString FerroxUnits::getAmountColumnTitle(int unit)
{
    QString title = tr("Amount");
    if (valid(unit)) title += QStringLiteral(" (") + name(unit) + QLatin1Char(')');
    return title;
}

CAmount FerroxUnits::maxMoney()
{
    return MAX_MONEY;
}

int FerroxUnits::rowCount(const QModelIndex& /*parent*/) const
{
    // The list is flat, so the parent plays no part.
    return unitlist.size();
}

QVariant FerroxUnits::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // Also catches an invalid index, whose row is -1.
    if (row < 0 || row >= unitlist.size()) return QVariant();
    const int unit = unitlist.at(row);
    switch (role) {
    case Qt::EditRole:
    case Qt::DisplayRole: return name(unit);
    case Qt::ToolTipRole: return description(unit);
    // Gives the unit's number, so that a view can find the unit without relying on the translated
    // or network-dependent name.
    case UnitRole: return unit;
    default: return QVariant();
    }
}
