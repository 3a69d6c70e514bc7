// What start-up and the ordered shutdown ask of the REST interface, behind one replaceable
// interface.
//
// The defaults are the REST interface of the RPC library (rpc/rest.h); tests install their own.
#ifndef ZORVANE_NODE_REST_HOOKS_H
#define ZORVANE_NODE_REST_HOOKS_H

#include <memory>

class CRESTHooks
{
public:
    virtual ~CRESTHooks() = default;

    // Registers the REST paths on the HTTP server (between its set-up and its start); false stops
    // start-up.
    virtual bool StartREST();
    virtual void InterruptREST();
    // Unregisters the paths; accepts an interface that never started.
    virtual void StopREST();
};

// Installs the implementation; null brings back the defaults. Meant for start-up and tests,
// before the start-up sequence runs.
void SetRESTHooks(std::shared_ptr<CRESTHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CRESTHooks> RESTInterface();

#endif // ZORVANE_NODE_REST_HOOKS_H
