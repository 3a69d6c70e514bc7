// The inventory item: a type number and a 32-byte hash, carried by "inv", "getdata" and
// "notfound" to announce and request every relayed object.
#ifndef ZORVANE_NET_INVENTORY_H
#define ZORVANE_NET_INVENTORY_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>

// The known inventory types; each has a name (CInv::GetCommand).
enum GetDataMsg {
    MSG_TX = 1,
    MSG_BLOCK,
    MSG_FILTERED_BLOCK,
    MSG_TXLOCK_REQUEST,
    MSG_TXLOCK_VOTE,
    MSG_SPORK,
    MSG_MASTERNODE_PAYMENT_VOTE,
    MSG_MASTERNODE_PAYMENT_BLOCK,
    MSG_BUDGET_VOTE,
    MSG_BUDGET_PROPOSAL,
    MSG_BUDGET_FINALIZED,
    MSG_BUDGET_FINALIZED_VOTE,
    MSG_MASTERNODE_QUORUM,
    MSG_MASTERNODE_ANNOUNCE,
    MSG_MASTERNODE_PING,
    MSG_NXTX,
    MSG_GOVERNANCE_OBJECT,
    MSG_GOVERNANCE_OBJECT_VOTE,
    MSG_MASTERNODE_VERIFY,
};
inline constexpr int MSG_TYPE_FIRST = MSG_TX;
inline constexpr int MSG_TYPE_LAST = MSG_MASTERNODE_VERIFY;

// Any type number is kept (an unknown type from the wire is not an error); only asking for the
// name of an unknown type throws. Serialized as the type (4 bytes little-endian) and the hash.
class CInv
{
public:
    int32_t type;
    uint256 hash;

    CInv();
    CInv(int typeIn, const uint256& hashIn);
    // The type whose name equals command; std::out_of_range
    // ("CInv::CInv(string, uint256): unknown type '<command>'") when no type has that name.
    CInv(const std::string& command, const uint256& hashIn);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(type, hash);
    }

    bool IsKnownType() const { return type >= MSG_TYPE_FIRST && type <= MSG_TYPE_LAST; }
    // The type's name; std::out_of_range ("CInv::GetCommand(): type=<type> unknown type") for an
    // unknown type.
    const char* GetCommand() const;
    // "<name> <hash>", or "0x<type as 8 hex digits> <hash>" for an unknown type. Never throws.
    std::string ToString() const;

    // By type (signed), then by the hash bytes in storage order.
    friend bool operator<(const CInv& a, const CInv& b)
    {
        return a.type < b.type || (a.type == b.type && a.hash.Compare(b.hash) < 0);
    }
    friend bool operator==(const CInv& a, const CInv& b) { return a.type == b.type && a.hash == b.hash; }
    friend bool operator!=(const CInv& a, const CInv& b) { return !(a == b); }
};

#endif // ZORVANE_NET_INVENTORY_H
