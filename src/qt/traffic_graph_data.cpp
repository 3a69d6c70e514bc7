/*
 * Collects network traffic samples at ten resolutions, ranges 0 to 9, with the newest sample first
 * in each queue. Each new sample enters range 0; when a queue overflows, its oldest samples are
 * summed and handed to coarser ranges. Reading goes the other way: getRangeQueue sums the finer
 * queues for the recent part and appends the older samples stored for the range itself. In units
 * of a range 0 sample, one sample covers 1, 2, 3, 6, 12, 24, 36, 72, 144 and 288.
 */
#include "qt/traffic_graph_data.h"

#include <algorithm>

namespace {

TrafficSample Sum2(const TrafficSample& a, const TrafficSample& b) { return {a.in + b.in, a.out + b.out}; }

} // namespace

TrafficGraphData::TrafficGraphData(int range) : currentGraphRange(range) {}

void TrafficGraphData::setLastBytes(uint64_t nBytesIn, uint64_t nBytesOut)
{
    // Sets the base for the next difference: after 1000 here, an update with 1500 records 500.
    nLastBytesIn = nBytesIn;
    nLastBytesOut = nBytesOut;
}

void TrafficGraphData::switchRange(int range)
{
    currentGraphRange = range;
    // Without the reset, a count already past the new range's limit would never equal it in
    // update().
    currentSampleCounter = 0;
}

void TrafficGraphData::clear()
{
    dataMap.clear();
    sampleStash.clear();
    currentSampleCounter = 0;
    // With the base at 0, the next update records the whole totals it is given, unless
    // setLastBytes is called first.
    nLastBytesIn = 0;
    nLastBytesOut = 0;
}

bool TrafficGraphData::update(uint64_t nBytesIn, uint64_t nBytesOut)
{
    // The totals must not fall between calls, as the unsigned difference would wrap to a huge
    // value.
    const TrafficSample sample(static_cast<float>(nBytesIn - nLastBytesIn), static_cast<float>(nBytesOut - nLastBytesOut));
    nLastBytesIn = nBytesIn;
    nLastBytesOut = nBytesOut;
    return update(sample);
}

bool TrafficGraphData::update(const TrafficSample& sample)
{
    update(0, sample);
    // True tells the caller that a full sample of the shown range has passed: for a range of 30
    // minutes, on every sixth call.
    if (++currentSampleCounter == RangeMinutes[currentGraphRange] / 5) {
        currentSampleCounter = 0;
        return true;
    }
    return false;
}

void TrafficGraphData::update(int range, const TrafficSample& sample)
{
    dataMap[range].prepend(sample);
    switch (range) {
    case 0:
        // The stash must copy the overflowing sample before the next call removes it from the
        // queue; in the other order every second sample would be missing from the sums of three.
        tryAddingSampleToStash(0);
        tryUpdateNextWithLast2Samples(0, 1);
        tryUpdateNextWithLast3Samples(0, 2);
        break;
    case 2: tryUpdateNextWithLast2Samples(2, 3); break;
    case 3: tryUpdateNextWithLast2Samples(3, 4); break;
    case 4:
        tryAddingSampleToStash(4);
        tryUpdateNextWithLast2Samples(4, 5);
        tryUpdateNextWithLast3Samples(4, 6);
        break;
    case 6: tryUpdateNextWithLast2Samples(6, 7); break;
    case 7: tryUpdateNextWithLast2Samples(7, 8); break;
    case 8: tryUpdateNextWithLast2Samples(8, 9); break;
    default: {
        SampleQueue& queue = dataMap[range];
        // Ranges 1, 5 and 9 feed no other range, so their oldest sample is dropped.
        if (queue.size() > RangeStoredSamples[range]) queue.removeLast();
    }
    }
}

void TrafficGraphData::tryAddingSampleToStash(int range)
{
    const SampleQueue& queue = dataMap[range];
    if (queue.size() > RangeStoredSamples[range]) sampleStash[range].prepend(queue.at(RangeStoredSamples[range]));
}

void TrafficGraphData::tryUpdateNextWithLast2Samples(int from, int to)
{
    SampleQueue& queue = dataMap[from];
    // The queue grows by one sample at a time, so the equality is met on every second overflow.
    if (queue.size() != RangeStoredSamples[from] + 2) return;
    const TrafficSample a = queue.takeLast();
    const TrafficSample b = queue.takeLast();
    update(to, Sum2(a, b));
}

