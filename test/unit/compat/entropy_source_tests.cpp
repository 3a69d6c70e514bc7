/*
 * Exercises the machine's entropy source through its two queries, the statistics dump and the
 * performance counter, and then the hook that swaps the source. The size argument of the
 * statistics call goes in as the buffer's capacity and comes back as the length written on
 * success.
 */
#include "compat/entropy_source.h"

#include <gtest/gtest.h>

#include <vector>

TEST(EntropySource, MachineStatisticsFitTheFirstBufferAndChange)
{
    CSystemEntropySource& source = GetSystemEntropySource();
    std::vector<unsigned char> a(250000, 0), b(250000, 0);
    uint32_t sizeA = static_cast<uint32_t>(a.size());
    uint32_t sizeB = static_cast<uint32_t>(b.size());
    ASSERT_EQ(source.QuerySystemStatistics(a.data(), sizeA), 0);
    ASSERT_EQ(source.QuerySystemStatistics(b.data(), sizeB), 0);
    EXPECT_GT(sizeA, 1000u);  // at least /proc/stat and /proc/meminfo
    EXPECT_LE(sizeA, a.size());
    // The clock readings at the end alone make two answers differ.
    EXPECT_FALSE(sizeA == sizeB && std::equal(a.begin(), a.begin() + sizeA, b.begin()));
}

TEST(EntropySource, ASmallBufferAsksForMoreAndIsNotOverrun)
{
    CSystemEntropySource& source = GetSystemEntropySource();
    for (uint32_t capacity : {0u, 1u, 64u, 4096u}) {
        // The 16 extra bytes lie past the stated capacity and must keep their 0xEE filling.
        std::vector<unsigned char> buffer(capacity + 16, 0xEE);
        uint32_t size = capacity;
        EXPECT_EQ(source.QuerySystemStatistics(buffer.data(), size), ENTROPY_ERROR_MORE_DATA) << capacity;
        for (size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << capacity;
    }
}

TEST(EntropySource, CounterMovesForward)
{
    CSystemEntropySource& source = GetSystemEntropySource();
    const uint64_t first = source.ReadPerformanceCounter();
    uint64_t later = first;
    // The loop is bounded, so a counter that stands still fails the check below instead of
    // hanging.
    for (int i = 0; i < 1000000 && later == first; ++i) later = source.ReadPerformanceCounter();
    EXPECT_GT(later, first);
}

TEST(EntropySource, AnInstalledSourceReplacesTheMachinesUntilReset)
{
    struct Fixed : CSystemEntropySource {
        uint64_t ReadPerformanceCounter() override { return 42; }
        int QuerySystemStatistics(unsigned char*, uint32_t&) override { return 1; }
    } fixed;
    CSystemEntropySource* machine = &GetSystemEntropySource();
    SetSystemEntropySource(&fixed);
    // A mismatch here doesn't end the test, so the reset below still runs. It has to, since the
    // installed object lives on this test's stack.
    EXPECT_EQ(GetSystemEntropySource().ReadPerformanceCounter(), 42u);
    SetSystemEntropySource(nullptr);
    EXPECT_EQ(&GetSystemEntropySource(), machine);
}
