/*
 * Holds the protocol's command list and maps received command text onto it by linear search, so
 * that peers inventing names cannot create more than 46 distinct keys.
 */
#include "net/net_commands.h"

#include "net/net_message.h"

#include <algorithm>

const std::vector<std::string>& GetAllNetMessageTypes()
{
    using namespace NetCommand;
    static const std::vector<std::string> commands = {
        VERSION, VERACK, ADDR, INV, GETDATA, MERKLEBLOCK, GETBLOCKS, GETHEADERS, TX, HEADERS, BLOCK, GETADDR,
        MEMPOOL, PING, PONG, ALERT, NOTFOUND, FILTERLOAD, FILTERADD, FILTERCLEAR, REJECT, SENDHEADERS, SX, TXLVOTE,
        SPORK, GETSPORKS, LHNOTICE, MNW, MNGET, MNB, MNP, NXA, NXI, NXF, NXS, NXC, NXSU, NXTX, NXQ, NXEG, SSC,
        GOVSYNC, GOVOBJ, GOVOBJVOTE, MNV,
    };
    return commands;
}

const char* CommandKey(const std::string& command)
{
    const std::vector<std::string>& commands = GetAllNetMessageTypes();
    const auto it = std::find(commands.begin(), commands.end(), command);
    // The pointer leads into the static list, not into the argument, so it outlives command;
    // "mnwb", which is not listed, gives OTHER_COMMAND_KEY.
    return it == commands.end() ? OTHER_COMMAND_KEY : it->c_str();
}
