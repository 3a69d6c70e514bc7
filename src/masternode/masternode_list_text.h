// The text forms the masternode commands show of a list entry: its payee address and the
// one-line summaries of "masternodelist full" and "info".
#ifndef ZORVANE_MASTERNODE_MASTERNODE_LIST_TEXT_H
#define ZORVANE_MASTERNODE_MASTERNODE_LIST_TEXT_H

#include "masternode/masternode_entry.h"

#include <cstdint>
#include <string>

// The base58 address of the collateral key.
std::string PayeeAddressText(const CMasternodeInfo& info);
// Seconds from the announcement to the last ping (negative without a ping).
int64_t ActiveSeconds(const CMasternode& mn);
// The last-paid time as the list shows it: its low 32 bits, signed.
int32_t ShownLastPaidTime(const CMasternode& mn);

// "status protocol payee lastseen activeseconds lastpaidtime lastpaidblock IP": the state
// right-aligned in 18, active seconds in 8, last-paid time in 10, last-paid block in 6; one blank
// between items, longer items written whole.
std::string MasternodeFullLine(const CMasternode& mn);
// "status protocol payee lastseen activeseconds vigilorversion vigilorstate IP", the state and
// active seconds aligned as in the full line.
std::string MasternodeInfoLine(const CMasternode& mn);

#endif // ZORVANE_MASTERNODE_MASTERNODE_LIST_TEXT_H
