/*
 * Works out what a held notice means for this node and turns that into decisions, texts and JSON.
 * MakeLighthouseStatus combines notice, version, tip height and fuse into one snapshot, which the
 * peer check, the warning and refusal texts and the JSON all read, so they agree with one another.
 * User agents are parsed into the same packed integer as the minimum version, so versions compare
 * as plain numbers. DueLighthouseWarnings takes the raw values instead and remembers what was
 * given through two flags owned by the caller.
 */
#include "mining/lighthouse_status.h"

#include "util/format.h"

#include <array>

namespace {

// A version part above this does not parse.
constexpr int32_t MAX_VERSION_PART = 99;

} // namespace

CLighthouseStatus MakeLighthouseStatus(const CLighthouseNotice& notice, int32_t nLocalVersion, int32_t nTipHeight,
                                       bool fFuse)
{
    CLighthouseStatus status;
    status.fHaveNotice = notice.nSequence != 0;
    status.notice = notice;
    status.nLocalVersion = nLocalVersion;
    status.nTipHeight = nTipHeight;
    status.fOutdated = status.fHaveNotice && nLocalVersion < notice.nMinVersion;
    // Builds on fOutdated, so an up-to-date node is never past the deadline. With minimum 5020300
    // and deadline 1000, version 5020200 is outdated at tip 999 and past the deadline from tip
    // 1000 on; the fuse then changes fMiningAllowed alone.
    status.fPastDeadline = status.fOutdated && nTipHeight >= notice.nDeadlineHeight;
    status.fFuse = fFuse;
    status.fMiningAllowed = !status.fPastDeadline || fFuse;
    return status;
}

int32_t ParseUserAgentVersion(const std::string& strUserAgent)
{
    const size_t colon = strUserAgent.find(':');
    if (colon == std::string::npos || colon + 1 == strUserAgent.size()) return 0;

    std::array<int32_t, 4> parts{};
    size_t nPart = 0;
    bool fDigit = false;
    for (size_t i = colon + 1; i < strUserAgent.size(); ++i) {
        const char c = strUserAgent[i];
        if (c >= '0' && c <= '9') {
            parts[nPart] = parts[nPart] * 10 + (c - '0');
            // Checked after each digit, so a part is at most 99 before the next one is added and
            // cannot exceed 999, far from overflow.
            if (parts[nPart] > MAX_VERSION_PART) return 0;
            fDigit = true;
        } else if (c == '.' && fDigit) {
            // Demands a digit after each dot: in "5..2" the second dot ends the scan with fDigit
            // false, and the result is 0.
            fDigit = false;
            // Leaves before parts[4] could be written. As fDigit is false by now, "1.2.3.4.5"
            // gives 0 rather than its first four parts.
            if (++nPart == parts.size()) break; // a fifth part was begun
        } else {
            break;
        }
    }
    // nPart counts the dots accepted, so "5.2" is refused and so is "5.2.2." with its trailing
    // dot. "/name:5.2.2/" stops at the slash with two dots, leaves the fourth part 0 and gives
    // 5020200.
    if (!fDigit || nPart < 2) return 0;
    return parts[0] * 1000000 + parts[1] * 10000 + parts[2] * 100 + parts[3];
}

bool IsPeerOutdatedUnder(const CLighthouseStatus& status, const std::string& strUserAgent)
{
    if (!status.fHaveNotice || status.fOutdated || status.nTipHeight < status.notice.nDeadlineHeight) return false;
    const int32_t nPeerVersion = ParseUserAgentVersion(strUserAgent);
    // A version of 0 means the user agent did not parse; such a peer is not treated as outdated.
    return nPeerVersion > 0 && nPeerVersion < status.notice.nMinVersion;
}

std::string LighthouseWarningText(const CLighthouseStatus& status)
{
    if (!status.fOutdated) return std::string();
    if (status.fPastDeadline) {
        return FormatToString("Kelbrin Lighthouse: UPGRADE REQUIRED - this version (%d) is out of date; version %d or "
                              "newer is needed. %s",
                              status.nLocalVersion, status.notice.nMinVersion, status.notice.strMessage);
    }
    return FormatToString("Kelbrin Lighthouse: a new version is available - please upgrade to %d or newer before "
                          "block %d. %s",
                          status.notice.nMinVersion, status.notice.nDeadlineHeight, status.notice.strMessage);
}

std::string LighthouseMiningRefusalText(const CLighthouseStatus& status)
{
    return FormatToString("Kelbrin Lighthouse: this node is out of date (version %d, version %d or newer required "
                          "since block %d) and has stopped giving out mining work. Please upgrade. %s (Operators can "
                          "override with -lighthousefuse=1.)",
                          status.nLocalVersion, status.notice.nMinVersion, status.notice.nDeadlineHeight,
                          status.notice.strMessage);
}

UniValue LighthouseStatusToJSON(const CLighthouseStatus& status)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("local_version", status.nLocalVersion);
    obj.pushKV("tip_height", status.nTipHeight);
    obj.pushKV("have_notice", status.fHaveNotice);
    if (status.fHaveNotice) {
        UniValue notice(UniValue::VOBJ);
        notice.pushKV("coin", status.notice.strCoin);
        notice.pushKV("sequence", status.notice.nSequence);
        notice.pushKV("min_version", status.notice.nMinVersion);
        notice.pushKV("deadline_height", status.notice.nDeadlineHeight);
        notice.pushKV("message", status.notice.strMessage);
        obj.pushKV("notice", notice);
    }
    obj.pushKV("outdated", status.fOutdated);
    obj.pushKV("past_deadline", status.fPastDeadline);
    obj.pushKV("fuse", status.fFuse);
    obj.pushKV("mining_allowed", status.fMiningAllowed);
    return obj;
}

std::vector<std::string> DueLighthouseWarnings(const CLighthouseNotice& notice, int32_t nReportedVersion,
                                               int32_t nTipHeight, bool fFuse, bool& fWarnedOutdated,
                                               bool& fWarnedDeadline)
{
    std::vector<std::string> warnings;
    if (notice.nSequence == 0 || nReportedVersion >= notice.nMinVersion) return warnings;
    // Separate from the deadline check below, so one call can return both warnings: a notice with
    // deadline 1000 that arrives at tip 1200 gives the out-of-date text first, then the deadline
    // text.
    if (!fWarnedOutdated) {
        fWarnedOutdated = true;
        warnings.push_back(FormatToString("Kelbrin Lighthouse: this node (version %d) is out of date - version %d or "
                                          "newer is required. Kelbrin says: \"%s\" Mining work stops at block %d.",
                                          nReportedVersion, notice.nMinVersion, notice.strMessage,
                                          notice.nDeadlineHeight));
    }
    // The flag stays set when the tip drops below the deadline and climbs back, so a
    // reorganisation does not repeat the warning. Both the fuse and the plain form use it up.
    if (!fWarnedDeadline && nTipHeight >= notice.nDeadlineHeight) {
        fWarnedDeadline = true;
        if (fFuse) {
            warnings.push_back(FormatToString("Kelbrin Lighthouse: block %d reached - this node is out of date, but "
                                              "-lighthousefuse is set so it keeps giving out mining work.",
                                              notice.nDeadlineHeight));
        } else {
            warnings.push_back(FormatToString("Kelbrin Lighthouse: block %d reached - this out-of-date node has "
                                              "stopped giving out mining work. Please upgrade. Kelbrin says: \"%s\"",
                                              notice.nDeadlineHeight, notice.strMessage));
        }
    }
    return warnings;
}
