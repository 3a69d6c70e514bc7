/*
 * Fills the masternode layer's global stores from their cache files at start-up and writes them
 * back at shutdown, each through a short-lived cache object built around the store. Loading keeps
 * a fixed order and stops at the first file that fails, while dumping goes through all four files
 * regardless. The node reaches these methods through the hook slot, into which the install
 * function puts the object.
 */
#include "node/masternode_layer_startup.h"

#include "governance/governance_cache_file.h"
#include "masternode/masternode_cache_files.h"
#include "masternode/masternode_config.h"
#include "masternode/masternode_man.h"
#include "net/netfulfilledman.h"
#include "node/block_import_thread.h"
#include "node/init_reporting.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <cstdint>
#include <memory>

namespace {

// One start-up load: the progress text, then Load; a file that stops start-up is named with its
// full path.
bool LoadCacheFile(const CFlatFileCache& file, CCacheContent& content, const char* strProgress, const char* strFailure)
{
    uiInterface.InitMessage(TranslateText(strProgress));
    if (file.Load(content)) return true;
    return InitError(TranslateText(strFailure) + "\n" + file.GetPath().string());
}

} // namespace

// Must run before ConfiguredCollaterals, which hands out the entries stored here.
bool CMasternodeLayerStartup::ReadMasternodeConfig(std::string& strError)
{
    return masternodeConfFile.Read(strError);
}

std::vector<CMasternodeCollateral> CMasternodeLayerStartup::ConfiguredCollaterals() const
{
    std::vector<CMasternodeCollateral> collaterals;
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        // The index is passed on as unchecked text; LockCollaterals parses it and skips what is no
        // number.
        collaterals.push_back(CMasternodeCollateral{entry.txHash, entry.outputIndex});
    }
    return collaterals;
}

bool CMasternodeLayerStartup::LoadCacheFiles()
{
    CMasternodeListCache list(masternodeRegistry);
    if (!LoadCacheFile(MasternodeListCacheFile(), list, "Loading masternode cache...",
                       "Failed to load masternode cache from")) {
        return false;
    }
    // The payment and governance stores load only for a list that is not empty.
    if (static_cast<int32_t>(masternodeRegistry.EntryCount()) == 0) {
        // An empty list is no failure: payments and governance stay unread, and the fulfilled
        // requests below are still loaded.
        uiInterface.InitMessage(TranslateText("Masternode cache is empty, skipping payments and governance cache..."));
    } else {
        // This object ends with the block, so the callback queued below captures nothing and works
        // on the global store instead.
        CMasternodePaymentsStartupCache payments(masternodePayments);
        if (!LoadCacheFile(MasternodePaymentsCacheFile(), payments, "Loading masternode payment cache...",
                           "Failed to load masternode payments cache from")) {
            return false;
        }
        // Judged against the tip the import leaves, not the genesis block a re-index starts from.
        RunAfterBlockImport([] { masternodePayments.DropLoadedVotesIntakeRefuses(); });
        CGovernanceCache governanceContent(governance);
        if (!LoadCacheFile(GovernanceCacheFile(), governanceContent, "Loading governance cache...",
                           "Failed to load governance cache from")) {
            return false;
        }
        // Reached only after a successful load, since a failed one has already returned.
        governance.PrepareIndexesOnLoad();
    }
    CFulfilledRequestCache fulfilled(fulfilledRequestMan);
    return LoadCacheFile(FulfilledRequestCacheFile(), fulfilled, "Loading fulfilled requests cache...",
                         "Failed to load fulfilled requests cache from");
}

void CMasternodeLayerStartup::DumpCacheFiles()
{
    // Results are dropped so that one failing file does not keep the next from being written.
    // Unlike loading, dumping does not depend on the list having entries.
    MasternodeListCacheFile().Dump(CMasternodeListCache(masternodeRegistry));
    MasternodePaymentsCacheFile().Dump(CMasternodePaymentsCache(masternodePayments));
    GovernanceCacheFile().Dump(CGovernanceCache(governance));
    FulfilledRequestCacheFile().Dump(CFulfilledRequestCache(fulfilledRequestMan));
}

void InstallMasternodeLayerStartup()
{
    SetMasternodeStartupHooks(std::make_shared<CMasternodeLayerStartup>());
}
