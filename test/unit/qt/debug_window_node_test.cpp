// The debug window over a running regtest node in the test process with two loopback peers:
// screenshots of every tab, banning from the peers' menu, and the console's bad input.
#include "qt_test_registry.h"

#include "console_rows.h"
#include "in_process_node.h"
#include "screenshot.h"

#include "qt/client_model.h"
#include "qt/peer_table_model.h"
#include "qt/ban_table_model.h"
#include "qt/platform_style.h"
#include "qt/rpc_console.h"

#include "net/connman.h"
#include "net/lookup.h"
#include "net/netaddress.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTableView>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// The height the node must reach before the tests start. The tests compare with the text "150", so
// the two change together.
constexpr int FIXTURE_HEIGHT = 150;

// Types the line and waits for its answer: the rows after it (echo first).
QList<ConsoleRow> Answer(RPCConsole& console, const QString& line)
{
    // Counted before typing, so that mid(before) below holds the new rows alone.
    const int before = ConsoleRows(ConsoleView(console)).size();
    TypeConsoleLine(console, line);
    QList<ConsoleRow> rows;
    // Up to 300 turns of 20 ms, about 6 seconds. qWait runs the event loop, which lets an answer
    // that is delivered through it reach the view. When time runs out the rows found so far are
    // returned, perhaps just the echo.
    for (int i = 0; i < 300 && rows.size() < 2; ++i) {
        QTest::qWait(20);
        rows = ConsoleRows(ConsoleView(console)).mid(before);
    }
    return rows;
}

CNetAddress CNetAddressFromText(const QString& text)
{
    CNetAddress address;
    LookupAddress(text.toStdString(), address, false);
    return address;
}

} // namespace

class DebugWindowNodeTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once: the node, the model and the window are shared by all tests, which run in the
    // order they are declared. What one test changes stays for the next, so information(), which
    // expects two peers, has to come before the test that bans one.
    void initTestCase()
    {
        QString error;
        QVERIFY2(node.Start(2, error), qPrintable(error));
        QVERIFY(node.WaitForChainHeight(FIXTURE_HEIGHT, 60000));
        style.reset(PlatformStyle::instantiate(QStringLiteral("other")));
        model = std::make_unique<ClientModel>(nullptr);
        window = std::make_unique<RPCConsole>(style.get());
        window->resize(860, 520);
        window->setClientModel(model.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Peers connect on their own time, so the table gets up to 30 seconds to list both.
        QTRY_COMPARE_WITH_TIMEOUT(model->getPeerTableModel()->rowCount(), 2, 30000);
    }
    void cleanupTestCase()
    {
        // The window lets go of the model before either is destroyed, and the node stops last,
        // when nothing looks at it any more. The pointer is null if initTestCase failed before
        // making the window.
        if (window) window->setClientModel(nullptr);
        window.reset();
        model.reset();
        node.Stop();
    }

    void information()
    {
        window->setTabFocus(RPCConsole::TAB_INFO);
        // These two labels may be filled after the model is attached, so they are waited for.
        QTRY_COMPARE(window->findChild<QLabel*>(QStringLiteral("numberOfBlocks"))->text(), QStringLiteral("150"));
        QTRY_COMPARE(window->findChild<QLabel*>(QStringLiteral("numberOfConnections"))->text(),
                     QStringLiteral("2 (In: 0 / Out: 2)"));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("networkName"))->text(), QStringLiteral("regtest"));
        QVERIFY(SaveScreenshot(*window, QStringLiteral("debug-information")));
    }

    void console()
    {
        window->setTabFocus(RPCConsole::TAB_CONSOLE);
        QList<ConsoleRow> rows = Answer(*window, QStringLiteral("getblockcount"));
        QCOMPARE(rows.size(), 2);
        // rows[0] is the echo of the command and rows[1] its answer.
        QCOMPARE(rows[1].text, QStringLiteral("150"));
        rows = Answer(*window, QStringLiteral("help"));
        QCOMPARE(rows[1].styleClass, QStringLiteral("cmd-reply"));
        QVERIFY(rows[1].text.contains(QStringLiteral("== Blockchain ==")));
        QVERIFY(SaveScreenshot(*window, QStringLiteral("debug-console")));
    }

    // Typed as a user types (the completer offers names meanwhile): Up, Up recalls the command
    // before last, Down goes back; an open completion list keeps its own Up and Down.
    void upUpRecallsTheCommandBeforeLast()
    {
        window->setTabFocus(RPCConsole::TAB_CONSOLE);
        QLineEdit* edit = window->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
        edit->setFocus();
        const int before = ConsoleRows(ConsoleView(*window)).size();
        for (const char* line : {"getblockcount", "getbestblockhash"}) {
            // Sent key by key, unlike TypeConsoleLine, because the completer reacts to typing and
            // not to setText.
            QTest::keyClicks(edit, QLatin1String(line));
            QTest::keyClick(edit, Qt::Key_Return);
        }
        // Two commands give an echo and an answer each, four rows in all.
        QTRY_VERIFY(ConsoleRows(ConsoleView(*window)).size() >= before + 4);
        QWidget* popup = edit->completer()->popup();
        // An open list would take the Up key for itself, and the history would not move.
        QVERIFY(!popup->isVisible());
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QStringLiteral("getbestblockhash"));
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QStringLiteral("getblockcount"));
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(edit->text(), QStringLiteral("getbestblockhash"));

        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("getn"));
        QTRY_VERIFY(popup->isVisible());
        // Sent to the list, since an open popup is what receives the keys.
        QTest::keyClick(popup, Qt::Key_Down);
        // The list moved (its entry fills the line), not the history.
        QVERIFY2(edit->text().startsWith(QStringLiteral("getn")), qPrintable(edit->text()));
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        edit->clear();
    }

    // Each bad line: its echo and one error row; the console goes on.
    void badInputGivesOneErrorRowEach_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("unbalanced quotes") << "getblockhash \"0" << "Parse error: unbalanced ' or \"";
        QTest::newRow("unknown command") << "getblockcounts" << "Method not found (code -32601)";
        // An empty error stands for a text that is checked by its beginning and its end only.
        QTest::newRow("wrong parameter count") << "getblockhash" << "";
        QTest::newRow("bad JSON parameter") << "getblockhash [0" << "Error: Error parsing JSON:[0";
        QTest::newRow("1 MB line") << QString(1000000, QLatin1Char('x')) << "Method not found (code -32601)";
    }
    void badInputGivesOneErrorRowEach()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        window->setTabFocus(RPCConsole::TAB_CONSOLE);
        QList<ConsoleRow> rows = Answer(*window, line);
        // Leaves time for a surplus row to appear. The last two rows must then be the echo and the
        // error: with echo, error, error the slice would start at the first error, and the
        // cmd-request check would fail.
        QTest::qWait(50);
        rows = ConsoleRows(ConsoleView(*window)).mid(ConsoleRows(ConsoleView(*window)).size() - 2);
        QCOMPARE(rows[0].styleClass, QStringLiteral("cmd-request"));
        QCOMPARE(rows[1].styleClass, QStringLiteral("cmd-error"));
        if (error.isEmpty()) {
            QVERIFY2(rows[1].text.startsWith(QStringLiteral("getblockhash")) &&
                         rows[1].text.endsWith(QStringLiteral("(code -1)")), qPrintable(rows[1].text.left(200)));
        } else {
            QCOMPARE(rows[1].text, error);
        }
        // A good command after the bad one shows that the console still answers.
        rows = Answer(*window, QStringLiteral("getblockcount"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].text, QStringLiteral("150"));
        window->clear();
    }

    void traffic()
    {
        window->setTabFocus(RPCConsole::TAB_GRAPH);
        // Connecting to the peers moves some bytes, so the count has to leave zero.
        QTRY_VERIFY(window->findChild<QLabel*>(QStringLiteral("lblBytesIn"))->text() != QStringLiteral("0 B"));
        window->findChild<QSlider*>(QStringLiteral("sldGraphRange"))->setValue(0);
        QTest::qWait(2500); // a few samples on the five-minute graph
        QVERIFY(SaveScreenshot(*window, QStringLiteral("debug-traffic")));
    }

    void peersWithOneBannedFromTheMenu()
    {
        window->setTabFocus(RPCConsole::TAB_PEERS);
        auto* peers = window->findChild<QTableView*>(QStringLiteral("peerWidget"));
        PeerTableModel* table = model->getPeerTableModel();
        const QString banned = InProcessNode::PeerAddress(1);
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->index(r, PeerTableModel::Address).data().toString().startsWith(banned + ':')) row = r;
        }
        QVERIFY(row >= 0);
        peers->selectRow(row);
        QAction* banForAnHour = nullptr;
        // The action is found by its text among all menus of the window. The ampersand marks the
        // shortcut letter and is part of that text, so a reworded entry ends at the check below.
        for (QMenu* menu : window->findChildren<QMenu*>()) {
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("Ban for 1 &hour")) banForAnHour = action;
            }
        }
        QVERIFY(banForAnHour);
        banForAnHour->trigger();
        // The ban must be in the list as soon as trigger() returns, whereas the peer's row gets up
        // to 10 seconds to go.
        QVERIFY(g_connman->BanList().IsBanned(CNetAddressFromText(banned)));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 10000);
        QTRY_COMPARE(model->getBanTableModel()->rowCount(), 1);
        QVERIFY(!window->findChild<QTableView*>(QStringLiteral("banlistWidget"))->isHidden());
        // One peer is left, so it is in row 0 whatever the order was.
        peers->selectRow(0);
        QTRY_VERIFY(window->findChild<QLabel*>(QStringLiteral("peerHeading"))->text().startsWith(InProcessNode::PeerAddress(0)));
        QVERIFY(SaveScreenshot(*window, QStringLiteral("debug-peers")));
    }

    void repair()
    {
        window->setTabFocus(RPCConsole::TAB_REPAIR);
        QVERIFY(SaveScreenshot(*window, QStringLiteral("debug-repair")));
    }

private:
    // Members are destroyed in reverse order: the window, the model, the style and then the node.
    // This keeps each one alive longer than what was built on it, even if cleanupTestCase had
    // nothing to do.
    InProcessNode node;
    std::unique_ptr<const PlatformStyle> style;
    std::unique_ptr<ClientModel> model;
    std::unique_ptr<RPCConsole> window;
};

ZORVANE_QT_TEST(DebugWindowNodeTests);
#include "debug_window_node_test.moc"
