// The traffic graph's sample store against a reference that keeps every base sample, its grid and
// curve geometry, and the widget over a client model's byte totals.
#include "qt_test_registry.h"

#include "node_ground.h"
#include "traffic_feed.h"

#include "qt/client_model.h"
#include "qt/traffic_graph_data.h"
#include "qt/traffic_graph_geometry.h"
#include "qt/traffic_graph_widget.h"

#include "net/connman.h"

#include <QTest>

#include <random>
#include <vector>

namespace {

// Keeps the order given, so the first value is the newest sample. The out value is twice the in
// value, which makes a mix-up of the two directions visible.
SampleQueue Samples(std::initializer_list<float> ins)
{
    SampleQueue queue;
    for (float in : ins) queue << TrafficSample(in, 2 * in);
    return queue;
}

// With samples of 1 each sum equals the number of base samples that went into it.
void Feed(TrafficGraphData& data, int n)
{
    for (int i = 0; i < n; ++i) data.update(TrafficSample(1, 1));
}

// Every sample a range shows is the sum of RangeMinutes/5 consecutive base samples, grouped from
// the oldest base sample, newest group first; an unfinished newest group is not shown.
SampleQueue ReferenceRange(const std::vector<TrafficSample>& base, int range)
{
    const size_t k = static_cast<size_t>(RangeMinutes[range] / 5);
    SampleQueue groups;
    // Groups start at the oldest sample and never shift as more arrive. The bound leaves out a
    // newest group with fewer than k samples.
    for (size_t start = 0; start + k <= base.size(); start += k) {
        int64_t in = 0, out = 0;
        for (size_t i = start; i < start + k; ++i) {
            in += static_cast<int64_t>(base[i].in);
            out += static_cast<int64_t>(base[i].out);
        }
        // The loop runs from old to new while queues hold the newest first, hence prepend.
        groups.prepend(TrafficSample(static_cast<float>(in), static_cast<float>(out)));
    }
    return groups;
}

} // namespace

class TrafficGraphTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stashesAndCascadeAtTheWindowsEdge()
    {
        TrafficGraphData data(0);
        // The window is 800 samples, so sample 801 is the first to pass its edge and enters the
        // stash. The own list may hold one extra until a pair can leave.
        Feed(data, 801);
        QCOMPARE(data.ownSamples(0).size(), 801);
        QCOMPARE(data.stashedSamples(0).size(), 1);
        QCOMPARE(data.ownSamples(1).size(), 0);
        // Sample 802 completes the pair: the two oldest leave range 0 and arrive in range 1 as one
        // sample of 1 + 1 = 2.
        Feed(data, 1);
        QCOMPARE(data.ownSamples(0).size(), 800);
        QCOMPARE(data.ownSamples(1).size(), 1);
        QCOMPARE(data.ownSamples(1).at(0), TrafficSample(2, 2));
        QCOMPARE(data.stashedSamples(0).size(), 2);
        // The third stashed sample makes a group for range 2, worth 3, and empties the stash.
        Feed(data, 1);
        QCOMPARE(data.stashedSamples(0).size(), 0);
        QCOMPARE(data.ownSamples(2).size(), 1);
        QCOMPARE(data.ownSamples(2).at(0), TrafficSample(3, 3));

        // Clearing drops the samples but keeps the selected range.
        data.clear();
        QCOMPARE(data.getRangeQueue(0).size(), 0);
        QCOMPARE(data.stashedSamples(0).size(), 0);
        QCOMPARE(data.getRangeQueue(2).size(), 0);
        QCOMPARE(data.getCurrentRange(), 0);
    }

    void redrawCountsFollowTheShownRange()
    {
        // One sample of range 9 covers 288 base samples, so update returns true at 288, 576 and
        // 864 only.
        TrafficGraphData day(9);
        int redraws = 0, firstAt = 0;
        for (int i = 1; i <= 288 * 3; ++i) {
            if (day.update(TrafficSample(1, 0))) {
                ++redraws;
                if (!firstAt) firstAt = i;
            }
        }
        QCOMPARE(redraws, 3);
        QCOMPARE(firstAt, 288);

        TrafficGraphData fine(0);
        for (int i = 0; i < 5; ++i) QVERIFY(fine.update(TrafficSample(1, 0)));

        // A switch restarts the counter: one sample into a pair, then range 1 wants two afresh.
        TrafficGraphData data(1);
        QVERIFY(!data.update(TrafficSample(1, 0)));
        // The range stays the same, yet the call still resets the counter. Without the reset the
        // next update would complete the pair and return true.
        data.switchRange(1);
        QVERIFY(!data.update(TrafficSample(1, 0)));
        QVERIFY(data.update(TrafficSample(1, 0)));
    }

    void totalsBecomeDifferences()
    {
        TrafficGraphData data(0);
        data.setLastBytes(1000, 50);
        // Two plain numbers are running totals and are stored as the difference from the previous
        // ones: 1500 - 1000 = 500 in and 50 - 50 = 0 out.
        data.update(1500, 50);
        data.update(1500, 80);
        QCOMPARE(data.getRangeQueue(0), (SampleQueue{TrafficSample(0, 30), TrafficSample(500, 0)}));
    }

    void pairSumsAndTheRangeOutsideTheTable()
    {
        const SampleQueue five = Samples({1, 2, 4, 8, 16});
        // Pairs are formed from the oldest end: 16 + 8 = 24 and 4 + 2 = 6. The newest sample, 1,
        // has no partner yet and is left out, as is a single sample below.
        QCOMPARE(TrafficGraphData::sumEach2Samples(five), (SampleQueue{TrafficSample(6, 12), TrafficSample(24, 48)}));
        QCOMPARE(TrafficGraphData::sumEach2Samples(Samples({1})).size(), 0);
        TrafficGraphData data(0);
        Feed(data, 10);
        QCOMPARE(data.getRangeQueue(10).size(), 0);
        QCOMPARE(data.getRangeQueue(-1).size(), 0);
    }

    void everyRangeMatchesAReferenceOfAllBaseSamples()
    {
        // The seed is fixed so that a failure can be repeated. The same samples go to the store
        // and to the reference.
        std::mt19937 rng(20261219);
        std::uniform_int_distribution<int> bytes(0, 100);
        TrafficGraphData data(3);
        std::vector<TrafficSample> base;
        const int n = 100000;
        base.reserve(n);
        for (int i = 0; i < n; ++i) {
            const TrafficSample sample(static_cast<float>(bytes(rng)), static_cast<float>(bytes(rng)));
            base.push_back(sample);
            data.update(sample);
        }
        for (int range = 0; range < GRAPH_RANGE_COUNT; ++range) {
            const SampleQueue queue = data.getRangeQueue(range);
            const SampleQueue reference = ReferenceRange(base, range);
            // The store may be one short of a full window, because the newest group of a range can
            // still be unfinished. When fewer groups exist in total, it has to hold them all.
            QVERIFY2(queue.size() >= std::min(reference.size(), DESIRED_DATA_SAMPLES - 1),
                     qPrintable(QString("range %1 holds %2").arg(range).arg(queue.size())));
            QVERIFY(queue.size() <= reference.size());
            // Both lists begin with the newest group, so the store has to equal the front of the
            // reference. Exact comparison works because a sum is at most 288 * 100 = 28800, which
            // a float holds without rounding.
            QCOMPARE(queue, reference.mid(0, queue.size()));
        }
        // 800 base samples per range list at most, plus one before the cascade; two per stash.
        for (int range = 0; range < GRAPH_RANGE_COUNT; ++range) {
            QVERIFY(data.ownSamples(range).size() <= RangeStoredSamples[range] + 1);
        }
        QVERIFY(data.stashedSamples(0).size() <= 2 && data.stashedSamples(4).size() <= 2);
    }

    void bandwidthIsKilobytesPerSecondOfTheShownRange()
    {
        TrafficGraphData data(0);
        QCOMPARE(data.convertSampleToBandwidth(384), 1.0f); // 384 bytes in 375 ms
        data.switchRange(9);
        // A sample of range 9 spans 288 * 0.375 = 108 seconds, so 288 times the bytes is still
        // 1024 bytes per second.
        QCOMPARE(data.convertSampleToBandwidth(384 * 288), 1.0f);
    }

    void gridOfTheSmallestScale()
    {
        const int h = 200, y0 = 210;
        const TrafficGraphGrid grid = ComputeTrafficGrid(DEFAULT_SAMPLE_HEIGHT, h, y0);
        QCOMPARE(grid.mainStep, 1.0f);
        // The line for 1 lies at 210 - 200 / 1.1 = 28.18, cut to 28. The label sits two pixels
        // higher.
        QCOMPARE(grid.mainLines, std::vector<int>{static_cast<int>(y0 - h / 1.1f)});
        QCOMPARE(grid.mainLabelY, static_cast<int>(y0 - h * 1.0f / 1.1f - 2));
        QVERIFY(grid.fine);
        QCOMPARE(grid.fineStep, 0.1f);
        // The nine lines are 0.1 to 0.9; the main line already covers 1.0.
        QCOMPARE(grid.fineLines.size(), size_t{9});
        QCOMPARE(grid.fineLines.front(), static_cast<int>(y0 - h * 0.1f / 1.1f));
    }

    void gridOfLargerScales()
    {
        const int h = 350, y0 = 360;
        // Height and scale are both 350, so one unit is one pixel and the line for 100 falls at
        // 360 - 100 = 260.
        const TrafficGraphGrid wide = ComputeTrafficGrid(350, h, y0);
        QCOMPARE(wide.mainStep, 100.0f);
        QCOMPARE(wide.mainLines, (std::vector<int>{260, 160, 60}));
        QVERIFY(!wide.fine);

        const TrafficGraphGrid narrow = ComputeTrafficGrid(250, 250, 260);
        QCOMPARE(narrow.mainLines, (std::vector<int>{160, 60}));
        QVERIFY(narrow.fine);
        QCOMPARE(narrow.fineStep, 10.0f);
        // 10 to 240 makes 24 steps, less the two that main lines already cover.
        QCOMPARE(narrow.fineLines.size(), size_t{22}); // 10 to 240 without 100 and 200
        for (int y : narrow.fineLines) QVERIFY(y != 160 && y != 60);
    }

    void eightHundredSamplesFillEightHundredPixels()
    {
        SampleQueue queue;
        for (int i = 0; i < DESIRED_DATA_SAMPLES; ++i) queue << TrafficSample(0.55f, 0);
        const int w = 820 - 2 * XMARGIN, h = 100, y0 = YMARGIN + h;
        // Each sample takes one pixel, newest at the right. One more point closes the curve on the
        // baseline below the oldest sample, which makes 801.
        const std::vector<QPoint> points = TrafficCurvePoints(queue, true, w, h, y0, DEFAULT_SAMPLE_HEIGHT);
        QCOMPARE(points.size(), size_t{801});
        for (int i = 0; i < DESIRED_DATA_SAMPLES; ++i) {
            QCOMPARE(points[i].x(), 810 - i);
            // 0.55 is half of the 1.1 scale, so the curve runs at half of the 100 pixel height.
            QCOMPARE(points[i].y(), y0 - 50);
        }
        QCOMPARE(points.back(), QPoint(11, y0));
        QVERIFY(TrafficCurvePoints(SampleQueue(), true, w, h, y0, 1.1f).empty());
    }

    void widgetScalesToTheShownSamplesAndClears()
    {
        TrafficGraphWidget widget;
        widget.setGraphRangeMins(0);
        uint64_t total = 0;
        // Totals that do not grow give samples of zero, and the scale stays at its smallest value.
        for (int i = 0; i < 10; ++i) widget.takeSample(total, total);
        QCOMPARE(widget.getGraphMax(), DEFAULT_SAMPLE_HEIGHT);
        total += 384 * 5; // 5 KB/s over one 375 ms sample
        widget.takeSample(total, 0);
        QCOMPARE(widget.getGraphMax(), 5.0f);
        widget.setGraphRangeMins(10); // not a range: ignored
        QCOMPARE(widget.sampleStore().getCurrentRange(), 0);
        widget.clear();
        QCOMPARE(widget.getGraphMax(), DEFAULT_SAMPLE_HEIGHT);
        QCOMPARE(widget.sampleStore().getRangeQueue(0).size(), 0);
    }

    void widgetMeasuresOnlyTrafficAfterTheModelIsSetOrCleared()
    {
        NodeGround ground;
        ClientModel model(nullptr);
        TrafficGraphWidget widget;
        widget.setGraphRangeMins(0);
        // These bytes come before the model is set and must not count: setting it takes the
        // current totals as the starting point.
        g_connman->RecordBytesReceived(1000);
        widget.setClientModel(&model);
        g_connman->RecordBytesReceived(200);
        widget.updateRates();
        QCOMPARE(widget.sampleStore().getRangeQueue(0), SampleQueue{TrafficSample(200, 0)});
        // Received but not yet sampled when clear runs, so the 300 bytes must vanish and the next
        // sample shows 50 alone.
        g_connman->RecordBytesReceived(300);
        widget.clear();
        g_connman->RecordBytesReceived(50);
        g_connman->RecordBytesSent(7);
        widget.updateRates();
        QCOMPARE(widget.sampleStore().getRangeQueue(0), SampleQueue{TrafficSample(50, 7)});
        // Without a model updateRates adds nothing, so the one sample from before remains.
        widget.setClientModel(nullptr);
        widget.updateRates();
        QCOMPARE(widget.sampleStore().getRangeQueue(0).size(), 1);
    }
};

ZORVANE_QT_TEST(TrafficGraphTests);

#include "traffic_graph_test.moc"
