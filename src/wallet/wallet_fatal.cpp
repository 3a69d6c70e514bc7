#include "wallet/wallet_fatal.h"

#include "chain/abort_node.h"
#include "util/datadir.h"
#include "util/shutdown.h"

#include <boost/signals2/last_value.hpp>

#include <thread>

bool WalletFatalError(const std::string& strMessage, const std::string& strUserMessage)
{
    try {
        AbortNode(strMessage, strUserMessage);
    } catch (const boost::signals2::no_slots_error&) {
        // No front end listens for the message; the stop is what matters.
        StartFailureShutdown();
    }
    return false;
}

void WalletFatalErrorFromLockedContext(const std::string& strMessage, const std::string& strUserMessage)
{
    SetStatusWarning(strMessage);
    // Pending before the stop is requested: a front end that sees the request waits for the report.
    BeginFailureReport();
    StartFailureShutdown();
    std::thread([strMessage, strUserMessage] {
        WalletFatalError(strMessage, strUserMessage);
        EndFailureReport();
    }).detach();
}
