/*
 * Provides RPC server hooks that do nothing: the set-up and start calls report success, so a
 * caller can go on without any server, and the callbacks given to ConnectSignals are dropped.
 * SetRPCServerHooks puts an implementation into the one slot that RPCServers reads.
 */
#include "node/rpc_server_hooks.h"

#include "node/hook_slot.h"

void CRPCServerHooks::ConnectSignals(std::function<void()>, std::function<void(bool)>) {}
bool CRPCServerHooks::InitHTTPServer() { return true; }
bool CRPCServerHooks::StartRPC() { return true; }
bool CRPCServerHooks::StartHTTPRPC() { return true; }
bool CRPCServerHooks::StartREST() { return true; }
bool CRPCServerHooks::StartHTTPServer() { return true; }
void CRPCServerHooks::InterruptHTTPServer() {}
void CRPCServerHooks::InterruptHTTPRPC() {}
void CRPCServerHooks::InterruptRPC() {}
void CRPCServerHooks::InterruptREST() {}
void CRPCServerHooks::StopHTTPRPC() {}
void CRPCServerHooks::StopREST() {}
void CRPCServerHooks::StopRPC() {}
void CRPCServerHooks::StopHTTPServer() {}
void CRPCServerHooks::SetRPCWarmupStatus(const std::string&) {}
void CRPCServerHooks::SetRPCWarmupFinished() {}

namespace {
CHookSlot<CRPCServerHooks> slot;
} // namespace

void SetRPCServerHooks(std::shared_ptr<CRPCServerHooks> hooks)
{
    slot.Install(std::move(hooks));
}

std::shared_ptr<CRPCServerHooks> RPCServers()
{
    return slot.Get();
}
