// The address manager as the peer logic reaches it through the connection manager.
#include "net/connman.h"

#include "util/adjusted_time.h"

// Hands address book calls from the peer logic on to addrman, whose results come back unchanged.
// The methods hold no state and take no lock of their own. MarkGood alone adds something, the
// network-adjusted time as the time of the mark.
bool CConnman::AddNewAddress(const CPeerAddress& addr, const CNetAddress& source, int64_t nTimePenalty)
{
    return addrman.Add(addr, source, nTimePenalty);
}

bool CConnman::AddNewAddresses(const std::vector<CPeerAddress>& vAddr, const CNetAddress& source, int64_t nTimePenalty)
{
    return addrman.Add(vAddr, source, nTimePenalty);
}

void CConnman::SetServices(const CNetEndpoint& addr, uint64_t nServices) { addrman.SetServices(addr, nServices); }

void CConnman::MarkGood(const CNetEndpoint& addr) { addrman.MarkGood(addr, GetNetworkAdjustedTime()); }

std::vector<CPeerAddress> CConnman::GetAddresses() { return addrman.GetAddresses(); }

size_t CConnman::GetAddressCount() const { return addrman.size(); }
