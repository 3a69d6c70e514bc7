/*
 * Holds the hook in a function-local static, constructed on first use, so installing it never
 * precedes its construction.
 */
#include "wallet/mixing_client_hooks.h"

#include <utility>

namespace {
std::function<void()>& ClearSkippedHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void SetClearSkippedDenominationsHook(std::function<void()> hook) { ClearSkippedHook() = std::move(hook); }

void ClearSkippedDenominations()
{
    if (ClearSkippedHook()) ClearSkippedHook()();
}
