#include "node/rest_hooks.h"

#include "node/hook_slot.h"

bool CRESTHooks::StartREST() { return true; }
void CRESTHooks::InterruptREST() {}
void CRESTHooks::StopREST() {}

namespace {
CHookSlot<CRESTHooks> slot;
} // namespace

void SetRESTHooks(std::shared_ptr<CRESTHooks> hooks)
{
    slot.Install(std::move(hooks));
}

std::shared_ptr<CRESTHooks> RESTInterface()
{
    return slot.Get();
}
