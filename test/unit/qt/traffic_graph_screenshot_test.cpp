// Grabs of the traffic graph over a recorded day of traffic, under a real display server.
#include "qt_test_registry.h"

#include "screenshot.h"
#include "traffic_feed.h"

#include "qt/traffic_graph_geometry.h"
#include "qt/traffic_graph_widget.h"

#include <QTest>

class TrafficGraphScreenshotTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rangesOfARecordedDay()
    {
        TrafficGraphWidget widget;
        widget.resize(820, 300);
        widget.setGraphRangeMins(9);
        const uint64_t day = 230400;
        uint64_t i = 0;
        for (; i <= day; ++i) {
            const auto totals = RecordedTrafficTotals(i);
            widget.takeSample(totals.first, totals.second);
        }
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QVERIFY(SaveScreenshot(widget, QStringLiteral("traffic-graph-range9")));
        for (int range : {3, 0}) {
            // The scale follows at the next completed sample of the new range.
            widget.setGraphRangeMins(range);
            for (int k = 0; k < RangeMinutes[range] / 5; ++k, ++i) {
                const auto totals = RecordedTrafficTotals(i);
                widget.takeSample(totals.first, totals.second);
            }
            QVERIFY(widget.getGraphMax() > DEFAULT_SAMPLE_HEIGHT);
            QVERIFY(SaveScreenshot(widget, QStringLiteral("traffic-graph-range%1").arg(range)));
        }
    }
};

ZORVANE_QT_TEST(TrafficGraphScreenshotTests);

#include "traffic_graph_screenshot_test.moc"