void TrafficGraphData::tryUpdateNextWithLast3Samples(int from, int to)
{
    SampleQueue& stash = sampleStash[from];
    if (stash.size() != 3) return;
    const TrafficSample a = stash.takeLast();
    const TrafficSample b = stash.takeLast();
    const TrafficSample c = stash.takeLast();
    update(to, TrafficSample(a.in + (b.in + c.in), a.out + (b.out + c.out)));
}

SampleQueue TrafficGraphData::sumEach2Samples(const SampleQueue& list)
{
    SampleQueue result;
    // Pairs are formed from the oldest end, so they stay the same as new samples arrive. With five
    // samples, 3 and 4 then 1 and 2 are summed, and the newest waits for a partner.
    for (int i = list.size() - 1; i >= 1; i -= 2) result.prepend(Sum2(list.at(i - 1), list.at(i)));
    return result;
}

SampleQueue TrafficGraphData::sumEach3Samples(const SampleQueue& list, int range) const
{
    const SampleQueue& stash = sampleStash[range];
    float stashIn = 0;
    float stashOut = 0;
    for (const TrafficSample& s : stash) {
        stashIn += s.in;
        stashOut += s.out;
    }
    // The oldest group is completed from the stash first. With one stashed sample and a list of
    // six, entries 5 and 4 join it, 3 to 1 form the next group, and entry 0 is left out.
    const int need = 3 - stash.size();
    SampleQueue result;
    if (need > list.size()) return result;
    const int last = std::min(list.size() - 1, DESIRED_DATA_SAMPLES - 1);
    int next = last;
    for (int i = 0; i < need; ++i, --next) {
        stashIn += list.at(next).in;
        stashOut += list.at(next).out;
    }
    result.prepend(TrafficSample(stashIn, stashOut));
    for (; next >= 2; next -= 3) {
        const TrafficSample& a = list.at(next);
        const TrafficSample& b = list.at(next - 1);
        const TrafficSample& c = list.at(next - 2);
        result.prepend(TrafficSample(a.in + b.in + c.in, a.out + b.out + c.out));
    }
    return result;
}

SampleQueue TrafficGraphData::getRangeQueue(int range) const
{
    SampleQueue result;
    switch (range) {
    case 0: return dataMap[0];
    case 1: result = sumEach2Samples(getRangeQueue(0)); break;
    case 2: result = sumEach3Samples(getRangeQueue(0), 0); break;
    case 3: result = sumEach2Samples(getRangeQueue(2)); break;
    case 4: result = sumEach2Samples(getRangeQueue(3)); break;
    case 5: result = sumEach2Samples(getRangeQueue(4)); break;
    case 6: result = sumEach3Samples(getRangeQueue(4), 4); break;
    case 7: result = sumEach2Samples(getRangeQueue(6)); break;
    case 8: result = sumEach2Samples(getRangeQueue(7)); break;
    case 9: result = sumEach2Samples(getRangeQueue(8)); break;
    default: return result;
    }
    // The stored samples are older than those just derived, so they go at the end.
    result.append(dataMap[range]);
    return result;
}

float TrafficGraphData::convertSampleToBandwidth(float dataAmount) const
{
    // One sample spans RangeMinutes / 5 periods, and the result is in units of 1024 bytes per
    // second. With 30 minutes and a period of 1000, 61440 bytes give 10.
    return dataAmount / RangeMinutes[currentGraphRange] * 5 * 1000 / SMALLEST_SAMPLE_PERIOD * (1.0f / 1024);
}

SampleQueue TrafficGraphData::getCurrentRangeQueueWithAverageBandwidth() const
{
    SampleQueue queue = getRangeQueue(currentGraphRange);
    if (queue.size() > DESIRED_DATA_SAMPLES) queue.erase(queue.begin() + DESIRED_DATA_SAMPLES, queue.end());
    // The conversion works on a copy; the stored queues keep byte counts, which can still be
    // summed.
    for (TrafficSample& sample : queue) {
        sample.in = convertSampleToBandwidth(sample.in);
        sample.out = convertSampleToBandwidth(sample.out);
    }
    return queue;
}
