/*
 * Runs the masternode step of start-up: it checks that the options fit together, prepares the
 * local key and the collateral locks, and then drives the installed hooks. Configured collaterals
 * travel as text from the hooks to the wallet layer, which answers for each output whether it was
 * locked. A refused option or a failed cache load ends the step at once, so the mixing threads
 * start only when everything before them has succeeded.
 */
#include "node/masternode_setup.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "masternode/active_masternode.h"
#include "masternode/local_masternode_identity.h"
#include "net/connman.h"
#include "node/init_context.h"
#include "node/init_reporting.h"
#include "node/masternode_startup_hooks.h"
#include "node/node_globals.h"
#include "node/wallet_hooks.h"
#include "primitives/transaction.h"
#include "textforms/base58_address.h"
#include "textforms/message_signer.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/parse_numbers.h"
#include "util/process_settings.h"
#include "util/sync.h"
#include "util/translation.h"

#include <cstdint>
#include <vector>

namespace {

constexpr bool DEFAULT_MNCONFLOCK = true;

// Holds cs_main for this one read only, so the caller shows its error or goes on without the lock.
bool HasTransactionIndex()
{
    LOCK(cs_main);
    return fTxIndex;
}

// The key stays in memory only: it is a secret, never logged.
bool SetUpLocalMasternode(CMasternodeStartupHooks& masternodes)
{
    LogPrintf("MASTERNODE:\n");
    const std::string strKey = GetArgString("-masternodeprivkey", "");
    if (strKey.empty()) {
        return InitError(TranslateText("You must specify a masternodeprivkey in the configuration. Please see "
                                       "documentation for help."));
    }
    CKey key;
    CPubKey pubKey;
    if (!CMessageSigner::GetKeysFromSecret(strKey, key, pubKey)) {
        return InitError(TranslateText("Invalid masternodeprivkey. Please see documenation."));
    }
    // The same pair goes to three holders: the hooks and localMasternode get both keys,
    // SetLocalMasternodeKey only the public one. Change them together, or the parts of the node
    // disagree on its identity.
    masternodes.SetLocalMasternodeKeys(key, pubKey);
    SetLocalMasternodeKey(pubKey);
    localMasternode.SetKeys(key, pubKey);
    LogPrintf("  pubKeyMasternode: %s\n", CFerroxAddress(pubKey.GetID()).ToString());
    return true;
}

// An entry whose output index is no number names no output: it is not spendable.
void LockCollaterals(const std::vector<CMasternodeCollateral>& entries)
{
    if (entries.empty()) return;
    std::vector<COutPoint> outpoints;
    // Maps each parsed outpoint back to its entry, because skipped entries shift the positions.
    // Index texts "0", "x", "2" give two outpoints and entryOf {0, 2}, so the second answer lands
    // in locked[2] and locked[1] stays false.
    std::vector<size_t> entryOf;
    for (size_t i = 0; i < entries.size(); i++) {
        int32_t n = 0;
        // Negative numbers are refused before the cast, which would turn -1 into output
        // 4294967295.
        if (!ParseInt32(entries[i].strOutputIndex, &n) || n < 0) continue;
        outpoints.emplace_back(uint256S(entries[i].strTxHash), static_cast<uint32_t>(n));
        entryOf.push_back(i);
    }
    const std::vector<bool> lockedOutpoints = WalletLayer()->LockCoins(outpoints);
    std::vector<bool> locked(entries.size(), false);
    // Bounded by both sizes: an outpoint the wallet layer gives no answer for counts as not
    // locked.
    for (size_t j = 0; j < entryOf.size() && j < lockedOutpoints.size(); j++) locked[entryOf[j]] = lockedOutpoints[j];

    LogPrintf("Locking Masternodes:\n");
    for (size_t i = 0; i < entries.size(); i++) {
        const char* const format =
            locked[i] ? "  %s %s - locked successfully\n" : "  %s %s - IS NOT SPENDABLE, was not locked\n";
        LogPrintf(format, entries[i].strTxHash, entries[i].strOutputIndex);
    }
}

} // namespace

bool AppInitMasternodeLayer(AppInitContext& context)
{
    fMasternodeMode = GetArgBool("-masternode", false);
    // Asked of every node that gets here, with or without -masternode.
    if (!HasTransactionIndex()) {
        return InitError("Enabling Masternode support requires turning on transaction indexing.Please add txindex=1 "
                         "to your configuration and start with -reindex");
    }
    // Held for the whole step, so each call below reaches the same implementation.
    const std::shared_ptr<CMasternodeStartupHooks> masternodes = MasternodeLayer();
    if (fMasternodeMode && !SetUpLocalMasternode(*masternodes)) return false;
    LogPrintf("Using masternode config file %s\n", GetMasternodeConfigFilePath().string());

    if (GetArgBool("-mnconflock", DEFAULT_MNCONFLOCK) && !context.fDisableWallet) {
        LockCollaterals(masternodes->ConfiguredCollaterals());
    }

    fLiteMode = GetArgBool("-litemode", false);
    if (fMasternodeMode && fLiteMode) return InitError("You can not start a masternode in litemode");
    LogPrintf("fLiteMode %d\n", fLiteMode ? 1 : 0);

    masternodes->InitDenominations();
    if (!masternodes->LoadCacheFiles()) return false;
    // Set only after a complete load: the shutdown dumps the files on this flag, and a failed load
    // must not lead to overwriting them.
    fCacheFilesLoaded = true;
    masternodes->SendInitialTip();
    // The threads come last, when the denominations and the stores are already set up.
    masternodes->StartMixingThreads(context.threadGroup, g_connman.get());
    return true;
}
