/*
 * Keeps the list of superblock records that belong to trigger objects. A record enters as valid
 * once a CSuperblock can be built from the object's hash, is handed out only while governance
 * still stores the object, and leaves in a cleaning pass. The list is tied to governance by object
 * hash alone; when a record outlives its height, cleaning marks the object as expired with a
 * deletion time and drops just the record here.
 */
#include "governance/governance_triggers.h"

#include "governance/governance_manager.h"
#include "util/adjusted_time.h"
#include "util/log.h"

#include <exception>

CGovernanceTriggerManager governanceTriggers;

// Building the record may throw, so the list changes only after it has succeeded; an exception of
// any type ends as false.
bool CGovernanceTriggerManager::AddNewTrigger(const uint256& nHash)
{
    if (mapTrigger.count(nHash) != 0) return false;
    CSuperblock_sptr psuperblock;
    try {
        psuperblock = std::make_shared<CSuperblock>(nHash);
    } catch (const std::exception& e) {
        LogPrintf("CGovernanceTriggerManager::AddNewTrigger -- Error creating superblock: %s\n", e.what());
        return false;
    } catch (...) {
        LogPrintf("CGovernanceTriggerManager::AddNewTrigger: Unknown Error creating superblock\n");
        return false;
    }
    // Needed before the record is listed, because CleanAndRemove drops records whose status is
    // unknown.
    psuperblock->SetStatus(SUPERBLOCK_VALID);
    mapTrigger.emplace(nHash, psuperblock);
    return true;
}

std::vector<CSuperblock_sptr> CGovernanceTriggerManager::CollectLiveTriggers() const
{
    std::vector<CSuperblock_sptr> vecResults;
    for (const auto& [nHash, psuperblock] : mapTrigger) {
        // A record whose object is gone is skipped here but stays listed until cleaning removes
        // it.
        if (governance.FindObject(nHash)) vecResults.push_back(psuperblock);
    }
    return vecResults;
}

// Works in two passes, so a record marked invalid in the first is removed by the second within the
// same call.
void CGovernanceTriggerManager::CleanAndRemove()
{
    LogPrint("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Start\n");
    for (const auto& [nHash, psuperblock] : mapTrigger) {
        const CGovernanceObject* pObj = governance.FindObject(nHash);
        // A missing object leaves the status alone; a valid record without its object then goes by
        // height.
        if (pObj && pObj->GetObjectType() != GOVERNANCE_OBJECT_TRIGGER) psuperblock->SetStatus(SUPERBLOCK_INVALID);
    }
    LogPrint("gobject", "CGovernanceTriggerManager::CleanAndRemove -- mapTrigger.size() = %d\n", mapTrigger.size());

    for (auto it = mapTrigger.begin(); it != mapTrigger.end();) {
        CSuperblock& superblock = *it->second;
        LogPrint("gobject", "CGovernanceTriggerManager::CleanAndRemove -- superblock status = %d\n", superblock.GetStatus());
        bool fRemove = false;
        switch (superblock.GetStatus()) {
        case SUPERBLOCK_INVALID:
        case SUPERBLOCK_UNKNOWN:
            LogPrint("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Unknown or invalid trigger found\n");
            fRemove = true;
            break;
        case SUPERBLOCK_VALID: {
            const int nTriggerBlock = superblock.GetBlockStart();
            const int nExpirationBlock = nTriggerBlock + TRIGGER_EXPIRATION_BLOCKS;
            LogPrint("gobject", "CGovernanceTriggerManager::CleanAndRemove -- nTriggerBlock = %d, nExpirationBlock = %d\n",
                     nTriggerBlock, nExpirationBlock);
            // With a start at block 1000 the limit is 1576: the record stays at height 1576 and
            // goes at 1577.
            if (governance.nCachedBlockHeight > nExpirationBlock) {
                LogPrint("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Outdated trigger found\n");
                // The object may be gone already; then only the record is removed.
                if (CGovernanceObject* pObj = governance.FindObject(it->first)) {
                    LogPrint("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Expiring outdated object: %s\n",
                             pObj->ComputeHash().ToString());
                    pObj->SetExpired();
                    pObj->SetDeletionTime(GetNetworkAdjustedTime());
                }
                fRemove = true;
            }
            break;
        }
        }
        if (fRemove) {
            LogPrint("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Removing trigger object\n");
            it = mapTrigger.erase(it);
        } else {
            ++it;
        }
    }
}
