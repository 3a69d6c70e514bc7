/*
 * Keeps the peer logic working without a Lighthouse layer: the defaults hold no notice, refuse
 * incoming ones and relay nothing, until SetLighthouseHooks swaps in another implementation.
 */
#include "p2p/lighthouse_hooks.h"

#include <atomic>

namespace {
std::shared_ptr<CLighthouseHooks> installedHooks;
} // namespace

CLighthouseNotice CLighthouseHooks::GetLighthouseNotice() const { return CLighthouseNotice(); }

bool CLighthouseHooks::IsPeerOutdated(const std::string&) const { return false; }

bool CLighthouseHooks::ProcessLighthouseNotice(const CLighthouseNotice&, std::string& strError)
{
    // The reason is set before failing, since callers get it only through strError.
    strError = "Lighthouse has no key on this network";
    return false;
}

void CLighthouseHooks::RelayLighthouseNotice(CConnman&) {}

void SetLighthouseHooks(std::shared_ptr<CLighthouseHooks> hooks)
{
    std::atomic_store(&installedHooks, std::move(hooks));
}

std::shared_ptr<CLighthouseHooks> GetLighthouseHooks()
{
    static const auto defaults = std::make_shared<CLighthouseHooks>();
    auto hooks = std::atomic_load(&installedHooks);
    return hooks ? hooks : defaults;
}
