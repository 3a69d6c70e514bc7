/*
 * Turns a masternode's record into the six texts of a table row, or makes placeholder texts for
 * one that is not listed.
 */
#include "qt/masternode_list_cells.h"

#include "masternode/masternode_entry.h"
#include "masternode/masternode_list_text.h"
#include "util/time.h"

#include <QDateTime>

namespace {

const char* const LAST_SEEN_FORMAT = "%Y-%m-%d %H:%M";

QString Text(const std::string& text) { return QString::fromStdString(text); }

} // namespace

MasternodeCellTexts ListedCellTexts(const CMasternodeInfo& info, int64_t nLastPingTime, int64_t nLocalOffset)
{
    MasternodeCellTexts cells;
    cells.address = Text(info.addr.ToString());
    cells.protocol = QString::number(info.nProtocolVersion);
    cells.status = Text(CMasternode::StateName(info.nState));
    // Both times are on the same clock, so no offset belongs here: signed at 1000 with a ping at
    // 4600 gives 3600 seconds, one hour.
    cells.active = Text(FormatDurationDHMS(nLastPingTime - info.sigTime));
    cells.lastSeen = Text(FormatDateTime(LAST_SEEN_FORMAT, nLastPingTime + nLocalOffset));
    cells.payee = Text(PayeeAddressText(info));
    return cells;
}

MasternodeCellTexts MissingCellTexts(const QString& strAddress)
{
    MasternodeCellTexts cells;
    cells.address = strAddress;
    cells.protocol = QStringLiteral("-1");
    cells.status = QStringLiteral("MISSING");
    cells.active = Text(FormatDurationDHMS(0));
    // No local offset is added, so the placeholder is the same in each time zone.
    cells.lastSeen = Text(FormatDateTime(LAST_SEEN_FORMAT, 0));
    return cells;
}

// This is the offset at the moment of the call; a ping from before a daylight-saving change is
// shown with the present offset.
int64_t LocalTimeOffsetSeconds() { return QDateTime::currentDateTime().offsetFromUtc(); }
