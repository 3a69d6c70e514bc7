#include "net/ask_for.h"

#include "net/node.h"
#include "util/log.h"
#include "util/time.h"

#include <algorithm>

LimitedMap<uint256, int64_t> mapAskedForTimes(MAPASKFOR_MAX_SZ);

namespace {
// The latest request time handed out, so that request times strictly increase.
int64_t nLastAskForTime = 0;
} // namespace

void CNode::AskFor(const CInv& inv)
{
    if (mapAskFor.size() > MAPASKFOR_MAX_SZ || setAskFor.size() > SETASKFOR_MAX_SZ) {
        const int64_t nNow = GetTimeSeconds();
        if (nNow - nLastWarningTime > ASK_FOR_WARNING_INTERVAL) {
            LogPrintf("CNode::AskFor -- WARNING: inventory message dropped: mapAskFor.size = %d, "
                      "setAskFor.size = %d, MAPASKFOR_MAX_SZ = %d, SETASKFOR_MAX_SZ = %d, nSkipped = %d, peer=%d\n",
                      mapAskFor.size(), setAskFor.size(), MAPASKFOR_MAX_SZ, SETASKFOR_MAX_SZ, nSkippedWarnings, nId);
            nLastWarningTime = nNow;
            nSkippedWarnings = 0;
        } else {
            ++nSkippedWarnings;
        }
        return;
    }
    // At most one pending request per item and peer.
    if (!setAskFor.insert(inv.hash).second) return;

    const auto itPrevious = mapAskedForTimes.find(inv.hash);
    const int64_t nPreviousRequest = itPrevious != mapAskedForTimes.end() ? itPrevious->second : 0;
    LogPrint("net", "askfor %s  %d (%s) peer=%d\n", inv.ToString(), nPreviousRequest,
             FormatDateTime("%H:%M:%S", nPreviousRequest / 1000000), nId);

    // A second in the past, so the first request is due at once; strictly after the last one, so
    // requests keep their order of arrival.
    nLastAskForTime = std::max(GetTimeMicroseconds() - 1000000, nLastAskForTime + 1);
    const int64_t nRequestTime = std::max(nPreviousRequest + ASK_FOR_RETRY_MICROS, nLastAskForTime);
    if (itPrevious != mapAskedForTimes.end()) {
        mapAskedForTimes.update(itPrevious, nRequestTime);
    } else {
        mapAskedForTimes.insert(std::make_pair(inv.hash, nRequestTime));
    }
    mapAskFor.insert(std::make_pair(nRequestTime, inv));
}
