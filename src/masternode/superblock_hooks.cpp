/*
 * Holds the one installed set of superblock hooks and falls back to the do-nothing defaults while
 * none is installed. Setting and getting go through atomic shared_ptr operations.
 */
#include "masternode/superblock_hooks.h"

#include <atomic>

namespace {
std::shared_ptr<const CSuperblockHooks> installedHooks;
} // namespace

bool CSuperblockHooks::IsSuperblockTriggered(int) const { return false; }
bool CSuperblockHooks::IsValid(const CTransaction&, int, CAmount) const { return false; }
void CSuperblockHooks::CreateSuperblock(CMutableTransaction&, int, std::vector<CTxOut>&) const {}
std::string CSuperblockHooks::GetRequiredPaymentsString(int) const { return "error"; }

void SetSuperblockHooks(std::shared_ptr<const CSuperblockHooks> hooks)
{
    std::atomic_store(&installedHooks, std::move(hooks));
}

std::shared_ptr<const CSuperblockHooks> GetSuperblockHooks()
{
    static const auto defaults = std::make_shared<const CSuperblockHooks>();
    // The returned pointer shares ownership, so a caller can finish with its hooks even if others
    // are installed meanwhile.
    auto hooks = std::atomic_load(&installedHooks);
    return hooks ? hooks : defaults;
}
