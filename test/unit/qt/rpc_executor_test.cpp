// The console's executor on the node's real command table in the test process, over the
// regtest fixture's chain (held as the active chain) and a connection manager without peers.
#include "qt_test_registry.h"

#include "console_rows.h"
#include "node_ground.h"

#include "qt/client_model.h"
#include "qt/console_secrets.h"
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

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int FIXTURE_HEIGHT = 150;

std::pair<int, QString> Run(const std::string& line)
{
    const auto answer = ExecuteConsoleLine(line);
    if (!answer) return {-1, QString()};
    return *answer;
}

// Whether the text holds any four bytes in a row of the secret.
bool HoldsAPartOf(const QString& text, const QString& secret)
{
    for (int at = 0; at + 4 <= secret.size(); ++at) {
        if (text.contains(secret.mid(at, 4))) return true;
    }
    return false;
}

// While it lives, every call of the named command is refused before its handler by what throws
// (as a handler that quotes its parameters would refuse it); other commands run as they are.
class RefuseBeforeHandler
{
public:
    RefuseBeforeHandler(const std::string& command, std::function<void()> throws)
        : connection(RPCServer::OnPreCommand([command, throws](const CRPCCommand& cmd) {
              if (cmd.name == command) throws();
          }))
    {
    }
    ~RefuseBeforeHandler() { connection.disconnect(); }

private:
    boost::signals2::connection connection;
};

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

    // The conversion quotes a parameter it cannot read; a secret one is shown masked as in the
    // echo, and the rest of the reply as it is.
    void conversionErrorsShowSecretArgumentsMasked_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("reply");
        const QString masked = QStringLiteral("Error: Error parsing JSON:") + CONSOLE_SECRET_MASK;
        // The console's splitter drops the inner quotes: the key array is no JSON any more.
        QTest::newRow("key array, quotes dropped")
            << "signrawtransaction 0100 [] [\"cSecretKeyABCdef\"]" << "cSecretKeyABCdef" << masked;
        QTest::newRow("key array, bracket left open")
            << "signrawtransaction 0100 [] '[\"cSecretKeyABCdef\", \"cOtherKey123456\"'" << "cSecretKeyABCdef" << masked;
        QTest::newRow("a bare key") << "signrawtransaction 0100 null cSecretKeyABCdef"
                                    << "cSecretKeyABCdef" << masked;
        QTest::newRow("key array, two keys one bad")
            << "signrawtransaction 0100 [] '[\"cOtherKey123456\", cSecretKeyABCdef]'" << "cSecretKeyABCdef" << masked;
        // A failing parameter that is no secret stays readable; the secret beside it is not shown.
        QTest::newRow("walletpassphrase, bad timeout")
            << "walletpassphrase hunter2secret soon" << "hunter2secret" << "Error: Error parsing JSON:soon";
        QTest::newRow("prevtxs is no secret")
            << "signrawtransaction 0100 [bad cSecretKeyABCdef" << "cSecretKeyABCdef" << "Error: Error parsing JSON:[bad";
    }
    void conversionErrorsShowSecretArgumentsMasked()
    {
        QFETCH(QString, line);
        QFETCH(QString, secret);
        QFETCH(QString, reply);
        const auto answer = Run(line.toStdString());
        QCOMPARE(answer, std::make_pair(int(CMD_ERROR), reply));
        QVERIFY2(!HoldsAPartOf(answer.second, secret), qPrintable(answer.second));
    }

    // A command's own error that quotes a secret argument, in any of the forms the console shows
    // errors in, holds no part of it either.
    void commandErrorsShowSecretArgumentsMasked_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("form"); // 0 a text, 1 an error object, 2 an object without a code
        QTest::addColumn<QString>("reply");
        const QString mask = CONSOLE_SECRET_MASK;
        QTest::newRow("passphrase in a text") << "walletpassphrase 'correct horse' 60" << "walletpassphrase"
                                              << "correct horse" << 0 << "Error: refused " + mask;
        QTest::newRow("new passphrase in an error object")
            << "walletpassphrasechange oldOne newSecret" << "walletpassphrasechange" << "newSecret" << 1
            << "refused " + mask + " (code -14)";
        QTest::newRow("escaped in an object without a code")
            << "encryptwallet 'say \"hello\" \\there'" << "encryptwallet" << "say \"hello\" \\there" << 2
            << "{\"message\":\"refused " + mask + "\"}";
        QTest::newRow("one key of the array")
            << "signrawtransaction 0100 [] '[\"cOtherKey123456\",\"cSecretKeyABCdef\"]'" << "signrawtransaction"
            << "cSecretKeyABCdef" << 1 << "refused " + mask + " (code -14)";
        QTest::newRow("imported key") << "importprivkey cSecretKeyABCdef label" << "importprivkey"
                                      << "cSecretKeyABCdef" << 0 << "Error: refused " + mask;
        QTest::newRow("keepass passphrase") << "keepass setpassphrase kpSecret99" << "keepass"
                                            << "kpSecret99" << 1 << "refused " + mask + " (code -14)";
    }
    void commandErrorsShowSecretArgumentsMasked()
    {
        QFETCH(QString, line);
        QFETCH(QString, command);
        QFETCH(QString, secret);
        QFETCH(int, form);
        QFETCH(QString, reply);
        const std::string quoted = "refused " + secret.toStdString();
        RefuseBeforeHandler refuse(command.toStdString(), [form, quoted] {
            if (form == 0) throw std::runtime_error(quoted);
            if (form == 1) throw JSONRPCError(RPC_WALLET_PASSPHRASE_INCORRECT, quoted);
            UniValue noCode(UniValue::VOBJ);
            noCode.pushKV("message", quoted);
            throw noCode;
        });
        const auto answer = Run(line.toStdString());
        QCOMPARE(answer, std::make_pair(int(CMD_ERROR), reply));
        QVERIFY2(!HoldsAPartOf(answer.second, secret), qPrintable(answer.second));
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
