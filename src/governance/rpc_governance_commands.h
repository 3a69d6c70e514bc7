// The governance rows of the RPC command table. Each binding runs once per process; call before
// the RPC server starts (the governance layer's install call does).
#ifndef ZORVANE_GOVERNANCE_RPC_GOVERNANCE_COMMANDS_H
#define ZORVANE_GOVERNANCE_RPC_GOVERNANCE_COMMANDS_H

// "getgovernanceinfo", "getsuperblockbudget" and "voteraw".
void BindGovernanceInfoRPCCommands();
// "gobject" and its subcommands.
void BindGObjectRPCCommand();

#endif // ZORVANE_GOVERNANCE_RPC_GOVERNANCE_COMMANDS_H
