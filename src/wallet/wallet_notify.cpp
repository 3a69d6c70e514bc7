/*
 * Runs notification commands one at a time on a worker thread. Notify queues a finished command
 * and wakes ThreadMain, which hands it to the runner. One mutex guards the queue and both flags,
 * and one condition variable serves the worker and WaitIdle alike.
 */
#include "wallet/wallet_notify.h"

#include "util/log.h"
#include "util/threads.h"

#include <boost/algorithm/string/replace.hpp>

#include <utility>

std::string FormatWalletNotifyCommand(const std::string& strCommand, const uint256& txid)
{
    std::string strCmd = strCommand;
    boost::replace_all(strCmd, "%s", txid.GetHex());
    return strCmd;
}

CWalletNotifier::CWalletNotifier(Runner runnerIn) : runner(std::move(runnerIn)) {}

CWalletNotifier::~CWalletNotifier()
{
    size_t nDropped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        fStop = true;
        nDropped = queue.size();
        queue.clear();
    }
    cond.notify_all();
    // Joined with the mutex released, because ThreadMain must take it again to see fStop and
    // leave.
    if (thread.joinable()) thread.join();
    if (nDropped > 0) LogPrintf("walletnotify: %u queued commands dropped at shutdown\n", nDropped);
}

void CWalletNotifier::Notify(const std::string& strCommand, const uint256& txid)
{
    if (strCommand.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (fStop) return;
        queue.push_back(FormatWalletNotifyCommand(strCommand, txid));
        // Tested under the mutex, so two callers at once cannot both start a thread.
        if (!thread.joinable()) {
            thread = std::thread([this] { RunTracedThread("walletnotify", [this] { ThreadMain(); }); });
        }
    }
    cond.notify_all();
}

void CWalletNotifier::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [this] { return fStop || (queue.empty() && !fRunning); });
}

void CWalletNotifier::ThreadMain()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        cond.wait(lock, [this] { return fStop || !queue.empty(); });
        if (fStop) break;
        std::string strCmd = std::move(queue.front());
        queue.pop_front();
        fRunning = true;
        // Unlocked so that Notify can queue more while the command runs; fRunning, set before,
        // keeps WaitIdle from taking an empty queue for idle.
        lock.unlock();
        runner(strCmd);
        lock.lock();
        fRunning = false;
        cond.notify_all();
    }
    fRunning = false;
    cond.notify_all();
}
