// "setmocktime": the regression-test clock.
#ifndef ZORVANE_RPC_MOCKTIME_COMMAND_H
#define ZORVANE_RPC_MOCKTIME_COMMAND_H

#include <univalue.h>

// setmocktime timestamp: fixes the node's clock (GetTime) at timestamp, 0 returns to the system
// clock. Only on a network that mines on demand (a runtime error elsewhere, before the parameter
// is looked at); a timestamp that is not a number gives -3. Takes cs_main.
UniValue setmocktime(const UniValue& params, bool fHelp);

// Binds the "setmocktime" row of the command table; later calls do nothing. At start-up, before
// the server starts.
void RegisterMockTimeRPCCommand();

#endif // ZORVANE_RPC_MOCKTIME_COMMAND_H
