// The upgrade-notice commands of category "network": "getlighthouse" reports the held notice and
// what it means for this node, "submitlighthouse" hands the node a signed notice, which it checks,
// keeps, saves and passes on as if a peer had sent it. Both follow the handler contract of
// rpc/server.h, run in safe mode and take no cs_main; the Lighthouse state has its own lock.
#ifndef ZORVANE_RPC_LIGHTHOUSE_COMMANDS_H
#define ZORVANE_RPC_LIGHTHOUSE_COMMANDS_H

#include <univalue.h>

UniValue getlighthouse(const UniValue& params, bool fHelp);
// submitlighthouse "hexnotice": -8 for text that is not hex, -22 "Notice decode failed: <why>" for
// bytes that are not exactly one notice; otherwise {"accepted": bool} with "reason" when refused.
// An accepted notice is relayed when the connection manager exists.
UniValue submitlighthouse(const UniValue& params, bool fHelp);

// Binds the two rows above. Start-up, before StartRPC; throws as BindRPCHandler does.
void RegisterLighthouseRPCCommands();

#endif // ZORVANE_RPC_LIGHTHOUSE_COMMANDS_H
