#include "qt/rpc_executor.h"

#include "qt/console_parser.h"
#include "qt/console_secrets.h"
#include "rpc/server.h"
#include "tools/rpc_conversion.h"

#include <univalue.h>

#include <exception>
#include <vector>

QString FormatConsoleResult(const UniValue& result)
{
    if (result.isNull()) return QString();
    if (result.isStr()) return QString::fromStdString(result.get_str());
    return QString::fromStdString(result.write(2));
}

QString FormatConsoleError(const UniValue& error)
{
    const UniValue& code = find_value(error, "code");
    const UniValue& message = find_value(error, "message");
    // A number with a fraction is no error code; the object is then shown whole.
    if (code.isNum() && message.isStr() && code.getValStr().find_first_of(".eE") == std::string::npos) {
        return QString::fromStdString(message.get_str()) + QStringLiteral(" (code ") +
               QString::fromStdString(code.getValStr()) + QLatin1Char(')');
    }
    return QString::fromStdString(error.write());
}

namespace {

std::pair<int, QString> ExecuteConsoleWords(const std::vector<std::string>& args)
{
    try {
        const std::string method = args.front();
        const std::vector<std::string> params(args.begin() + 1, args.end());
        const UniValue result = tableRPC.execute(method, ConvertRpcParameters(method, params));
        return std::make_pair(int(CMD_REPLY), FormatConsoleResult(result));
    } catch (const UniValue& error) {
        return std::make_pair(int(CMD_ERROR), FormatConsoleError(error));
    } catch (const std::exception& e) {
        return std::make_pair(int(CMD_ERROR), QStringLiteral("Error: ") + QString::fromStdString(e.what()));
    } catch (...) {
        // The command thread must outlive any handler; what it threw is not readable here.
        return std::make_pair(int(CMD_ERROR), QStringLiteral("Error: unknown exception"));
    }
}

} // namespace

std::optional<std::pair<int, QString>> ExecuteConsoleLine(const std::string& line)
{
    std::vector<std::string> args;
    if (!parseConsoleCommandLine(args, line)) {
        return std::make_pair(int(CMD_ERROR), QStringLiteral("Parse error: unbalanced ' or \""));
    }
    if (args.empty()) return std::nullopt;
    std::pair<int, QString> answer = ExecuteConsoleWords(args);
    // An error may quote what it could not take, as the parameter conversion does; the console
    // shows a secret argument masked there as in its echo.
    if (answer.first == CMD_ERROR) answer.second = MaskConsoleSecretsInReply(args, answer.second);
    return answer;
}

void RPCExecutor::request(const QString& command)
{
    const auto answer = ExecuteConsoleLine(command.toStdString());
    if (answer) Q_EMIT reply(answer->first, answer->second);
}
