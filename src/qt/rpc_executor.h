// RPCExecutor: runs the debug console's command lines on the node's RPC command table, on the
// thread it was moved to (the console's command thread), one at a time in arrival order. The
// handlers take the node's locks themselves; the executor holds no state and no lock.
#ifndef ZORVANE_QT_RPC_EXECUTOR_H
#define ZORVANE_QT_RPC_EXECUTOR_H

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <utility>

class UniValue;

// The kinds of rows the console shows; the executor answers with the last two.
enum ConsoleMessageClass { MC_ERROR = 0, MC_DEBUG = 1, CMD_REQUEST = 2, CMD_REPLY = 3, CMD_ERROR = 4 };

// A result as the console shows it: null as "", a string without quotes, anything else as JSON
// indented by 2.
QString FormatConsoleResult(const UniValue& result);
// A thrown error object: its "message" and " (code <code>)" when it has a string message and an
// integer code, else its compact JSON.
QString FormatConsoleError(const UniValue& error);

// Parses and runs one line. Nothing for a line without words; otherwise the reply row's kind
// (CMD_REPLY or CMD_ERROR) and text. Every failure becomes an error row, never an exception; an
// error row shows the line's secret arguments masked (MaskConsoleSecretsInReply).
std::optional<std::pair<int, QString>> ExecuteConsoleLine(const std::string& line);

class RPCExecutor : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void request(const QString& command);

Q_SIGNALS:
    void reply(int category, const QString& command);
};

#endif // ZORVANE_QT_RPC_EXECUTOR_H
