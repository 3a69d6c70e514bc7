/*
 * Keeps, per peer address, the names of requests with the time each expires. Adding stores a
 * deadline and asking compares it with the clock; the question itself deletes nothing, so memory
 * is given back by the removing calls, chiefly a repeated CheckAndRemove.
 */
#include "net/netfulfilledman.h"

#include "chainparams/chainparams.h"
#include "util/time.h"

CFulfilledRequestManager fulfilledRequestMan;

void CFulfilledRequestManager::AddFulfilledRequest(const CNetAddress& address, const std::string& strRequest)
{
    LOCK(cs_mapFulfilledRequests);
    // Both map levels create a missing entry here, and an existing deadline is overwritten.
    mapFulfilledRequests[address][strRequest] = GetTimeSeconds() + Params().FulfilledRequestExpireTime();
}

bool CFulfilledRequestManager::HasFulfilledRequest(const CNetAddress& address, const std::string& strRequest)
{
    LOCK(cs_mapFulfilledRequests);
    const auto itAddress = mapFulfilledRequests.find(address);
    if (itAddress == mapFulfilledRequests.end()) return false;
    const auto itRequest = itAddress->second.find(strRequest);
    return itRequest != itAddress->second.end() && itRequest->second > GetTimeSeconds();
}

void CFulfilledRequestManager::RemoveFulfilledRequest(const CNetAddress& address, const std::string& strRequest)
{
    LOCK(cs_mapFulfilledRequests);
    const auto itAddress = mapFulfilledRequests.find(address);
    if (itAddress != mapFulfilledRequests.end()) itAddress->second.erase(strRequest);
}

void CFulfilledRequestManager::CheckAndRemove()
{
    LOCK(cs_mapFulfilledRequests);
    const int64_t now = GetTimeSeconds();
    for (auto itAddress = mapFulfilledRequests.begin(); itAddress != mapFulfilledRequests.end();) {
        RequestTimes& requests = itAddress->second;
        for (auto itRequest = requests.begin(); itRequest != requests.end();) {
            // A record whose expiry equals now stays, though HasFulfilledRequest already denies
            // it: with expiry 100 it stops counting at 100 and is erased from 101 on.
            if (itRequest->second < now) {
                itRequest = requests.erase(itRequest);
            } else {
                ++itRequest;
            }
        }
        // Also clears addresses that RemoveFulfilledRequest left empty.
        if (requests.empty()) {
            itAddress = mapFulfilledRequests.erase(itAddress);
        } else {
            ++itAddress;
        }
    }
}

void CFulfilledRequestManager::Clear()
{
    LOCK(cs_mapFulfilledRequests);
    mapFulfilledRequests.clear();
}

std::string CFulfilledRequestManager::ToString()
{
    LOCK(cs_mapFulfilledRequests);
    // Counts expired and emptied entries too, until CheckAndRemove drops them.
    return "Nodes with fulfilled requests: " + std::to_string(mapFulfilledRequests.size());
}
