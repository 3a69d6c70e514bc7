/*
 * Supplies the idle answers as the base class's own bodies, so a mixing layer overrides just what
 * it has, and keeps the installed view in one holder shared by setter and getter.
 */
#include "masternode/mixing_pool_view.h"

#include "p2p/installed_hooks.h"

namespace {
CInstalledHooks<CMixingPoolView> installed;
} // namespace

CMixingPoolState CMixingPoolView::PoolState(bool) const { return CMixingPoolState(); }
bool CMixingPoolView::IsMultiSession() const { return false; }
std::string CMixingPoolView::ClientStatusText() const { return "CloakPay is idle."; }
// infoRet stays untouched here, so read it only after a true result.
bool CMixingPoolView::CurrentMixingMasternode(CMasternodeInfo&) const { return false; }
bool CMixingPoolView::DoAutomaticDenominating(CConnman*) { return false; }
void CMixingPoolView::ResetMixing() {}

void SetMixingPoolView(std::shared_ptr<CMixingPoolView> view) { installed.Set(std::move(view)); }

std::shared_ptr<CMixingPoolView> GetMixingPoolView() { return installed.Get(); }
