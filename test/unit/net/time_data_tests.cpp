/*
 * Checks the clock offset estimated from peers at three levels: a bounded window that yields a
 * median, a collector that turns the median into an offset or a warning, and the process-wide
 * function that applies both. A sample is a peer's offset from our clock in seconds, and an
 * address counts once. The collector's window starts with a 0 of its own, so four peers make five
 * samples, and offsets come only at odd counts.
 */
#include "net/median_window.h"
#include "net/time_data.h"

#include "address_makers.h"
#include "util/adjusted_time.h"
#include "util/datadir.h"
#include "util/ui_interface.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(MedianWindow, MedianAtOddSizesAndOldestDropped)
{
    // Room for five values, with the initial 0 already taking one place until newer values push it
    // out.
    CMedianWindow<int64_t> window(5, 0);
    EXPECT_EQ(window.Size(), 1u);
    EXPECT_EQ(window.Median(), 0);

    window.Insert(30);
    window.Insert(-10);
    EXPECT_EQ(window.Median(), 0); // {-10, 0, 30}
    window.Insert(7);
    window.Insert(8);
    EXPECT_EQ(window.Sorted(), (std::vector<int64_t>{-10, 0, 7, 8, 30}));
    EXPECT_EQ(window.Median(), 7);

    // Full: the initial 0 leaves first, then 30.
    window.Insert(100);
    EXPECT_EQ(window.Sorted(), (std::vector<int64_t>{-10, 7, 8, 30, 100}));
    window.Insert(101);
    EXPECT_EQ(window.Sorted(), (std::vector<int64_t>{-10, 7, 8, 100, 101}));
    EXPECT_EQ(window.Size(), 5u);
    EXPECT_EQ(window.Median(), 8);
}

namespace {

struct TimeCase {
    const char* name;
    std::vector<int64_t> samples; // one distinct peer each
    // nullopt means that the last sample decided nothing; 0 means that a median was refused and
    // the offset goes back to zero.
    std::optional<int64_t> offset; // after the last sample
    bool fWarnedOnce;              // the warning came with some sample
};

} // namespace

TEST(NetworkTimeSamples, OffsetAndWarningCases)
{
    // With the initial 0, {10, 20, 30, 40} sorts to 0, 10, 20, 30, 40 and gives 20. A median of
    // 4200 either way is refused. The refusal warns unless some peer's nonzero offset is under 300
    // seconds in size: {100, 5000, 5000, 5000} has the median 5000 and is refused, but the 100
    // keeps the warning away.
    const std::vector<TimeCase> cases = {
        {"three peers change nothing", {10, 20, 30}, std::nullopt, false},
        {"the fourth sets the median", {10, 20, 30, 40}, 20, false},
        {"the initial 0 takes part", {-50, 60, 70, 80}, 60, false},
        {"five peers: even count, no median", {10, 20, 30, 40, 50}, std::nullopt, false},
        {"six peers: median again", {10, 20, 30, 40, 50, 60}, 30, false},
        {"4199 is applied", {4199, 4199, 4199, 4199}, 4199, false},
        {"-4199 is applied", {-4199, -4199, -4199, -4199}, -4199, false},
        {"4200 is refused and warns", {4200, 4200, 4200, 4200}, 0, true},
        {"-4200 is refused and warns", {-4200, -4200, -4200, -4200}, 0, true},
        {"all far ahead warn", {5000, 5000, 5000, 5000}, 0, true},
        {"one peer within 5 minutes prevents it", {100, 5000, 5000, 5000}, 0, false},
        {"a peer at exactly 0 does not", {0, 5000, 5000, 5000}, 0, true},
        {"a peer at 300 does not", {300, 5000, 5000, 5000}, 0, true},
        {"a peer at -299 does", {-299, 5000, 5000, 5000}, 0, false},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CNetworkTimeSamples samples;
        CTimeSampleResult last;
        bool fWarned = false;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            last = samples.Add(NthIp4(static_cast<uint32_t>(i + 1)), c.samples[i]);
            // The warning comes with one sample, not necessarily the last, so it is gathered over
            // the whole loop.
            fWarned |= last.fWarn;
        }
        EXPECT_EQ(last.nNewOffset, c.offset);
        EXPECT_EQ(fWarned, c.fWarnedOnce);
    }
}

