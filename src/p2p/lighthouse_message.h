// The peer logic's side of Lighthouse: the "lhnotice" message, and the gate that ignores the chain
// data of peers the held notice says are out of date.
#ifndef ZORVANE_P2P_LIGHTHOUSE_MESSAGE_H
#define ZORVANE_P2P_LIGHTHOUSE_MESSAGE_H

#include "serialize/streams.h"

#include <string>

class CConnman;
class CNode;

// Reads the notice and hands it to the Lighthouse layer; an accepted notice is logged and relayed,
// a refused one logged (category "net"). No penalty either way. Always true.
bool ProcessLighthouseNoticeMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

// True, with a log line (category "net"), when the peer's user agent is out of date under the held
// notice: its strCommand ("headers" or "block") is then not read.
bool IgnoredAsOutdated(const CNode* pfrom, const std::string& strCommand);

#endif // ZORVANE_P2P_LIGHTHOUSE_MESSAGE_H
