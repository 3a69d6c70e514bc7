// The addresses a node starts from while it knows none: the fixed seeds of the chain parameters
// and the answers of the DNS seeds. Each is stored as a full node last seen a random while ago,
// so that the address manager takes it as neither fresh nor forgotten.
#ifndef ZORVANE_NET_SEED_ADDRESSES_H
#define ZORVANE_NET_SEED_ADDRESSES_H

#include "chainparams/chainparams.h"
#include "net/netaddress.h"
#include "net/peer_address.h"

#include <cstdint>
#include <vector>

// The fixed seeds, each last seen between one and two weeks before nNow (a strong random draw).
std::vector<CPeerAddress> FixedSeedAddresses(const std::vector<SeedSpec6>& seeds, int64_t nNow);

// A DNS seed's answers on port, each last seen between three and seven days before nNow.
std::vector<CPeerAddress> DnsSeedAddresses(const std::vector<CNetAddress>& addresses, uint16_t port, int64_t nNow);

#endif // ZORVANE_NET_SEED_ADDRESSES_H
