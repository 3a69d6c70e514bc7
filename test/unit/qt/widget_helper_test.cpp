/*
 * Drives the GUIUtil helpers against live Qt objects: widgets, windows, the clipboard and
 * QSettings. Qt Test calls the private slots one by one, and the widgets are locals of the slot
 * that uses them, so what outlasts a slot is the settings and the clipboard. The suffix cases come
 * as a pair, a _data slot that fills a table and a slot that runs once per row. Window cases need
 * a primary screen and a platform that exposes windows, because expected positions are computed
 * from that screen.
 */
#include "qt_test_registry.h"

#include "qt/clickable_widgets.h"
#include "qt/column_fitter.h"
#include "qt/tooltip_filter.h"
#include "qt/widget_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <thread>

class WidgetHelperTests : public QObject
{
    Q_OBJECT

    static QPoint CentredAt(const QSize& size)
    {
        // QRect::right() is left + width - 1, so on a 1920x1080 screen at the origin a size of
        // 850x550 gives x = 1919 / 2 - 425 = 534 and y = 1079 / 2 - 275 = 264. The order of the
        // integer divisions matters, since positions are compared exactly.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return {(screen.left() + screen.right()) / 2 - size.width() / 2,
                (screen.top() + screen.bottom()) / 2 - size.height() / 2};
    }

