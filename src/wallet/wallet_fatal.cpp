#include "wallet/wallet_fatal.h"

#include "chain/abort_node.h"
#include "util/shutdown.h"

#include "util/datadir.h"

#include <boost/signals2/last_value.hpp>

#include <thread>

bool WalletFatalError(const std::string& strMessage)
{
    try {
        AbortNode(strMessage);
    } catch (const boost::signals2::no_slots_error&) {
        // No front end listens for the message; the stop is what matters.
        StartShutdown();
    }
    return false;
}

void WalletFatalErrorFromLockedContext(const std::string& strMessage)
{
    SetStatusWarning(strMessage);
    StartShutdown();
    std::thread([strMessage] { WalletFatalError(strMessage); }).detach();
}
