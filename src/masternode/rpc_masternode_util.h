// What the masternode commands share: the wallet they need, the "masternode.conf" entries they
// start or sign, and the status object of one start or creation.
#ifndef ZORVANE_MASTERNODE_RPC_MASTERNODE_UTIL_H
#define ZORVANE_MASTERNODE_RPC_MASTERNODE_UTIL_H

#include "masternode/masternode_config.h"
#include "primitives/transaction.h"

#include <univalue.h>

#include <string>

// Throws -32601 "Method not found (disabled)" without a wallet, -13 when it is locked (or
// unlocked for mixing only). Holds cs_wallet for the check alone.
void EnsureUnlockedWalletForMasternodes();

// The first configured entry with exactly that alias; null when there is none.
const CMasternodeConfEntry* FindConfEntry(const std::string& strAlias);
// The entry's collateral: the hash read leniently, the index as atoi reads it.
COutPoint ConfEntryOutpoint(const CMasternodeConfEntry& entry);

// "alias", "result" ("successful" or strFailedResult), and "errorMessage" on failure.
UniValue StartStatusObject(const std::string& strAlias, bool fSuccess, const std::string& strError,
                           const std::string& strFailedResult = "failed");

// The text "masternode.conf"'s commands answer for an unknown alias.
inline const char* const UNKNOWN_ALIAS_ERROR = "Could not find alias in config. Verify with list-conf.";

#endif // ZORVANE_MASTERNODE_RPC_MASTERNODE_UTIL_H
