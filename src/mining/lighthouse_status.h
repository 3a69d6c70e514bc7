// What the held upgrade notice means for this node: the status derived from the notice, the
// version the node reports and the tip height, and the texts and decisions built from it. Every
// function here is a function of its inputs; the process's state is in lighthouse_state.h.
#ifndef ZORVANE_MINING_LIGHTHOUSE_STATUS_H
#define ZORVANE_MINING_LIGHTHOUSE_STATUS_H

#include "mining/lighthouse_notice.h"

#include <univalue.h>

#include <cstdint>
#include <string>
#include <vector>

struct CLighthouseStatus {
    bool fHaveNotice = false;
    // Meaningful only with fHaveNotice.
    CLighthouseNotice notice;
    int32_t nLocalVersion = 0;
    // -1 before the first tip update.
    int32_t nTipHeight = -1;
    // A notice is held and nLocalVersion is below its minimum version.
    bool fOutdated = false;
    // fOutdated and the tip at or above the deadline.
    bool fPastDeadline = false;
    bool fFuse = false;
    // Not fPastDeadline, or fFuse.
    bool fMiningAllowed = true;
};

// The status of the node holding notice (sequence 0: none) at the given version and tip.
CLighthouseStatus MakeLighthouseStatus(const CLighthouseNotice& notice, int32_t nLocalVersion, int32_t nTipHeight,
                                       bool fFuse);

// The client version in a user agent of the form "/name:1.2.3(comments)/": three or four dotted
// parts of at most 99 each right after the first ':', packed as major x 1000000 + minor x 10000 +
// revision x 100 + build. 0 when there is no such version.
int32_t ParseUserAgentVersion(const std::string& strUserAgent);

// Whether the peer with this user agent is to be ignored under status: only an up-to-date node
// holding a notice whose deadline the tip has reached ignores a peer, and only one whose version
// parses and is below the notice's minimum.
bool IsPeerOutdatedUnder(const CLighthouseStatus& status, const std::string& strUserAgent);

// The warning the status bar, the RPC warnings and the GUI show: empty unless out of date; the
// "UPGRADE REQUIRED" text past the deadline, else the "new version is available" text.
std::string LighthouseWarningText(const CLighthouseStatus& status);

// Why an out-of-date node past the deadline hands out no mining work.
std::string LighthouseMiningRefusalText(const CLighthouseStatus& status);

// The "getlighthouse" object: local_version, tip_height, have_notice, notice (only when held:
// coin, sequence, min_version, deadline_height, message), outdated, past_deadline, fuse,
// mining_allowed, in that order.
UniValue LighthouseStatusToJSON(const CLighthouseStatus& status);

// The one-time warnings still due for the held notice: none unless a notice is held and
// nReportedVersion is below its minimum; then the out-of-date warning unless fWarnedOutdated, and
// the deadline warning (its fuse form when fFuse) unless fWarnedDeadline or the tip is below the
// deadline. Sets the flag of every warning it returns, in the order they are to be given.
std::vector<std::string> DueLighthouseWarnings(const CLighthouseNotice& notice, int32_t nReportedVersion,
                                               int32_t nTipHeight, bool fFuse, bool& fWarnedOutdated,
                                               bool& fWarnedDeadline);

#endif // ZORVANE_MINING_LIGHTHOUSE_STATUS_H
