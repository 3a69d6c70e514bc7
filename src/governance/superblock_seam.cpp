/*
 * Connects the CSuperblockHooks interface to CSuperblockManager by plain forwarding, so code that
 * knows only the interface reaches the governance triggers once the hooks are installed.
 */
#include "governance/superblock_seam.h"

#include "governance/superblock.h"
#include "masternode/superblock_hooks.h"

#include <memory>

namespace {

// Holds no state and takes no lock; the manager's operations take governance.cs themselves.
class CGovernanceSuperblockHooks : public CSuperblockHooks
{
public:
    bool IsSuperblockTriggered(int nBlockHeight) const override
    {
        return CSuperblockManager::IsSuperblockTriggered(nBlockHeight);
    }
    bool IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const override
    {
        return CSuperblockManager::IsValid(txNew, nBlockHeight, blockReward);
    }
    void CreateSuperblock(CMutableTransaction& txNew, int nBlockHeight,
                          std::vector<CTxOut>& voutSuperblockRet) const override
    {
        CSuperblockManager::CreateSuperblock(txNew, nBlockHeight, voutSuperblockRet);
    }
    std::string GetRequiredPaymentsString(int nBlockHeight) const override
    {
        return CSuperblockManager::GetRequiredPaymentsString(nBlockHeight);
    }
};

} // namespace

// Nothing here keeps a reference to the object, so its lifetime rests with the hook side.
void InstallGovernanceSuperblocks() { SetSuperblockHooks(std::make_shared<CGovernanceSuperblockHooks>()); }
