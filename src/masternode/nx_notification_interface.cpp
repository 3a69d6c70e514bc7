/*
 * Turns block index pointers into plain heights and hashes for the synchronisation tracker, and
 * passes tips and transactions on to the subscribers. State that needs cs_main is copied out under
 * a short lock. For a new tip the tracker comes first, the larger-block flag next, and the
 * subscribers last.
 */
#include "masternode/nx_notification_interface.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/versionbits.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_sync.h"
#include "masternode/tip_subscribers.h"
#include "net/larger_blocks.h"

void CNXNotificationInterface::AcceptedBlockHeader(const CBlockIndex* pindexNew)
{
    syncTracker.AcceptedBlockHeader(pindexNew ? pindexNew->nHeight : -1);
}

void CNXNotificationInterface::NotifyHeaderTip(const CBlockIndex* pindexNew, bool fInitialDownload)
{
    bool fHaveBestHeader;
    {
        LOCK(cs_main);
        fHaveBestHeader = pindexBestHeader != nullptr;
    }
    syncTracker.NotifyHeaderTip(pindexNew ? pindexNew->nHeight : -1, fHaveBestHeader, fInitialDownload);
}

void CNXNotificationInterface::UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork,
                                               bool fInitialDownload)
{
    if (pindexNew == pindexFork) return;
    // Stays null without a best header, which the tracker reads as none known.
    uint256 hashBestHeader;
    bool fLargerBlocks;
    {
        LOCK(cs_main);
        if (pindexBestHeader != nullptr) hashBestHeader = pindexBestHeader->GetBlockHash();
        fLargerBlocks = VersionBitsState(pindexNew, Params().GetConsensus(), Consensus::DEPLOYMENT_MIP0001,
                                         versionbitscache) == THRESHOLD_ACTIVE;
    }
    syncTracker.UpdatedBlockTip(pindexNew->nHeight, pindexNew->GetBlockHash(), hashBestHeader, fInitialDownload,
                                connman);
    // Stored before the return below, so the flag follows the tip during initial download as well.
    fLargerBlocksActive.store(fLargerBlocks);
    if (fInitialDownload) return;
    NotifyTipSubscribers(pindexNew, connman);
}

void CNXNotificationInterface::SyncTransaction(const CTransaction& tx, const CBlock* pblock)
{
    NotifyTransactionSubscribers(tx, pblock);
}

void CNXNotificationInterface::SendInitialTip()
{
    // UpdatedBlockTip takes cs_main again on this thread, so the lock has to be a recursive one.
    LOCK(cs_main);
    // The notice below reaches the managers only outside the initial download (and the block
    // import counts as one): their cached heights must not wait for the next block.
    NotifyActiveTipHeight();
    // The null fork point lets any real tip pass the equality test in UpdatedBlockTip, while an
    // empty chain gives null twice and returns there, before the tip is dereferenced.
    UpdatedBlockTip(chainActive.Tip(), nullptr, IsInitialBlockDownload());
}
