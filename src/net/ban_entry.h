// One ban of the connection manager's ban list, and the map of bans by subnet.
#ifndef ZORVANE_NET_BAN_ENTRY_H
#define ZORVANE_NET_BAN_ENTRY_H

#include "net/subnet.h"
#include "serialize/serialize.h"

#include <cstdint>
#include <map>

// Why a ban was made; the listbanned command shows them as "node misbehaving", "manually added"
// and "unknown".
enum BanReason : uint8_t
{
    BanReasonUnknown = 0,
    BanReasonNodeMisbehaving = 1,
    BanReasonManuallyAdded = 2,
};

class CBanEntry
{
public:
    static constexpr int32_t CURRENT_VERSION = 1;

    int32_t nVersion = CURRENT_VERSION;
    int64_t nBanCreated = 0;  // seconds since 1970
    int64_t nBannedUntil = 0; // seconds since 1970; the ban ends then
    uint8_t nBanReason = BanReasonUnknown;

    CBanEntry() = default;
    CBanEntry(int64_t nCreateTimeIn, BanReason reasonIn) : nBanCreated(nCreateTimeIn), nBanReason(reasonIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nVersion, nBanCreated, nBannedUntil, nBanReason);
    }

    bool operator==(const CBanEntry& other) const
    {
        return nVersion == other.nVersion && nBanCreated == other.nBanCreated &&
               nBannedUntil == other.nBannedUntil && nBanReason == other.nBanReason;
    }
};

// Bans by subnet (a single address is the subnet of that address with a full mask).
using BanMap = std::map<CNetSubnet, CBanEntry>;

#endif // ZORVANE_NET_BAN_ENTRY_H
