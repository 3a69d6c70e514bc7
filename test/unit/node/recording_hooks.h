// Implementations of the node's hook interfaces that write down every call in one shared list,
// installed while an object of this type lives: the order of start-up and shutdown across the
// layers they stand for.
#ifndef ZORVANE_TEST_UNIT_NODE_RECORDING_HOOKS_H
#define ZORVANE_TEST_UNIT_NODE_RECORDING_HOOKS_H

#include "node/core_layer_hooks.h"
#include "node/masternode_startup_hooks.h"
#include "node/rest_hooks.h"
#include "node/wallet_hooks.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The one list that the recording hooks share, so that calls to different layers can be compared
// in order. The mutex guards both the list and the callback, as calls may come from several
// threads.
class CallLog
{
public:
    void Add(const std::string& call)
    {
        // The callback is copied under the lock and run after its release. It may therefore use
        // this log itself, for example ask Calls(), which already holds the new entry; with the
        // lock still held, that would block forever.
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
        // Hands out a copy, so the caller can walk through it while other threads go on adding.
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    // Runs on every call, after it was written down.
    void OnCall(std::function<void(const std::string&)> hook)
    {
        // Replaces the earlier callback, and an empty function switches it off. An Add that has
        // already made its copy still runs the old one.
        std::lock_guard<std::mutex> guard(mutex);
        onCall = std::move(hook);
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;
};

// Starting always succeeds here, so the caller goes on as with a working REST layer.
class RecordingREST : public CRESTHooks
{
public:
    explicit RecordingREST(CallLog& logIn) : log(logIn) {}
    bool StartREST() override
    {
        log.Add("StartREST");
        return true;
    }
    void InterruptREST() override { log.Add("InterruptREST"); }
    void StopREST() override { log.Add("StopREST"); }

private:
    // Only a reference, as in the other recorders: the log must outlive each object that writes to
    // it.
    CallLog& log;
};

// Claims that a wallet is present, and that query leaves no entry. The final flush gets a text of
// its own, so a test can tell it from an ordinary one and check which came first.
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

private:
    CallLog& log;
};

// All four installed for the object's life.
class RecordedLayers
{
public:
    // The layers take a reference to the log while they are being built, so log has to stay the
    // first member. They are installed only once all four exist.
    RecordedLayers()
        : rest(std::make_shared<RecordingREST>(log)), wallet(std::make_shared<RecordingWallet>(log)),
          masternodes(std::make_shared<RecordingMasternodes>(log)), core(std::make_shared<RecordingCore>(log))
    {
        SetRESTHooks(rest);
        SetWalletHooks(wallet);
        SetMasternodeStartupHooks(masternodes);
        SetCoreLayerHooks(core);
    }
    ~RecordedLayers()
    {
        // Taken out before the members are destroyed, since a layer left installed could write to
        // a log that is gone. The hooks are cleared and not put back to earlier ones, so two
        // objects of this type must not overlap.
        SetRESTHooks(nullptr);
        SetWalletHooks(nullptr);
        SetMasternodeStartupHooks(nullptr);
        SetCoreLayerHooks(nullptr);
    }
    RecordedLayers(const RecordedLayers&) = delete;
    RecordedLayers& operator=(const RecordedLayers&) = delete;

    CallLog log;
    std::shared_ptr<RecordingREST> rest;
    std::shared_ptr<RecordingWallet> wallet;
    std::shared_ptr<RecordingMasternodes> masternodes;
    std::shared_ptr<RecordingCore> core;
};

#endif // ZORVANE_TEST_UNIT_NODE_RECORDING_HOOKS_H
