/*
 * Implements two control commands as thin handlers: one returns text from the shared command
 * table, the other only requests a shutdown and returns, so its reply does not wait for the
 * shutdown to run.
 */
#include "rpc/server_commands.h"

#include "rpc/server.h"
#include "util/shutdown.h"

#include <stdexcept>
#include <string>

UniValue help(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1) {
        throw std::runtime_error(
            "help ( \"command\" )\n"
            "\nList all commands, or get help for a specified command.\n"
            "\nArguments:\n"
            "1. \"command\"     (string, optional) The command to get help on\n"
            "\nResult:\n"
            "\"text\"     (string) The help text\n");
    }
    // Stays empty when no parameter is given, which CRPCTable::help takes as the request for the
    // full listing.
    std::string strCommand;
    if (params.size() > 0) strCommand = params[0].get_str();
    return tableRPC.help(strCommand);
}

UniValue stop(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1) {
        throw std::runtime_error(
            "stop\n"
            "\nStop Zorvane Core server.");
    }
    // Only the request: the main thread sees it and runs the ordered shutdown.
    StartShutdown();
    return "Zorvane Core server stopping";
}
