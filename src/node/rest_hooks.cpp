/*
 * Forwards the REST hooks to the RPC library's free functions and keeps the installed
 * implementation in one slot.
 */
#include "node/rest_hooks.h"

#include "node/hook_slot.h"
#include "rpc/rest.h"

// Without the leading :: each member would call itself endlessly.
bool CRESTHooks::StartREST() { return ::StartREST(); }
void CRESTHooks::InterruptREST() { ::InterruptREST(); }
void CRESTHooks::StopREST() { ::StopREST(); }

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
