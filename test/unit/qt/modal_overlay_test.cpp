// The sync overlay: its estimate from the progress samples, the header-sync texts, every refusal
// to show, the sample limit, and how it follows its parent.
#include "qt_test_registry.h"

#include "qt/modal_overlay.h"
#include "qt/text_format.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The tests hand this fixed time to tipUpdateAt in place of the real clock, so ages and rates come
// out the same on every run.
constexpr qint64 NOW = 1700000000000; // milliseconds since 1970
constexpr qint64 SECOND = 1000;

QString Text(const ModalOverlay& overlay, const char* name)
{
    return overlay.findChild<QLabel*>(QLatin1String(name))->text();
}

QDateTime SecondsBefore(qint64 nowMillis, qint64 secs)
{
    return QDateTime::fromMSecsSinceEpoch(nowMillis - secs * SECOND);
}

} // namespace

class ModalOverlayTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        parent = std::make_unique<QWidget>();
        parent->resize(640, 400);
        // The parent widget owns the overlay, so the reset in cleanup deletes both and a delete
        // here would be one too many. Until the next init the raw pointer must not be used.
        overlay = new ModalOverlay(parent.get());
    }
    void cleanup() { parent.reset(); }

    void formStartsWithItsPlaceholders()
    {
        QCOMPARE(overlay->objectName(), QStringLiteral("ModalOverlay"));
        QCOMPARE(Text(*overlay, "numberOfBlocksLeft"), QStringLiteral("Unknown..."));
        QCOMPARE(Text(*overlay, "newestBlockDate"), QStringLiteral("Unknown..."));
        QCOMPARE(Text(*overlay, "percentageProgress"), QStringLiteral("~"));
        QCOMPARE(Text(*overlay, "progressIncreasePerH"), QStringLiteral("calculating..."));
        QCOMPARE(Text(*overlay, "expectedTimeLeft"), QStringLiteral("calculating..."));
        auto* warning = overlay->findChild<QPushButton*>(QStringLiteral("warningIcon"));
        QVERIFY(!warning->isEnabled());
        QVERIFY(!warning->icon().isNull());
        QVERIFY(overlay->findChild<QProgressBar*>(QStringLiteral("progressBar"))->format().isEmpty());
        QVERIFY(overlay->isHidden());
    }

    void firstTipSetsOnlyDatePercentageAndBar()
    {
        const QDateTime date = SecondsBefore(NOW, 7200);
        overlay->tipUpdateAt(10, date, 0.25, NOW);
        QCOMPARE(Text(*overlay, "newestBlockDate"), date.toString());
        QCOMPARE(Text(*overlay, "percentageProgress"), QStringLiteral("25.00%"));
        QCOMPARE(overlay->findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 25);
        // A rate needs two samples, so after the first one the speed and the time left keep their
        // placeholders. The blocks left do too, as no header height has been given.
        QCOMPARE(Text(*overlay, "progressIncreasePerH"), QStringLiteral("calculating..."));
        QCOMPARE(Text(*overlay, "expectedTimeLeft"), QStringLiteral("calculating..."));
        QCOMPARE(Text(*overlay, "numberOfBlocksLeft"), QStringLiteral("Unknown..."));
    }

    void tenPercentPerHourLeavesFiveHours()
    {
        overlay->tipUpdateAt(10, SecondsBefore(NOW, 3600), 0.4, NOW - 3600 * SECOND);
        overlay->tipUpdateAt(11, SecondsBefore(NOW, 0), 0.5, NOW);
        // The progress rose by 0.1 in 3600 s, which is 10 % per hour. The 0.5 still missing takes
        // five such hours, 18000 s.
        QCOMPARE(Text(*overlay, "progressIncreasePerH"), QStringLiteral("10.00%"));
        QCOMPARE(Text(*overlay, "expectedTimeLeft"), GUIUtil::formatTimeBehind(18000));
    }

    // Samples 900, 600 and 400 s old: the newest is compared with the 600 s one.
    void estimateLooksBackToTheFirstSampleOlderThan500Seconds()
    {
        // Each older sample would give another rate: 0.5 in 900 s is 200 % per hour, 0.2 in 600 s
        // is 120 % and 0.1 in 400 s is 90 %. The result thus shows which one was chosen.
        overlay->tipUpdateAt(1, QDateTime(), 0.0, NOW - 900 * SECOND);
        overlay->tipUpdateAt(2, QDateTime(), 0.3, NOW - 600 * SECOND);
        overlay->tipUpdateAt(3, QDateTime(), 0.4, NOW - 400 * SECOND);
        overlay->tipUpdateAt(4, QDateTime(), 0.5, NOW);
        // 0.2 in 600 s: 120 % per hour; 0.5 left takes 1500 s.
        QCOMPARE(Text(*overlay, "progressIncreasePerH"), QStringLiteral("120.00%"));
        QCOMPARE(Text(*overlay, "expectedTimeLeft"), GUIUtil::formatTimeBehind(1500));
    }

    void noGainOrAGainTooSmallForTheClockIsUnknown_data()
    {
        QTest::addColumn<double>("older");
        QTest::addColumn<double>("newer");
        QTest::newRow("no gain") << 0.5 << 0.5;
        QTest::newRow("a loss") << 0.6 << 0.5;
        // A gain of 1e-300 in 100 s leaves about 1e302 s to go, far more than a 64-bit integer
        // holds, so the estimate must be given up before it is converted.
        QTest::newRow("beyond 64 bits") << 0.0 << 1e-300;
    }
    void noGainOrAGainTooSmallForTheClockIsUnknown()
    {
        QFETCH(double, older);
        QFETCH(double, newer);
        overlay->tipUpdateAt(1, QDateTime(), older, NOW - 100 * SECOND);
        overlay->tipUpdateAt(2, QDateTime(), newer, NOW);
        QCOMPARE(Text(*overlay, "expectedTimeLeft"), QStringLiteral("unknown"));
    }

    void blocksLeftOrTheHeaderSyncText()
    {
        // The header 23 spacings (40 s each) old and above the tip: the count.
        overlay->setKnownBestHeight(100, SecondsBefore(NOW, 23 * 40));
        overlay->tipUpdateAt(90, QDateTime(), 0.9, NOW);
        QCOMPARE(Text(*overlay, "numberOfBlocksLeft"), QStringLiteral("10"));
        // A lower header does not replace the best one.
        overlay->setKnownBestHeight(50, SecondsBefore(NOW, 0));
        overlay->tipUpdateAt(91, QDateTime(), 0.91, NOW);
        QCOMPARE(Text(*overlay, "numberOfBlocksLeft"), QStringLiteral("9"));
        // A tip above the header: still syncing headers.
        overlay->tipUpdateAt(101, QDateTime(), 0.95, NOW + SECOND);
        QCOMPARE(Text(*overlay, "numberOfBlocksLeft"), QStringLiteral("Unknown. Syncing Headers (100)..."));
        // While headers are still coming in the final height is not known, so the time left is
        // withdrawn along with the count.
        QCOMPARE(Text(*overlay, "expectedTimeLeft"), QStringLiteral("Unknown..."));
    }

    void anOldHeaderShowsTheHeaderSyncText()
    {
        // One spacing older than in the test above: 24 * 40 = 960 s brings the header text, while
        // 23 * 40 = 920 s still gave the count. The two tests together fix the limit.
        overlay->setKnownBestHeight(200, SecondsBefore(NOW, 24 * 40));
        overlay->tipUpdateAt(150, QDateTime(), 0.5, NOW);
        QCOMPARE(Text(*overlay, "numberOfBlocksLeft"), QStringLiteral("Unknown. Syncing Headers (200)..."));
    }

    void showHideRefusals()
    {
        // The first argument asks to hide, the second says that the user asked for it. The steps
        // below build on each other, as each one starts from the state the last one left.
        overlay->showHide(true, false); // not visible: hiding does nothing
        QVERIFY(!overlay->isLayerVisible());
        QVERIFY(overlay->isHidden());
        overlay->showHide();
        QVERIFY(overlay->isLayerVisible());
        QVERIFY(overlay->isVisibleTo(parent.get()));
        overlay->showHide(false, true); // already visible
        QVERIFY(overlay->isLayerVisible());

        overlay->closeClicked();
        QVERIFY(!overlay->isLayerVisible());
        QVERIFY(overlay->isUserClosed());
        overlay->showHide(false, false); // the user closed it
        QVERIFY(!overlay->isLayerVisible());
        overlay->toggleVisibility(); // the user asks again
        QVERIFY(overlay->isLayerVisible());

        overlay->hideForever(); // does not hide by itself
        QVERIFY(overlay->isLayerVisible());
        overlay->toggleVisibility();
        QVERIFY(!overlay->isLayerVisible());
        overlay->toggleVisibility(); // hidden for good, even when the user asks
        QVERIFY(!overlay->isLayerVisible());
        overlay->showHide(false, true);
        QVERIFY(!overlay->isLayerVisible());
    }

    void slidesInAndFollowsTheParentsSize()
    {
        parent->show();
        overlay->showHide();
        // The layer slides in, so its position is polled until it arrives.
        QTRY_COMPARE(overlay->pos(), QPoint(0, 0));
        parent->resize(700, 450);
        QCoreApplication::processEvents();
        QCOMPARE(overlay->size(), QSize(700, 450));
        overlay->showHide(true);
        // Out of view means one parent height down: y is 450 here and must become 460 when the
        // parent grows while the layer is hidden.
        QTRY_COMPARE(overlay->pos(), QPoint(0, 450));
        parent->resize(720, 460);
        QTRY_COMPARE(overlay->geometry(), QRect(0, 460, 720, 460));
        // A child added later goes under the overlay.
        auto* later = new QLabel(parent.get());
        QCoreApplication::processEvents();
        // Qt keeps sibling widgets in stacking order with the topmost last, so the overlay has to
        // raise itself above the new label.
        QCOMPARE(parent->children().last(), static_cast<QObject*>(overlay));
        Q_UNUSED(later);
    }

    void aResizeDuringTheSlideOutLeavesTheLayerOutOfView()
    {
        parent->show();
        overlay->showHide();
        QTRY_COMPARE(overlay->pos(), QPoint(0, 0));
        overlay->showHide(true);
        // The window grows while the layer is still sliding out: it must end below the new height.
        parent->resize(900, 700);
        QCoreApplication::processEvents();
        // A fixed wait and not a poll: the right geometry could show for a moment and then be
        // overwritten by a slide still heading for the old height of 400. Only the place where the
        // layer comes to rest counts.
        QTest::qWait(800);
        QCOMPARE(overlay->geometry(), QRect(0, 700, 900, 700));
    }

    void keepsAtMost5000Samples()
    {
        // The samples are 1 ms apart and rise by 1e-5 each, so progress stays below 0.05 and never
        // falls. The call after the loop is one too many, and the count must not grow with it.
        for (int i = 0; i < MAX_SAMPLES; ++i) overlay->tipUpdateAt(i, QDateTime(), i * 1e-5, NOW + i);
        QCOMPARE(overlay->sampleCount(), MAX_SAMPLES);
        overlay->tipUpdateAt(MAX_SAMPLES, QDateTime(), 0.9, NOW + MAX_SAMPLES);
        QCOMPARE(overlay->sampleCount(), MAX_SAMPLES);
    }

private:
    std::unique_ptr<QWidget> parent;
    // Owned by parent, not by this class.
    ModalOverlay* overlay = nullptr;
};

ZORVANE_QT_TEST(ModalOverlayTests);
#include "modal_overlay_test.moc"
