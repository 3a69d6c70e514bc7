// A signed spork value, as this node signs it and as the "spork" message carries it.
#ifndef ZORVANE_MASTERNODE_SPORK_MESSAGE_H
#define ZORVANE_MASTERNODE_SPORK_MESSAGE_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CConnman;

class CSporkMessage
{
public:
    std::vector<unsigned char> vchSig; // compact signature; empty until signed
    int32_t nSporkID = 0;
    int64_t nValue = 0;
    int64_t nTimeSigned = 0;

    CSporkMessage() = default;
    CSporkMessage(int32_t nSporkIDIn, int64_t nValueIn, int64_t nTimeSignedIn)
        : nSporkID(nSporkIDIn), nValue(nValueIn), nTimeSigned(nTimeSignedIn)
    {
    }

    // Wire form: id, value, time signed, then the signature.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nSporkID, nValue, nTimeSigned, vchSig);
    }

    // Double SHA-256 of id, value and time signed (the signature is not hashed): the inventory
    // identity of the message.
    uint256 GetHash() const;
    // The decimal id, value and time signed, joined without separators.
    std::string GetSignatureText() const;

    // Signs with the private-key text strSignerKey and checks the signature against the key's own
    // public half. False (logged, the key itself never) for an undecodable key or a failed
    // signature; the time signed is left to the caller.
    bool Sign(const std::string& strSignerKey);
    // Verifies the signature under the selected network's spork public key, read at each call.
    bool CheckSignature() const;
    // Queues the inventory item (MSG_SPORK) for every peer of protocol 70208 or above.
    void Relay(CConnman& connman) const;
};

#endif // ZORVANE_MASTERNODE_SPORK_MESSAGE_H
