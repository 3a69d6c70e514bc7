/*
 * Turns values into the texts the windows show, and tests whether an amount is dust. The functions
 * keep no state; apart from the std::string, time stamp and escaping variants that build on one
 * another, each stands alone.
 */
#include "qt/text_format.h"

#include "chain/chain_settings.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "textforms/base58_address.h"

#include <QLocale>
#include <QObject>
#include <QStringList>

#include <limits>

namespace GUIUtil {

QString HtmlEscape(const QString& str, bool fMultiLine)
{
    QString escaped = str.toHtmlEscaped();
    // The order matters: escaping comes first, since it would otherwise turn the ampersands and
    // angle brackets added here into visible text.
    escaped = escaped.replace(QLatin1String(" "), QLatin1String("&nbsp;"));
    if (fMultiLine) escaped = escaped.replace(QLatin1String("\n"), QLatin1String("<br>\n"));
    return escaped;
}

QString HtmlEscapeStd(const std::string& str, bool fMultiLine)
{
    return HtmlEscape(QString::fromStdString(str), fMultiLine);
}

QString dateTimeStr(const QDateTime& datetime)
{
    return QLocale::system().toString(datetime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           datetime.toString(QStringLiteral("hh:mm"));
}

QString dateTimeStrFromTime(qint64 nTime)
{
    return dateTimeStr(QDateTime::fromTime_t(static_cast<uint32_t>(nTime)));
}

QString formatDuration(int secs)
{
    QStringList parts;
    // Each unit is taken from the remainder of the larger one: 90061 seconds give 1 d 1 h 1 m 1 s,
    // and 3605 give 1 h 5 s.
    const int days = secs / 86400;
    const int hours = (secs % 86400) / 3600;
    const int mins = (secs % 3600) / 60;
    const int rest = secs % 60;
    if (days) parts << QObject::tr("%1 d").arg(days);
    if (hours) parts << QObject::tr("%1 h").arg(hours);
    if (mins) parts << QObject::tr("%1 m").arg(mins);
    if (rest || (!days && !hours && !mins)) parts << QObject::tr("%1 s").arg(rest);
    return parts.join(QLatin1Char(' '));
}

QString formatTimeBehind(int64_t secs)
{
    constexpr int64_t HOUR = 3600;
    constexpr int64_t DAY = 86400;
    constexpr int64_t WEEK = 604800;
    constexpr int64_t YEAR = 31556952; // an average Gregorian year
    // Most units run on to twice the next one, which keeps small counts precise: 7199 seconds are
    // 119 minutes, 7200 are 2 hours. The count passed to tr() also selects the plural form.
    if (secs < 60) return QObject::tr("%n second(s)", "", static_cast<int>(secs));
    if (secs < 2 * HOUR) return QObject::tr("%n minute(s)", "", static_cast<int>(secs / 60));
    if (secs < 2 * DAY) return QObject::tr("%n hour(s)", "", static_cast<int>(secs / HOUR));
    if (secs < 2 * WEEK) return QObject::tr("%n day(s)", "", static_cast<int>(secs / DAY));
    if (secs < YEAR) return QObject::tr("%n week(s)", "", static_cast<int>(secs / WEEK));
    const QString years = QObject::tr("%n year(s)", "", static_cast<int>(secs / YEAR));
    // The weeks come from what is left after whole years: 33000000 seconds leave 1443048, so the
    // text is 1 year and 2 weeks.
    const QString weeks = QObject::tr("%n week(s)", "", static_cast<int>((secs % YEAR) / WEEK));
    return QObject::tr("%1 and %2").arg(years, weeks);
}

QString formatPing(double dPingTime)
{
    // The largest int64 count of microseconds, in seconds, stands for no measurement. The exact
    // comparison works only if the caller derives the value in the same way.
    const double missing = static_cast<double>(std::numeric_limits<int64_t>::max()) / 1000000;
    if (dPingTime == 0 || dPingTime == missing) return QObject::tr("N/A");
    // Seconds become milliseconds and fractions are cut off: 0.0456 gives 45 ms.
    return QObject::tr("%1 ms").arg(QString::number(static_cast<int>(dPingTime * 1000), 10));
}

QString formatClockOffset(int64_t nTimeOffset)
{
    return QObject::tr("%1 s").arg(QString::number(static_cast<int32_t>(nTimeOffset), 10));
}

QString formatServiceFlags(uint64_t mask)
{
    QStringList words;
    for (int i = 0; i < 8; ++i) {
        const uint64_t bit = uint64_t{1} << i;
        if (!(mask & bit)) continue;
        switch (bit) {
        case 1: words.append(QStringLiteral("NETWORK")); break;
        case 2: words.append(QStringLiteral("GETUTXO")); break;
        case 4: words.append(QStringLiteral("BLOOM")); break;
        // Shows the bit's value, not its position: a mask of 9 gives "NETWORK & UNKNOWN[8]". Bits
        // from 8 upwards are not looked at, so 256 alone gives "None".
        default: words.append(QStringLiteral("UNKNOWN[%1]").arg(bit));
        }
    }
    if (words.isEmpty()) return QObject::tr("None");
    return words.join(QStringLiteral(" & "));
}

bool isDust(const QString& address, const CAmount& amount)
{
    const CTxDestination dest = CFerroxAddress(address.toStdString()).Get();
    // The threshold depends on the output's size, so a real output with the address's script is
    // built for the test.
    const CTxOut txout(amount, GetScriptForDestination(dest));
    return txout.IsDust(minRelayTxFee);
}

} // namespace GUIUtil
