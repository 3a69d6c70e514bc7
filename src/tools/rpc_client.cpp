/*
 * Sends one command to a running node over RPC and turns the reply into printed text and an exit
 * status. AppInitRPC must run first, since the request relies on the options, configuration file,
 * network and port it sets up. CommandLineRPC then converts the parameters, sends the request and
 * has InterpretRpcReply sort the answer into a result or an error, repeating the exchange when
 * "-rpcwait" is given and the node is not ready. RpcClientMain prepares the process and joins the
 * steps.
 */
#include "tools/rpc_client.h"

#include "rpc/protocol.h"
#include "tools/rpc_conversion.h"
#include "tools/rpc_http_exchange.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/client_version.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/log.h"
#include "util/port_option.h"
#include "util/process.h"
#include "util/time.h"
#include "util/translation.h"

#include <boost/filesystem/operations.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {

const char* const DEFAULT_RPCCONNECT = "127.0.0.1";

bool IsSwitchChar(char c) { return c == '-' || c == '/'; }

std::string UsageText()
{
    std::string strUsage = TranslateText("Zorvane Core RPC client version") + " " + FormatBuildVersion() + "\n";
    // With "-version" the text stops after the version line.
    if (!IsArgSet("-version")) {
        strUsage += "\n" + TranslateText("Usage:") + "\n" + "  zorvane-cli [options] <command> [params]  " +
                    TranslateText("Send command to Zorvane Core") + "\n" +
                    "  zorvane-cli [options] help                " + TranslateText("List commands") + "\n" +
                    "  zorvane-cli [options] help <command>      " + TranslateText("Get help for a command") + "\n";
        strUsage += "\n" + CliHelpText();
    }
    return strUsage;
}

} // namespace

std::string CliHelpText()
{
    std::string strUsage = FormatHelpGroup(TranslateText("Options:"));
    strUsage += FormatHelpOption("-?", TranslateText("This help message"));
    strUsage += FormatHelpOption("-conf=<file>",
                                 FormatToString(TranslateText("Specify configuration file (default: %s)"), "zorvane.conf"));
    strUsage += FormatHelpOption("-datadir=<dir>", TranslateText("Specify data directory"));
    AppendParamsHelpMessages(strUsage, true);
    strUsage += FormatHelpOption(
        "-rpcconnect=<ip>",
        FormatToString(TranslateText("Send commands to node running on <ip> (default: %s)"), DEFAULT_RPCCONNECT));
    // Both networks are named explicitly because the help is printed before AppInitRPC selects
    // one.
    strUsage += FormatHelpOption("-rpcport=<port>",
                                 FormatToString(TranslateText("Connect to JSON-RPC on <port> (default: %u or testnet: %u)"),
                                                BaseParams(CBaseChainParams::MAIN).RPCPort(),
                                                BaseParams(CBaseChainParams::TESTNET).RPCPort()));
    strUsage += FormatHelpOption("-rpcwait", TranslateText("Wait for RPC server to start"));
    strUsage += FormatHelpOption("-rpcuser=<user>", TranslateText("Username for JSON-RPC connections"));
    strUsage += FormatHelpOption("-rpcpassword=<pw>", TranslateText("Password for JSON-RPC connections"));
    strUsage += FormatHelpOption("-rpcclienttimeout=<n>",
                                 FormatToString(TranslateText("Timeout during HTTP requests (default: %d)"),
                                                DEFAULT_HTTP_CLIENT_TIMEOUT));
    return strUsage;
}

int AppInitRPC(int argc, const char* const argv[], std::ostream& out, std::ostream& err)
{
    ParseCommandLine(argc, argv);
    // Help and version are answered before the data directory or configuration file is touched, so
    // they work without either.
    if (argc < 2 || IsArgSet("-?") || IsArgSet("-h") || IsArgSet("-help") || IsArgSet("-version")) {
        out << UsageText();
        if (argc < 2) {
            err << "Error: too few parameters\n";
            return 1;
        }
        return 0;
    }

    // The client only looks for the node's files: a folder or file it does not find stays missing.
    SetDataFilesCreation(false);
    // Remembered before the configuration file is read, since that file may set "-datadir" too. It
    // tells the two cases apart, each with its own check and message.
    const bool fDatadirGiven = IsArgSet("-datadir");
    if (fDatadirGiven && !boost::filesystem::is_directory(GetDataDirectory(false))) {
        err << FormatToString("Error: Specified data directory \"%s\" does not exist.\n", GetArgString("-datadir", ""));
        return 1;
    }
    try {
        ReadConfigFileArgs();
    } catch (const std::exception& e) {
        err << FormatToString("Error reading configuration file: %s\n", e.what());
        return 1;
    }
    // Only a directory that came from the configuration file is checked here; one from the command
    // line has passed the check above.
    if (!fDatadirGiven && IsArgSet("-datadir") && !boost::filesystem::is_directory(GetDataDirectory(false))) {
        err << FormatToString("Error: Specified data directory \"%s\" from config file does not exist.\n",
                              GetArgString("-datadir", ""));
        return 1;
    }
    // The network decides the default port and where the cookie file lies.
    try {
        // Runs after the configuration file has been read, so that options set there can count,
        // and before the port check, which needs the default port of the selected network.
        SelectBaseParams(ChainNameFromCommandLine());
    } catch (const std::exception& e) {
        err << FormatToString("Error: %s\n", e.what());
        return 1;
    }
    if (GetArgBool("-rpcssl", false)) {
        err << "Error: SSL mode for RPC (-rpcssl) is no longer supported.\n";
        return 1;
    }
    std::string portError;
    if (!ReadPortOption("-rpcport", BaseParams().RPCPort(), &portError)) {
        err << "Error: " << portError << "\n";
        return 1;
    }
    // Tells RpcClientMain to go on with the command; 0 and 1 would end the program.
    return -1;
}

