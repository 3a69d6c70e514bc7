// The console's executor on the node's real command table in the test process, over the
// regtest fixture's chain (held as the active chain) and a connection manager without peers.
#include "qt_test_registry.h"

#include "console_rows.h"
#include "node_ground.h"

#include "qt/client_model.h"
#include "qt/platform_style.h"
#include "qt/rpc_console.h"
#include "qt/rpc_executor.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "rpc/blockchain.h"
#include "rpc/net.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "util/sync.h"

#include <univalue.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

namespace {

constexpr int FIXTURE_HEIGHT = 150;

std::pair<int, QString> Run(const std::string& line)
{
    const auto answer = ExecuteConsoleLine(line);
    if (!answer) return {-1, QString()};
    return *answer;
}

} // namespace

class RPCExecutorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ground = std::make_unique<NodeGround>();
        const auto& headers = ground->Headers(FIXTURE_HEIGHT + 1);
        QCOMPARE(static_cast<int>(headers.size()), FIXTURE_HEIGHT + 1);
        LOCK(cs_main);
        chainActive.SetTip(headers.back().get());
        RegisterBlockchainRPCCommands();
        RegisterNetRPCCommands();
    }
    void cleanupTestCase()
    {
        {
            LOCK(cs_main);
            chainActive.SetTip(nullptr);
        }
        ground.reset();
    }

    // First, while the table still warms up (no start-up ran in this process).
    void duringWarmUpEveryCommandIsRefused()
    {
        QVERIFY(RPCIsInWarmup());
        QCOMPARE(Run("getblockcount"), std::make_pair(int(CMD_ERROR), QStringLiteral("RPC server started (code -28)")));
        SetRPCWarmupFinished();
    }

    void resultsAreShownByType()
    {
        QCOMPARE(Run("getblockcount"), std::make_pair(int(CMD_REPLY), QStringLiteral("150")));
        // A string without its quotes.
        const auto help = Run("help getblockcount");
        QCOMPARE(help.first, int(CMD_REPLY));
        QVERIFY2(help.second.startsWith(QStringLiteral("getblockcount\n")), qPrintable(help.second));
        // Null as an empty row.
        QCOMPARE(Run("ping"), std::make_pair(int(CMD_REPLY), QString()));
        // An object indented by 2.
        const auto totals = Run("getnettotals");
        QCOMPARE(totals.first, int(CMD_REPLY));
        QVERIFY2(totals.second.startsWith(QStringLiteral("{\n  \"totalbytesrecv\": 0,\n  \"totalbytessent\": 0,")),
                 qPrintable(totals.second));
        // Blanks only: nothing runs, nothing answers.
        QVERIFY(!ExecuteConsoleLine(" \t "));
    }

    void parametersAreJsonOrTextByTheConversionTable()
    {
        // getblockhash's height is JSON: the number 0 reaches the handler.
        const auto genesis = Run("getblockhash 0");
        QCOMPARE(genesis.first, int(CMD_REPLY));
        QCOMPARE(genesis.second, QString::fromStdString(chainActive.Genesis()->GetBlockHash().GetHex()));
        QCOMPARE(Run("getblockhash \"1\"").second,
                 QString::fromStdString(chainActive[1]->GetBlockHash().GetHex()));
        // help's parameter is text even when it looks like a number.
        QCOMPARE(Run("help 1"), std::make_pair(int(CMD_REPLY), QStringLiteral("help: unknown command: 1")));
        // Quoted words keep their blanks.
        QCOMPARE(Run("help \"get block count\"").second, QStringLiteral("help: unknown command: get block count"));
    }

    void errorsBecomeOneErrorRowEach()
    {
        QCOMPARE(Run("nosuchcommand"), std::make_pair(int(CMD_ERROR), QStringLiteral("Method not found (code -32601)")));
        QCOMPARE(Run("getblockhash \"x"),
                 std::make_pair(int(CMD_ERROR), QStringLiteral("Parse error: unbalanced ' or \"")));
        QCOMPARE(Run("getblockhash abc"), std::make_pair(int(CMD_ERROR), QStringLiteral("Error: Error parsing JSON:abc")));
        QCOMPARE(Run("getblockhash 9999"), std::make_pair(int(CMD_ERROR), QStringLiteral("Block height out of range (code -8)")));
        // A wrong parameter count answers with the command's help as code -1.
        const auto count = Run("getblockcount 1");
        QCOMPARE(count.first, int(CMD_ERROR));
        QVERIFY2(count.second.startsWith(QStringLiteral("getblockcount\n")) && count.second.endsWith(QStringLiteral(" (code -1)")),
                 qPrintable(count.second));
        // A command whose service this node lacks.
        QCOMPARE(Run("getinfo").second, QStringLiteral("Method not found (disabled) (code -32601)"));
    }

    void errorObjectsWithoutCodeOrMessageShowAsCompactJson()
    {
        QCOMPARE(FormatConsoleError(JSONRPCError(-5, "Invalid address")), QStringLiteral("Invalid address (code -5)"));
        UniValue noCode(UniValue::VOBJ);
        noCode.pushKV("message", "lost");
        QCOMPARE(FormatConsoleError(noCode), QStringLiteral("{\"message\":\"lost\"}"));
        UniValue textCode(UniValue::VOBJ);
        textCode.pushKV("code", "-5");
        textCode.pushKV("message", "m");
        QCOMPARE(FormatConsoleError(textCode), QStringLiteral("{\"code\":\"-5\",\"message\":\"m\"}"));
        UniValue fraction(UniValue::VOBJ);
        fraction.pushKV("code", 1.5);
        fraction.pushKV("message", "m");
        QCOMPARE(FormatConsoleError(fraction), QStringLiteral("{\"code\":1.5,\"message\":\"m\"}"));
        QCOMPARE(FormatConsoleError(UniValue("plain")), QStringLiteral("\"plain\""));
    }

    // The window's command thread: replies in typing order, and the thread ends on detach.
    void theCommandThreadAnswersInOrderAndEndsOnDetach()
    {
        std::unique_ptr<const PlatformStyle> style(PlatformStyle::instantiate(QStringLiteral("other")));
        ClientModel model(nullptr);
        RPCConsole console(style.get());
        TypeConsoleLine(console, QStringLiteral("getblockcount"));
        QVERIFY(!console.isCommandThreadRunning()); // nothing runs it before a model is attached
        console.setClientModel(&model);
        QVERIFY(console.isCommandThreadRunning());
        TypeConsoleLine(console, QStringLiteral("getblockhash 2"));
        TypeConsoleLine(console, QStringLiteral("nosuchcommand"));
        TypeConsoleLine(console, QStringLiteral("getblockcount"));
        QTRY_COMPARE(ConsoleRows(ConsoleView(console)).size(), 8);
        // The echoes in typing order; the answers in the same order, wherever they fall between.
        QStringList requests, answers;
        for (const ConsoleRow& row : ConsoleRows(ConsoleView(console))) {
            (row.styleClass == QLatin1String("cmd-request") ? requests : answers) << row.styleClass + ' ' + row.text;
        }
        QCOMPARE(requests, (QStringList{"cmd-request getblockcount", "cmd-request getblockhash 2",
                                        "cmd-request nosuchcommand", "cmd-request getblockcount"}));
        answers.removeFirst(); // the welcome text
        QCOMPARE(answers, (QStringList{"cmd-reply " + QString::fromStdString(chainActive[2]->GetBlockHash().GetHex()),
                                       "cmd-error Method not found (code -32601)", "cmd-reply 150"}));

        console.setClientModel(nullptr);
        QVERIFY(!console.isCommandThreadRunning());
        TypeConsoleLine(console, QStringLiteral("getblockcount"));
        QTest::qWait(50);
        QCOMPARE(ConsoleRows(ConsoleView(console)).size(), 9); // echoed, not run
    }

private:
    std::unique_ptr<NodeGround> ground;
};

ZORVANE_QT_TEST(RPCExecutorTests);
#include "rpc_executor_test.moc"
