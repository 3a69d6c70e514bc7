// Installs a masternode-layer implementation for the life of a test and restores the defaults.
#ifndef ZORVANE_TEST_UNIT_CHAIN_HOOKS_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_CHAIN_HOOKS_TEST_UTIL_H

#include "chain/masternode_hooks.h"

#include <memory>
#include <set>
#include <utility>

namespace chaintest {

class ScopedMasternodeHooks
{
public:
    explicit ScopedMasternodeHooks(std::shared_ptr<const CMasternodeLayerHooks> hooks)
    {
        SetMasternodeLayerHooks(std::move(hooks));
    }
    ~ScopedMasternodeHooks() { SetMasternodeLayerHooks(nullptr); }
    ScopedMasternodeHooks(const ScopedMasternodeHooks&) = delete;
    ScopedMasternodeHooks& operator=(const ScopedMasternodeHooks&) = delete;
};

// The defaults, except that the listed sporks are active and all others off.
class FixedSporks : public CMasternodeLayerHooks
{
public:
    explicit FixedSporks(std::set<int> activeIn) : active(std::move(activeIn)) {}
    bool IsSporkActive(int nSporkID) const override { return active.count(nSporkID) > 0; }

private:
    std::set<int> active;
};

} // namespace chaintest

#endif // ZORVANE_TEST_UNIT_CHAIN_HOOKS_TEST_UTIL_H
