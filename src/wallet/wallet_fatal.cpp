#include "wallet/wallet_fatal.h"

#include "chain/abort_node.h"
#include "util/shutdown.h"

#include "util/datadir.h"

#include <boost/signals2/last_value.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

bool WalletFatalError(const std::string& strMessage, const std::string& strUserMessage)
{
    try {
        AbortNode(strMessage, strUserMessage);
    } catch (const boost::signals2::no_slots_error&) {
        // No front end listens for the message; the stop is what matters.
        StartShutdown();
    }
    return false;
}

namespace {

// The reports of WalletFatalErrorFromLockedContext still under way.
struct PendingReports {
    std::mutex mutex;
    std::condition_variable cond;
    int nPending = 0;
};

PendingReports& Pending()
{
    static PendingReports* pending = new PendingReports(); // never destroyed: a report may outlive exit
    return *pending;
}

} // namespace

void WalletFatalErrorFromLockedContext(const std::string& strMessage, const std::string& strUserMessage)
{
    SetStatusWarning(strMessage);
    StartShutdown();
    PendingReports& pending = Pending();
    {
        std::lock_guard<std::mutex> guard(pending.mutex);
        ++pending.nPending;
    }
    std::thread([strMessage, strUserMessage, &pending] {
        WalletFatalError(strMessage, strUserMessage);
        std::lock_guard<std::mutex> guard(pending.mutex);
        --pending.nPending;
        pending.cond.notify_all();
    }).detach();
}

void FinishWalletFatalReports(int nTimeoutSeconds)
{
    PendingReports& pending = Pending();
    std::unique_lock<std::mutex> lock(pending.mutex);
    pending.cond.wait_for(lock, std::chrono::seconds(nTimeoutSeconds), [&] { return pending.nPending == 0; });
}
