// The outbound threads "dnsseed", "addcon", "opencon" and "mnbcon". Until outbound connections
// are made, each waits for the manager to be interrupted.
#include "net/connman.h"

namespace {
void WaitForStop(CThreadStopFlag& stop)
{
    while (stop.SleepForMinutes(60)) {
    }
}
} // namespace

void CConnman::ThreadDNSAddressSeed() { WaitForStop(netStopFlag); }

void CConnman::ThreadOpenAddedConnections() { WaitForStop(netStopFlag); }

void CConnman::ThreadOpenConnections() { WaitForStop(netStopFlag); }

void CConnman::ThreadMnbRequestConnections() { WaitForStop(netStopFlag); }