private Q_SLOTS:
    // The column names given here must match the QFETCH names in save_name_suffixes, which looks
    // them up by name at run time.
    void save_name_suffixes_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("result");
        const QString csv = QStringLiteral("Comma separated file (*.csv)");
        QTest::newRow("no suffix") << csv << "export" << "export.csv";
        QTest::newRow("trailing point") << csv << "export." << "export.csv";
        QTest::newRow("own suffix") << csv << "export.txt" << "export.txt";
        QTest::newRow("cancelled") << csv << "" << "";
        // The point in a.b belongs to a folder, so the file itself still counts as having no
        // suffix.
        QTest::newRow("folder with point") << csv << "/tmp/a.b/export" << "/tmp/a.b/export.csv";
        // Without a pattern there is no suffix to add, and the name comes back without a stray
        // point.
        QTest::newRow("filter without pattern") << "All files" << "export" << "export";
    }
    void save_name_suffixes()
    {
        QFETCH(QString, filter);
        QFETCH(QString, chosen);
        QFETCH(QString, result);
        QCOMPARE(GUIUtil::withDefaultSuffix(chosen, GUIUtil::suffixFromFilter(filter)), result);
    }

    void tool_tips_become_rich_text_above_threshold()
    {
        QWidget widget;
        GUIUtil::ToolTipToRichTextFilter filter(80);
        widget.installEventFilter(&filter);
        const QString eighty(80, QLatin1Char('a'));
        // setToolTip sends its change event at once, so the filter has already acted when
        // toolTip() is read. Eighty characters equal the threshold and stay plain.
        widget.setToolTip(eighty);
        QCOMPARE(widget.toolTip(), eighty);
        // 76 + 5 = 81 characters, one past the threshold, ending in a space, a < and a line break
        // to show how each is converted.
        const QString plain = QString(76, QLatin1Char('b')) + QStringLiteral("a <\nc");
        QCOMPARE(plain.size(), 81);
        widget.setToolTip(plain);
        QCOMPARE(widget.toolTip(), QStringLiteral("<qt style='white-space:pre'>") + QString(76, QLatin1Char('b')) +
                                       QStringLiteral("a&nbsp;&lt;<br>\nc</qt>"));
        const QString rich = QStringLiteral("<qt>") + QString(90, QLatin1Char('c')) + QStringLiteral("</qt>");
        widget.setToolTip(rich);
        QCOMPARE(widget.toolTip(), rich);
        // Text that already holds markup but no <qt> is wrapped as it stands; escaping it would
        // show the tags to the user.
        const QString html = QStringLiteral("<b>") + QString(90, QLatin1Char('d')) + QStringLiteral("</b>");
        widget.setToolTip(html);
        QCOMPARE(widget.toolTip(), QStringLiteral("<qt style='white-space:pre'>") + html + QStringLiteral("</qt>"));
    }

    void placement_restored_or_centred()
    {
        const QSize defaults(850, 550);
        QWidget window;
        // Values left by an earlier run would be restored instead of the defaults, so both keys go
        // first. The helpers build them from the window name plus Pos and Size.
        QSettings().remove(QStringLiteral("nTestWindowPos"));
        QSettings().remove(QStringLiteral("nTestWindowSize"));
        GUIUtil::restoreWindowPlacement(QStringLiteral("nTestWindow"), defaults, &window);
        QCOMPARE(window.size(), defaults);
        QCOMPARE(window.pos(), CentredAt(defaults));

        window.resize(300, 200);
        window.move(40, 30);
        GUIUtil::saveWindowPlacement(QStringLiteral("nTestWindow"), &window);
        QWidget again;
        GUIUtil::restoreWindowPlacement(QStringLiteral("nTestWindow"), defaults, &again);
        QCOMPARE(again.size(), QSize(300, 200));
        QCOMPARE(again.pos(), QPoint(40, 30));

        // A screen that is gone: centred at the default size.
        QSettings().setValue(QStringLiteral("nTestWindowPos"), QPoint(50000, 40000));
        // The 300x200 size saved above is still in the settings, yet the default size is expected:
        // an unreachable position discards the saved size too.
        QWidget off_screen;
        GUIUtil::restoreWindowPlacement(QStringLiteral("nTestWindow"), defaults, &off_screen);
        QCOMPARE(off_screen.size(), defaults);
        QCOMPARE(off_screen.pos(), CentredAt(defaults));
    }

    void column_fitter_keeps_last_column_minimum()
    {
        QStandardItemModel model(3, 4);
        QTableView view;
        view.setModel(&model);
        view.resize(400, 200);
        view.show();
        // The header gets its real width when the shown view is laid out, and the sums below are
        // compared with that width.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QHeaderView* header = view.horizontalHeader();
        GUIUtil::TableViewLastColumnResizingFixer fitter(&view, 60, 30, nullptr);
        QCOMPARE(header->minimumSectionSize(), 30);
        QCOMPARE(header->sectionResizeMode(3), QHeaderView::Interactive);
        auto total_width = [header] {
            int total = 0;
            for (int i = 0; i < header->count(); ++i) total += header->sectionSize(i);
            return total;
        };
        // The fitter listens once the view has stretched a column. Widening the first two
        // columns past the view squeezes the last two to the last column's minimum (not to the
        // smaller minimum of every column) and caps the widened column at what is left.
        fitter.stretchColumn(3);
        header->resizeSection(0, 250);
        header->resizeSection(1, 250);
        QCOMPARE(header->sectionSize(3), 60);
        QCOMPARE(header->sectionSize(2), 60);
        QVERIFY(header->sectionSize(1) < 250);
        QCOMPARE(total_width(), header->width());
        // With room again the last column takes what is left.
        header->resizeSection(0, 40);
        header->resizeSection(1, 40);
        fitter.stretchColumn(3);
        QCOMPARE(total_width(), header->width());
        QVERIFY(header->sectionSize(3) > 60);
    }

    void clipboard_helpers_copy_first_selected_row()
    {
        QStandardItemModel model(3, 2);
        for (int row = 0; row < 3; ++row) model.setItem(row, 1, new QStandardItem(QStringLiteral("row%1").arg(row)));
        QTableView view;
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        // In this mode the second selectRow adds to the selection instead of replacing it, which
        // the two-row case needs.
        view.setSelectionMode(QAbstractItemView::MultiSelection);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        // Nothing is selected yet, so the clipboard must keep its text rather than be emptied.
        GUIUtil::copyEntryData(&view, 1);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(GUIUtil::selectedRowIndexes(nullptr, 1).isEmpty());
        view.selectRow(1);
        view.selectRow(2);
        QCOMPARE(GUIUtil::selectedRowIndexes(&view, 1).size(), 2);
        GUIUtil::copyEntryData(&view, 1);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("row1"));
    }

    void connection_type_by_thread()
    {
        QCOMPARE(GUIUtil::guiThreadConnectionType(), Qt::DirectConnection);
        // Starts as a value that neither expected answer uses, so a worker that never wrote it
        // would fail the comparison.
        Qt::ConnectionType other = Qt::AutoConnection;
        std::thread worker([&] { other = GUIUtil::guiThreadConnectionType(); });
        // Joining first makes the worker's write to other visible here and ends the use of the
        // captured reference.
        worker.join();
        QCOMPARE(other, Qt::BlockingQueuedConnection);
    }

    void covered_window()
    {
        QWidget below;
        below.setGeometry(100, 100, 200, 150);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        QVERIFY(GUIUtil::widgetOwnsPoint(QPoint(10, 10), &below));
        QVERIFY(!GUIUtil::isWindowCovered(&below));
        // A window over one corner is enough.
        QWidget above;
        // The lower window spans x 100 to 299 and y 100 to 249, this one starts at (250, 200), so
        // they share the 50x50 corner at the bottom right.
        above.setGeometry(250, 200, 100, 100);
        above.show();
        QVERIFY(QTest::qWaitForWindowExposed(&above));
        QVERIFY(GUIUtil::isWindowCovered(&below));
        QVERIFY(!GUIUtil::isWindowCovered(&above));
    }

    void clickable_widgets_report_press_position()
    {
        GUIUtil::ClickableLabel label;
        label.resize(50, 20);
        QSignalSpy label_clicks(&label, &GUIUtil::ClickableLabel::clicked);
        // Only a press is sent, with no release, so the signal has to come from the press itself
        // and carry the widget's local position.
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(7, 9));
        QCOMPARE(label_clicks.count(), 1);
        QCOMPARE(label_clicks.at(0).at(0).toPoint(), QPoint(7, 9));
        GUIUtil::ClickableProgressBar bar;
        bar.resize(80, 20);
        QSignalSpy bar_clicks(&bar, &GUIUtil::ClickableProgressBar::clicked);
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(3, 4));
        QCOMPARE(bar_clicks.at(0).at(0).toPoint(), QPoint(3, 4));
    }
};

// The class has Q_OBJECT inside a .cpp, so its moc output must be included after the class is
// complete, as below.
ZORVANE_QT_TEST(WidgetHelperTests);
#include "widget_helper_test.moc"
