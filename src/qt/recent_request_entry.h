// RecentRequestEntry: one payment request of the receive page, and its stored form, the value
// kept in the wallet as destination data "rr<id>" of the requested address:
//   int32 nVersion (1), int64 id, uint32 seconds since 1970 UTC, int32 recipient nVersion (1),
//   string address, string label, int64 amount, string message, string payment request bytes,
//   string authenticated merchant
// little-endian, each string a compact-size length and UTF-8 bytes, nothing after the last one.
// Neither version field is checked on reading. Plain values, GUI thread (the payment request's
// parser logs through Qt).
#ifndef ZORVANE_QT_RECENT_REQUEST_ENTRY_H
#define ZORVANE_QT_RECENT_REQUEST_ENTRY_H

#include "qt/send_coins_recipient.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

class RecentRequestEntry
{
public:
    static const int CURRENT_VERSION = 1;

    int nVersion = CURRENT_VERSION;
    int64_t id = 0;
    // The moment of creation, held in UTC: the local time is worked out only for display, as the
    // conversion costs more than reading the rest of the entry. Whole seconds survive storing.
    QDateTime date;
    SendCoinsRecipient recipient;
};

// The stored form of entry.
std::string SerializeRecentRequest(const RecentRequestEntry& entry);

// Reads a stored form into *entry (a fresh entry first). A payment request that does not parse is
// logged by its parser and left uninitialised. False, with the stream's error in *error, for a
// value that ends before its last field or carries an oversize length; *entry is then
// unspecified. Bytes after the last field are ignored.
bool ParseRecentRequest(const std::string& bytes, RecentRequestEntry* entry, std::string* error);

#endif // ZORVANE_QT_RECENT_REQUEST_ENTRY_H
