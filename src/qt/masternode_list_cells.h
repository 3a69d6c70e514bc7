// The texts a masternode shows in the rows of the masternode page: the endpoint, the protocol,
// the state name, how long it has been active, when it was last seen (local time) and its payee.
// Pure functions of their inputs; any thread.
#ifndef ZORVANE_QT_MASTERNODE_LIST_CELLS_H
#define ZORVANE_QT_MASTERNODE_LIST_CELLS_H

#include <QString>
#include <QStringList>

#include <cstdint>

class CMasternodeInfo;

struct MasternodeCellTexts {
    QString address;
    QString protocol;
    QString status;
    QString active;
    QString lastSeen;
    QString payee;

    // In column order.
    QStringList list() const { return {address, protocol, status, active, lastSeen, payee}; }
};

// A listed masternode whose last ping was signed at nLastPingTime; nLocalOffset (seconds) turns
// the UTC time into local time.
MasternodeCellTexts ListedCellTexts(const CMasternodeInfo& info, int64_t nLastPingTime, int64_t nLocalOffset);
// A configured masternode the list does not know: "-1", "MISSING", zero duration, time 0 and no
// payee, with the address the configuration gives.
MasternodeCellTexts MissingCellTexts(const QString& strAddress);

// The offset of the current local time from UTC, in seconds.
int64_t LocalTimeOffsetSeconds();

#endif // ZORVANE_QT_MASTERNODE_LIST_CELLS_H