int RpcErrorExitStatus(int64_t code)
{
    // The negation is done in unsigned arithmetic because the smallest int64_t has no positive
    // counterpart and negating it directly would overflow.
    const uint64_t magnitude = code < 0 ? 0 - static_cast<uint64_t>(code) : static_cast<uint64_t>(code);
    if (magnitude == 0) return 0;
    // An exit status keeps only eight bits on POSIX systems. Code -32601 has the magnitude 0x7F59
    // and gives 0x59, which is 89; code -28 gives 28.
    const int lowByte = static_cast<int>(magnitude & 0xFF);
    // A nonzero code such as -256 has a low byte of 0, which would look like success, so it
    // becomes 1.
    return lowByte == 0 ? 1 : lowByte;
}

RpcCommandOutcome InterpretRpcReply(const UniValue& reply, bool fWait)
{
    RpcCommandOutcome outcome;
    const UniValue& result = find_value(reply, "result");
    const UniValue& error = find_value(reply, "error");

    if (!error.isNull()) {
        const UniValue& codeVal = find_value(error, "code");
        // get_int throws when the code is absent or not a number; CommandLineRPC then reports that
        // as an ordinary error with status 1.
        const int code = codeVal.get_int();
        // A node still starting up is treated like one that cannot be reached, so the retry loop
        // in CommandLineRPC handles both. Without waiting, the code is reported as a normal error.
        if (fWait && code == RPC_IN_WARMUP) throw CConnectionFailed("server in warmup");
        outcome.status = RpcErrorExitStatus(code);
        outcome.text = "error code: " + codeVal.write() + "\n";
        const UniValue& message = find_value(error, "message");
        if (message.isStr()) outcome.text += "error message:\n" + message.get_str();
    } else if (result.isNull()) {
        // Nothing to print.
    } else if (result.isStr()) {
        // A string is printed as it is, without JSON quotes or escapes; other values are written
        // as JSON with an indent of 2.
        outcome.text = result.get_str();
    } else {
        outcome.text = result.write(2);
    }
    return outcome;
}

int CommandLineRPC(int argc, const char* const argv[], std::ostream& out, std::ostream& err)
{
    RpcCommandOutcome outcome;
    try {
        int first = 1;
        while (first < argc && IsSwitchChar(argv[first][0])) ++first;
        // Caught below like other errors, so a line holding only switches prints the message and
        // returns 1.
        if (first >= argc) throw std::runtime_error("too few parameters");

        const std::string strMethod = argv[first];
        // When the method is the last argument both ends of the range are equal and the list is
        // empty.
        const std::vector<std::string> strParams(argv + first + 1, argv + argc);
        // Converted once, ahead of the loop, so a malformed parameter fails at once and is not
        // retried under "-rpcwait".
        const UniValue params = ConvertRpcParameters(strMethod, strParams);
        const bool fWait = GetArgBool("-rpcwait", false);

        // Only CConnectionFailed leads to another round; a reply ends the loop, and other
        // exceptions leave it. There is no limit on the number of tries.
        while (true) {
            try {
                outcome = InterpretRpcReply(SendRpcRequest(strMethod, params), fWait);
                break;
            } catch (const CConnectionFailed&) {
                // Without "-rpcwait" the first failed connection leaves the loop.
                if (!fWait) throw;
                SleepMilliseconds(RPC_WAIT_RETRY_MILLISECONDS);
            }
        }
    } catch (const std::exception& e) {
        outcome.text = std::string("error: ") + e.what();
        outcome.status = 1;
    } catch (...) {
        PrintExceptionReport(nullptr, "CommandLineRPC()");
        throw;
    }

    // Status 0 goes to out and the rest to err, so a script can capture the result alone. A null
    // result has no text and prints nothing, not even an empty line.
    if (!outcome.text.empty()) (outcome.status == 0 ? out : err) << outcome.text << "\n";
    return outcome.status;
}

int RpcClientMain(int argc, const char* const argv[])
{
    SetupProcessEnvironment();
    // Must succeed before a request is made; it is tested here so that a failure ends the program
    // before the options are read.
    if (!InitSocketLibrary()) {
        std::fprintf(stderr, "Error: Initializing networking failed\n");
        return 1;
    }
    // A server that closes the connection while the request is being written must end in an
    // error message, not in the signal's silent exit.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const int ret = AppInitRPC(argc, argv, std::cout, std::cerr);
        // Help, version and setup errors end here with their own status.
        if (ret != -1) return ret;
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "AppInitRPC()");
        return 1;
    } catch (...) {
        PrintExceptionReport(nullptr, "AppInitRPC()");
        return 1;
    }

    try {
        return CommandLineRPC(argc, argv, std::cout, std::cerr);
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "CommandLineRPC()");
    } catch (...) {
        PrintExceptionReport(nullptr, "CommandLineRPC()");
    }
    // Both handlers above only report the exception, and this gives their common exit status.
    return 1;
}
