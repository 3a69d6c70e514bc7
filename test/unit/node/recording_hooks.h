// Implementations of the node's hook interfaces that write down every call in one shared list,
// installed while an object of this type lives: the order of start-up and shutdown across the
// layers they stand for.
#ifndef ZORVANE_TEST_UNIT_NODE_RECORDING_HOOKS_H
#define ZORVANE_TEST_UNIT_NODE_RECORDING_HOOKS_H

#include "node/core_layer_hooks.h"
#include "node/masternode_startup_hooks.h"
#include "node/rpc_server_hooks.h"
#include "node/wallet_hooks.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CallLog
{
public:
    void Add(const std::string& call)
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> guard(mutex);
            calls.push_back(call);
            hook = onCall;
        }
        if (hook) hook(call);
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    // Runs on every call, after it was written down.
    void OnCall(std::function<void(const std::string&)> hook)
    {
        std::lock_guard<std::mutex> guard(mutex);
        onCall = std::move(hook);
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;
};

class RecordingServers : public CRPCServerHooks
{
public:
    explicit RecordingServers(CallLog& logIn) : log(logIn) {}

    void ConnectSignals(std::function<void()> stopped, std::function<void(bool)> preCommand) override
    {
        log.Add("ConnectSignals");
        onStopped = std::move(stopped);
        onPreCommand = std::move(preCommand);
    }
    bool InitHTTPServer() override { return Start("InitHTTPServer"); }
    bool StartRPC() override { return Start("StartRPC"); }
    bool StartHTTPRPC() override { return Start("StartHTTPRPC"); }
    bool StartREST() override { return Start("StartREST"); }
    bool StartHTTPServer() override { return Start("StartHTTPServer"); }
    void InterruptHTTPServer() override { log.Add("InterruptHTTPServer"); }
    void InterruptHTTPRPC() override { log.Add("InterruptHTTPRPC"); }
    void InterruptRPC() override { log.Add("InterruptRPC"); }
    void InterruptREST() override { log.Add("InterruptREST"); }
    void StopHTTPRPC() override { log.Add("StopHTTPRPC"); }
    void StopREST() override { log.Add("StopREST"); }
    void StopRPC() override { log.Add("StopRPC"); }
    void StopHTTPServer() override { log.Add("StopHTTPServer"); }
    void SetRPCWarmupStatus(const std::string& status) override { log.Add("SetRPCWarmupStatus " + status); }
    void SetRPCWarmupFinished() override { log.Add("SetRPCWarmupFinished"); }

    // The start that fails (empty: none).
    std::string failing;
    std::function<void()> onStopped;
    std::function<void(bool)> onPreCommand;

private:
    bool Start(const std::string& name)
    {
        log.Add(name);
        return name != failing;
    }
    CallLog& log;
};

class RecordingWallet : public CWalletHooks
{
public:
    explicit RecordingWallet(CallLog& logIn) : log(logIn) {}
    bool IsAvailable() const override { return true; }
    void FlushWallet(bool fFinal) override { log.Add(fFinal ? "FlushWallet final" : "FlushWallet"); }
    void DeleteWallet() override { log.Add("DeleteWallet"); }

private:
    CallLog& log;
};

class RecordingMasternodes : public CMasternodeStartupHooks
{
public:
    explicit RecordingMasternodes(CallLog& logIn) : log(logIn) {}
    void DumpCacheFiles() override { log.Add("DumpCacheFiles"); }

private:
    CallLog& log;
};

class RecordingCore : public CCoreLayerHooks
{
public:
    explicit RecordingCore(CallLog& logIn) : log(logIn) {}
    void StopMinerThreads() override { log.Add("StopMinerThreads"); }
    void DisconnectPeerLogic() override { log.Add("DisconnectPeerLogic"); }
    void NotifyTipWaiters() override { log.Add("NotifyTipWaiters"); }

private:
    CallLog& log;
};

// All four installed for the object's life.
class RecordedLayers
{
public:
    RecordedLayers()
        : servers(std::make_shared<RecordingServers>(log)), wallet(std::make_shared<RecordingWallet>(log)),
          masternodes(std::make_shared<RecordingMasternodes>(log)), core(std::make_shared<RecordingCore>(log))
    {
        SetRPCServerHooks(servers);
        SetWalletHooks(wallet);
        SetMasternodeStartupHooks(masternodes);
        SetCoreLayerHooks(core);
    }
    ~RecordedLayers()
    {
        SetRPCServerHooks(nullptr);
        SetWalletHooks(nullptr);
        SetMasternodeStartupHooks(nullptr);
        SetCoreLayerHooks(nullptr);
    }
    RecordedLayers(const RecordedLayers&) = delete;
    RecordedLayers& operator=(const RecordedLayers&) = delete;

    CallLog log;
    std::shared_ptr<RecordingServers> servers;
    std::shared_ptr<RecordingWallet> wallet;
    std::shared_ptr<RecordingMasternodes> masternodes;
    std::shared_ptr<RecordingCore> core;
};

#endif // ZORVANE_TEST_UNIT_NODE_RECORDING_HOOKS_H
