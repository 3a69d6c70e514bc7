#include "net/time_data.h"

#include "util/adjusted_time.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <cstdlib>
#include <string>

CCriticalSection cs_nTimeOffset;

CTimeSampleResult CNetworkTimeSamples::Add(const CNetAddress& source, int64_t sample)
{
    CTimeSampleResult result;
    if (setKnown.size() == MAX_TIME_SAMPLES) return result;
    if (!setKnown.insert(source).second) return result;

    window.Insert(sample);
    LogPrint("net", "added time data, samples %d, offset %+d (%+d minutes)\n", window.Size(), sample, sample / 60);

    // Medians only at odd sizes: a full window (an even count) leaves the offset as it was.
    if (window.Size() < 5 || window.Size() % 2 != 1) return result;

    const int64_t median = window.Median();
    int64_t offset = 0;
    if (std::llabs(median) < MAX_TIME_ADJUSTMENT) {
        offset = median;
    } else if (!fWarned) {
        bool fCloseSample = false;
        for (int64_t s : window.Sorted()) {
            if (s != 0 && std::llabs(s) < CLOCK_WARNING_TOLERANCE) fCloseSample = true;
        }
        if (!fCloseSample) {
            fWarned = true;
            result.fWarn = true;
        }
    }
    result.nNewOffset = offset;

    if (LogCategoryEnabled("net")) {
        for (int64_t s : window.Sorted()) LogPrint("net", "%+d  ", s);
        LogPrint("net", "|  ");
        LogPrint("net", "nTimeOffset = %+d  (%+d minutes)\n", offset, offset / 60);
    }
    return result;
}

void AddTimeData(const CNetAddress& source, int64_t sample)
{
    CTimeSampleResult result;
    {
        LOCK(cs_nTimeOffset);
        // Comes into being on the first sample and lives as long as the process.
        static CNetworkTimeSamples samples;
        result = samples.Add(source, sample);
        if (result.nNewOffset) SetNetworkTimeOffset(*result.nNewOffset);
    }
    if (!result.fWarn) return;

    const std::string warning = TranslateText(
        "Please check that your computer's date and time are correct! If your clock is wrong Zorvane Core will "
        "not work properly.");
    SetStatusWarning(warning);
    // With no handler connected the signal would throw; there is then nobody to show it to.
    if (!uiInterface.ShowMessageBox.empty()) {
        uiInterface.ShowMessageBox(warning, "", CClientUIInterface::MSG_WARNING);
    }
}
