// TrafficGraphData: the samples of the traffic graph for ten time ranges of 800 points each. One
// base sample per 375 ms enters range 0; samples leaving a range's window are summed in twos or
// threes into the coarser ranges, so every range can be shown at once after a switch while memory
// stays at a few thousand samples. Coarse lists are rebuilt on demand from the finer ones.
// GUI thread only (no locks).
#ifndef ZORVANE_QT_TRAFFIC_GRAPH_DATA_H
#define ZORVANE_QT_TRAFFIC_GRAPH_DATA_H

#include <QList>

#include <cstdint>
#include <map>

struct TrafficSample {
    float in = 0;
    float out = 0;
    TrafficSample() = default;
    TrafficSample(float inIn, float outIn) : in(inIn), out(outIn) {}
    bool operator==(const TrafficSample& other) const { return in == other.in && out == other.out; }
};

// Newest first.
using SampleQueue = QList<TrafficSample>;

inline constexpr int GRAPH_RANGE_COUNT = 10;
inline constexpr int RangeMinutes[GRAPH_RANGE_COUNT] = {5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
inline constexpr int RangeStoredSamples[GRAPH_RANGE_COUNT] = {800, 400, 533, 400, 400, 400, 533, 400, 400, 400};
inline constexpr int DESIRED_DATA_SAMPLES = 800;
inline constexpr int SMALLEST_SAMPLE_PERIOD = 375; // milliseconds: 5 minutes over 800 samples

class TrafficGraphData
{
public:
    explicit TrafficGraphData(int range);

    void setLastBytes(uint64_t nBytesIn, uint64_t nBytesOut);
    void switchRange(int range);
    void clear();
    // One base sample from the growing totals; true when the shown range completed a sample.
    bool update(uint64_t nBytesIn, uint64_t nBytesOut);
    bool update(const TrafficSample& sample);
    // Every sample the range has, newest first; empty for a range outside 0 to 9.
    SampleQueue getRangeQueue(int range) const;
    // The newest 800 samples of the shown range in KB/s.
    SampleQueue getCurrentRangeQueueWithAverageBandwidth() const;
    float convertSampleToBandwidth(float dataAmount) const;
    int getCurrentRange() const { return currentGraphRange; }

    // Pairs from the oldest end; an odd newest sample is left out.
    static SampleQueue sumEach2Samples(const SampleQueue& list);

    // For tests and inspection: a range's own list and stash.
    const SampleQueue& ownSamples(int range) const { return dataMap[range]; }
    const SampleQueue& stashedSamples(int range) const { return sampleStash[range]; }

private:
    void update(int range, const TrafficSample& sample);
    void tryAddingSampleToStash(int range);
    void tryUpdateNextWithLast2Samples(int from, int to);
    void tryUpdateNextWithLast3Samples(int from, int to);
    SampleQueue sumEach3Samples(const SampleQueue& list, int range) const;

    mutable std::map<int, SampleQueue> dataMap;
    mutable std::map<int, SampleQueue> sampleStash;
    int currentGraphRange;
    int currentSampleCounter = 0;
    uint64_t nLastBytesIn = 0;
    uint64_t nLastBytesOut = 0;
};

#endif // ZORVANE_QT_TRAFFIC_GRAPH_DATA_H
