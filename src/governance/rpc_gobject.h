// The subcommands of "gobject" and what they share. Each takes the whole parameter array (the
// subcommand at index 0) after the dispatcher chose it, checks its own parameter count and throws
// JSON-RPC errors (rpc/protocol.h) or plain failures (reported as -1). Parameters are read as JSON
// strings; another kind fails with the JSON library's error. Lock order: cs_main, governance.cs.
#ifndef ZORVANE_GOVERNANCE_RPC_GOBJECT_H
#define ZORVANE_GOVERNANCE_RPC_GOBJECT_H

#include "serialize/uint256.h"

#include <univalue.h>

#include <cstddef>
#include <string>

// Objects in, out of the wallet and to the network (rpc_gobject_submit.cpp).
UniValue GObjectCheck(const UniValue& params);
UniValue GObjectPrepare(const UniValue& params);
UniValue GObjectSubmit(const UniValue& params);
UniValue GObjectDeserialize(const UniValue& params);

// Views of the store (rpc_gobject_query.cpp).
UniValue GObjectCount(const UniValue& params);
UniValue GObjectGet(const UniValue& params);
UniValue GObjectGetVotes(const UniValue& params);
UniValue GObjectGetCurrentVotes(const UniValue& params);
// fDiff: only objects created since the last list or diff.
UniValue GObjectList(const UniValue& params, bool fDiff);

// Votes signed here (rpc_gobject_vote.cpp).
UniValue GObjectVoteConf(const UniValue& params);
UniValue GObjectVoteMany(const UniValue& params);
UniValue GObjectVoteAlias(const UniValue& params);

// params[index] as text; the JSON library's error for another kind.
const std::string& StringParam(const UniValue& params, size_t index);
// The hash of params[index], read as text first (the JSON library's error for another kind), then
// as ParseHashV reads it under strName (-8 for a text that is no hash).
uint256 HashParam(const UniValue& params, size_t index, const std::string& strName);
// Throws -8 "Correct usage is '<usage>'" unless nMin <= params.size() <= nMax.
void CheckUsage(const UniValue& params, size_t nMin, size_t nMax, const std::string& strUsage);

#endif // ZORVANE_GOVERNANCE_RPC_GOBJECT_H
