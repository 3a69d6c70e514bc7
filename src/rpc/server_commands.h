// The RPC server's own commands, "help" and "stop" (category "control", allowed in safe mode).
// Both follow the handler contract of rpc/server.h.
#ifndef ZORVANE_RPC_SERVER_COMMANDS_H
#define ZORVANE_RPC_SERVER_COMMANDS_H

#include <univalue.h>

// help ( "command" ): tableRPC's help text of the command, or the listing of all. A parameter
// that is not a string throws the JSON library's "JSON value is not a string as expected".
UniValue help(const UniValue& params, bool fHelp);
// stop: requests the shutdown (StartShutdown) and returns "Zorvane Core server stopping"; the
// main thread then runs it. A single parameter is accepted and ignored.
UniValue stop(const UniValue& params, bool fHelp);

#endif // ZORVANE_RPC_SERVER_COMMANDS_H
