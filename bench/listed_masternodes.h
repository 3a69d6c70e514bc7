// Enabled, pinged and paid entries for the masternode list benchmarks, with collateral keys of
// random bytes (only their hash shows) and protocol versions spread over nProtocols values from
// 70208 down.
#ifndef ZORVANE_BENCH_LISTED_MASTERNODES_H
#define ZORVANE_BENCH_LISTED_MASTERNODES_H

#include "masternode/masternode_man.h"
#include "util/adjusted_time.h"
#include "util/random.h"

#include <vector>

inline void AddListedMasternodes(int nEntries, int nProtocols = 1)
{
    const int64_t nNow = GetNetworkAdjustedTime();
    for (int i = 0; i < nEntries; i++) {
        CMasternode mn;
        mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
        const uint256 keyBytes = GetRandHash();
        std::vector<unsigned char> vchKey(keyBytes.begin(), keyBytes.end());
        vchKey.insert(vchKey.begin(), 0x02);
        mn.pubKeyCollateralAddress = CPubKey(vchKey);
        mn.pubKeyMasternode = mn.pubKeyCollateralAddress;
        mn.addr = CNetEndpoint(CNetAddress(), static_cast<uint16_t>(10000 + i % 50000));
        mn.nProtocolVersion = 70208 - i % nProtocols;
        mn.sigTime = nNow - 5000;
        mn.lastPing.sigTime = nNow - 100;
        mn.nLastPaidTime = nNow - 3600;
        mn.nLastPaidHeight = i;
        mn.nState = MASTERNODE_ENABLED;
        masternodeRegistry.Add(mn);
    }
}

#endif // ZORVANE_BENCH_LISTED_MASTERNODES_H
