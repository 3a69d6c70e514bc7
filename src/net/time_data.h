// The network time offset: the median of the clock differences that distinct peers report in
// their version messages, fed into the network-adjusted clock of util/adjusted_time.h.
#ifndef ZORVANE_NET_TIME_DATA_H
#define ZORVANE_NET_TIME_DATA_H

#include "net/median_window.h"
#include "net/netaddress.h"
#include "util/sync.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>

// Samples the window holds and peer addresses that contribute at all.
inline constexpr size_t MAX_TIME_SAMPLES = 200;
// A median of at least this many seconds either way is not applied (70 minutes).
inline constexpr int64_t MAX_TIME_ADJUSTMENT = 70 * 60;
// One peer within this many seconds of our clock (but not equal to it) silences the clock warning.
inline constexpr int64_t CLOCK_WARNING_TOLERANCE = 5 * 60;

// What one sample did to the estimate.
struct CTimeSampleResult {
    // The offset to apply, when this sample made the estimate take a median.
    std::optional<int64_t> nNewOffset;
    // The clock warning is due now (at most once in an estimate's life).
    bool fWarn = false;
};

// The sources, the window (starting with one 0 sample) and the warning flag of one estimate.
// Not thread-safe: the owner locks. Logs in category "net".
class CNetworkTimeSamples
{
public:
    CNetworkTimeSamples() : window(MAX_TIME_SAMPLES, 0) {}

    // Takes the sample of a source not seen before, while fewer than MAX_TIME_SAMPLES sources
    // contributed; every other sample changes nothing.
    CTimeSampleResult Add(const CNetAddress& source, int64_t sample);

    size_t SampleCount() const { return window.Size(); }

private:
    std::set<CNetAddress> setKnown;
    CMedianWindow<int64_t> window;
    bool fWarned = false;
};

// Guards the process-wide estimate that AddTimeData feeds; a leaf lock. Reading the offset
// (GetNetworkTimeOffset, GetNetworkAdjustedTime) needs no lock.
extern CCriticalSection cs_nTimeOffset;

// The process-wide estimate takes the clock difference a peer reported (its time minus
// GetTimeSeconds()). A median taken sets the offset through SetNetworkTimeOffset. The first time
// the peers disagree with our clock by too much, the translated clock warning becomes the status
// warning and is shown through uiInterface.ShowMessageBox (when a handler is connected), after
// cs_nTimeOffset is released.
void AddTimeData(const CNetAddress& source, int64_t sample);

#endif // ZORVANE_NET_TIME_DATA_H
