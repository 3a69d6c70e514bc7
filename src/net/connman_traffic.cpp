// The connection manager's byte totals and its upload target.
#include "net/connman.h"

#include "net/larger_blocks.h"
#include "util/log.h"
#include "util/time.h"

#include <algorithm>

namespace {
// The reserve for new blocks counts one largest block per this many seconds left in the cycle.
constexpr uint64_t kBlockInterval = 10 * 60;
constexpr uint64_t kMaxLegacyBlockSize = 1000000;
constexpr uint64_t kMaxLargerBlockSize = 2000000;

uint64_t Now() { return static_cast<uint64_t>(GetTimeSeconds()); }
// Evaluated on each call, so the reserve follows the flag when it changes.
uint64_t MaxBlockSize() { return fLargerBlocksActive ? kMaxLargerBlockSize : kMaxLegacyBlockSize; }
} // namespace

void CConnman::ApplyOptions(const CConnmanOptions& options)
{
    {
        LOCK(cs_totalBytesRecv);
        nTotalBytesRecv = 0;
    }
    {
        LOCK(cs_totalBytesSent);
        nTotalBytesSent = 0;
        nUploadCycleBytes = 0;
        // Zero stands for no cycle yet: UploadCycleTimeLeft then reports the whole timeframe, and
        // the first bytes sent start the clock.
        nUploadCycleStart = 0;
        nUploadTarget = 0;
        nUploadTimeframe = DEFAULT_UPLOAD_TIMEFRAME;
    }
    nLocalServices = options.nLocalServices;
    nRelevantServices = options.nRelevantServices;
    nMaxConnections = options.nMaxConnections;
    // Outbound slots cannot exceed the total: 8 outbound with 4 connections allowed gives 4.
    nMaxOutbound = std::min(options.nMaxOutbound, options.nMaxConnections);
    nMaxFeeler = options.nMaxFeeler;
    nBestHeight = options.nBestHeight;
    pUiInterface = options.uiInterface;
    nSendBufferSize = options.nSendBufferSize;
    nReceiveFloodSize = options.nReceiveFloodSize;
}

void CConnman::RecordBytesReceived(uint64_t bytes)
{
    LOCK(cs_totalBytesRecv);
    nTotalBytesRecv += bytes;
}

void CConnman::RecordBytesSent(uint64_t bytes)
{
    LOCK(cs_totalBytesSent);
    nTotalBytesSent += bytes;
    const uint64_t now = Now();
    // Cycles roll over only here, when something is sent. The bytes that trigger the change count
    // towards the new cycle.
    if (now > nUploadCycleStart + nUploadTimeframe) {
        nUploadCycleStart = now;
        nUploadCycleBytes = 0;
    }
    nUploadCycleBytes += bytes;
}

void CConnman::SetUploadTarget(uint64_t limit)
{
    LOCK(cs_totalBytesSent);
    // A timeframe of 86400 seconds gives 144 intervals, times 2000000 bytes, so 288000000. A
    // smaller target is still stored and merely logged.
    const uint64_t recommendedMinimum = (nUploadTimeframe / kBlockInterval) * kMaxLargerBlockSize;
    nUploadTarget = limit;
    if (nUploadTarget > 0 && nUploadTarget < recommendedMinimum) {
        LogPrintf("Max outbound target is very small (%s bytes) and will be overshot. "
                  "Recommended minimum is %s bytes.\n",
                  nUploadTarget, recommendedMinimum);
    }
}

uint64_t CConnman::UploadTarget() const
{
    LOCK(cs_totalBytesSent);
    return nUploadTarget;
}

void CConnman::SetUploadTargetTimeframe(uint64_t seconds)
{
    LOCK(cs_totalBytesSent);
    // A new length restarts the clock; setting the same length again leaves the running cycle
    // alone.
    if (nUploadTimeframe != seconds) nUploadCycleStart = Now();
    nUploadTimeframe = seconds;
}

uint64_t CConnman::UploadTargetTimeframe() const
{
    LOCK(cs_totalBytesSent);
    return nUploadTimeframe;
}

uint64_t CConnman::UploadCycleTimeLeft() const
{
    LOCK(cs_totalBytesSent);
    if (nUploadTarget == 0) return 0;
    if (nUploadCycleStart == 0) return nUploadTimeframe;
    const uint64_t cycleEnd = nUploadCycleStart + nUploadTimeframe;
    const uint64_t now = Now();
    // With nothing sent lately the cycle may be overdue, and the unsigned subtraction would then
    // wrap.
    return cycleEnd >= now ? cycleEnd - now : 0;
}

uint64_t CConnman::UploadBytesLeft() const
{
    LOCK(cs_totalBytesSent);
    // Zero is returned both for no target and for a used-up one; IsUploadTargetReached tells them
    // apart.
    if (nUploadTarget == 0 || nUploadCycleBytes >= nUploadTarget) return 0;
    return nUploadTarget - nUploadCycleBytes;
}

bool CConnman::IsUploadTargetReached(bool fHistoricalBlockServingLimit) const
{
    LOCK(cs_totalBytesSent);
    if (nUploadTarget == 0) return false;
    if (fHistoricalBlockServingLimit) {
        // Holds back room for new blocks: 3000 seconds left make 5 intervals, or 5000000 bytes at
        // the legacy size, so a target of 20000000 counts as reached at 15000000.
        // UploadCycleTimeLeft takes cs_totalBytesSent again, so the mutex has to be recursive.
        const uint64_t reserve = (UploadCycleTimeLeft() / kBlockInterval) * MaxBlockSize();
        // The first test keeps the subtraction from wrapping when the reserve exceeds the target.
        return reserve >= nUploadTarget || nUploadCycleBytes >= nUploadTarget - reserve;
    }
    return nUploadCycleBytes >= nUploadTarget;
}

uint64_t CConnman::TotalBytesReceived() const
{
    LOCK(cs_totalBytesRecv);
    return nTotalBytesRecv;
}

uint64_t CConnman::TotalBytesSent() const
{
    LOCK(cs_totalBytesSent);
    return nTotalBytesSent;
}