TEST(NetworkTimeSamples, OneSamplePerAddressAndTheWarningOnce)
{
    CNetworkTimeSamples samples;
    for (uint32_t i = 1; i <= 4; ++i) samples.Add(NthIp4(i), 10 * i);
    // The same address again, whatever its time, adds nothing.
    const CTimeSampleResult again = samples.Add(NthIp4(4), 99999);
    EXPECT_FALSE(again.nNewOffset);
    EXPECT_EQ(samples.SampleCount(), 5u);

    CNetworkTimeSamples far;
    int nWarnings = 0;
    // Later odd counts have the median 6000 again, yet a collector warns only the first time.
    for (uint32_t i = 1; i <= 20; ++i) nWarnings += far.Add(NthIp4(i), 6000).fWarn ? 1 : 0;
    EXPECT_EQ(nWarnings, 1);
}

TEST(NetworkTimeSamples, TwoHundredSourcesAtMostAndTheOffsetFinalAfterThe198th)
{
    CNetworkTimeSamples samples;
    std::optional<int64_t> offset;
    for (uint32_t i = 1; i <= 198; ++i) {
        const CTimeSampleResult r = samples.Add(NthIp4(i), i);
        // Even counts return no offset, so the value kept at the end comes from the 198th peer.
        if (r.nNewOffset) offset = r.nNewOffset;
    }
    // 199 samples: {0, 1, ..., 198}, median 99.
    ASSERT_EQ(samples.SampleCount(), 199u);
    EXPECT_EQ(offset, 99);

    // The 199th peer makes the count even, so there is no median; after that the count stays at
    // its maximum and further peers change nothing.
    for (uint32_t i = 199; i <= 400; ++i) {
        EXPECT_FALSE(samples.Add(NthIp4(i), 1000 + i).nNewOffset) << i;
    }
    EXPECT_EQ(samples.SampleCount(), MAX_TIME_SAMPLES);
}

TEST(AddTimeData, SetsTheProcessOffsetAndWarnsOnce)
{
    // The process-wide estimate lives as long as the process: this is its one test.
    std::vector<std::string> shown;
    // Declared after the vector, the scoped connection is destroyed before it, so the handler
    // cannot be called with a dangling reference.
    boost::signals2::scoped_connection connection = uiInterface.ShowMessageBox.connect(
        [&shown](const std::string& message, const std::string& caption, uint32_t style) {
            EXPECT_EQ(caption, "");
            EXPECT_EQ(style, 0x10000401u);
            shown.push_back(message);
            return false;
        });
    SetStatusWarning("");
    SetNetworkTimeOffset(0);
    const std::string warning =
        "Please check that your computer's date and time are correct! If your clock is wrong Zorvane Core will not "
        "work properly.";

    // Four peers 5000 s ahead: the median is refused and nobody is close to our clock.
    for (uint32_t i = 1; i <= 4; ++i) AddTimeData(NthIp4(i), 5000);
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], warning);
    EXPECT_EQ(GetStatusWarning(), warning);

    // Six peers a minute ahead outvote them: {0, 60 x 6, 5000 x 4} has the median 60.
    for (uint32_t i = 5; i <= 10; ++i) AddTimeData(NthIp4(i), 60);
    EXPECT_EQ(GetNetworkTimeOffset(), 60);
    EXPECT_EQ(shown.size(), 1u);

    // Both values are process-wide, so they are put back for the tests that follow.
    SetNetworkTimeOffset(0);
    SetStatusWarning("");
}
