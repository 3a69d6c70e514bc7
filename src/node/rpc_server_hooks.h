// What start-up and the ordered shutdown ask of the HTTP server, the JSON-RPC server and the REST
// interface, behind one replaceable interface.
//
// The defaults are a node built without those servers: there is nothing to start (each start
// succeeds and opens nothing), nothing to interrupt or stop, no warm-up to report or end, and no
// server signals to connect. The RPC layer installs its own implementation before start-up.
#ifndef ZORVANE_NODE_RPC_SERVER_HOOKS_H
#define ZORVANE_NODE_RPC_SERVER_HOOKS_H

#include <functional>
#include <memory>
#include <string>

class CRPCServerHooks
{
public:
    virtual ~CRPCServerHooks() = default;

    // Connects the handlers of the RPC server's stopped and pre-command signals. The pre-command
    // handler receives whether the command may run in safe mode and refuses it by throwing.
    virtual void ConnectSignals(std::function<void()> onStopped, std::function<void(bool okSafeMode)> onPreCommand);

    // The starts, in the order start-up calls them; false stops start-up.
    virtual bool InitHTTPServer();
    virtual bool StartRPC();
    virtual bool StartHTTPRPC();
    virtual bool StartREST();
    virtual bool StartHTTPServer();

    // The interruptions of the first shutdown stage; each accepts a server that never started.
    virtual void InterruptHTTPServer();
    virtual void InterruptHTTPRPC();
    virtual void InterruptRPC();
    virtual void InterruptREST();

    // The stops of the ordered shutdown; each accepts a server that never started.
    virtual void StopHTTPRPC();
    virtual void StopREST();
    virtual void StopRPC();
    virtual void StopHTTPServer();

    // The warm-up: the status text RPC callers get while the node starts, and its end.
    virtual void SetRPCWarmupStatus(const std::string& status);
    virtual void SetRPCWarmupFinished();
};

// Installs the servers' implementation; null brings back the defaults. Meant for start-up and
// tests, before the start-up sequence runs.
void SetRPCServerHooks(std::shared_ptr<CRPCServerHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CRPCServerHooks> RPCServers();

#endif // ZORVANE_NODE_RPC_SERVER_HOOKS_H
