// The text helpers of the windows: HTML escaping, date and time, durations, ages, ping times,
// clock offsets, peer service flags, and the dust test of the send page. GUI thread; no state.
#ifndef ZORVANE_QT_TEXT_FORMAT_H
#define ZORVANE_QT_TEXT_FORMAT_H

#include "util/amount.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

namespace GUIUtil {

// < > & " escaped, blanks as "&nbsp;", and with fMultiLine line feeds as "<br>\n".
QString HtmlEscape(const QString& str, bool fMultiLine = false);
QString HtmlEscapeStd(const std::string& str, bool fMultiLine = false);

// The locale's short date and "hh:mm".
QString dateTimeStr(const QDateTime& datetime);
// The low 32 bits of nTime as unsigned seconds since 1970, in local time.
QString dateTimeStrFromTime(qint64 nTime);

// "1 d 1 h 1 m 1 s", omitting zero parts ("0 s" for zero).
QString formatDuration(int secs);
// How far behind: seconds, minutes, hours, days, weeks, or years and weeks.
QString formatTimeBehind(int64_t secs);
// "N/A" for 0 and for the missing-measurement value, else whole milliseconds.
QString formatPing(double dPingTime);
QString formatClockOffset(int64_t nTimeOffset);
// The names of the set bits 0-7 joined by " & ", or "None".
QString formatServiceFlags(uint64_t mask);

// Whether amount is below the dust threshold of an output paying to the address at the node's
// minimum relay fee rate; text that is no address counts as an empty script.
bool isDust(const QString& address, const CAmount& amount);

} // namespace GUIUtil

#endif // ZORVANE_QT_TEXT_FORMAT_H
