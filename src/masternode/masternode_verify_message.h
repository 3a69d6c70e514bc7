// A proof-of-service verification ("mnv"): a verifier's request that the masternode at an address
// prove itself, the masternode's signed reply, and the verifier's co-signed broadcast of the
// result. A request has null inputs and no signatures, a reply adds the first signature, a
// broadcast carries both inputs and both signatures.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_VERIFY_MESSAGE_H
#define ZORVANE_MASTERNODE_MASTERNODE_VERIFY_MESSAGE_H

#include "net/endpoint.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CConnman;

class CMasternodeVerifyMessage
{
public:
    CTxIn vinMasternode1;
    CTxIn vinMasternode2;
    CNetEndpoint addr;
    int32_t nonce = 0;
    int32_t nBlockHeight = 0;
    std::vector<unsigned char> vchSigMasternode1;
    std::vector<unsigned char> vchSigMasternode2;

    CMasternodeVerifyMessage() = default;
    CMasternodeVerifyMessage(const CNetEndpoint& addrIn, int32_t nonceIn, int32_t nBlockHeightIn)
        : addr(addrIn), nonce(nonceIn), nBlockHeight(nBlockHeightIn)
    {
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vinMasternode1, vinMasternode2, addr, nonce, nBlockHeight, vchSigMasternode1, vchSigMasternode2);
    }

    // Over the inputs, the address, the nonce and the height: a request and its reply share it.
    uint256 GetHash() const;
    // What the verified masternode signs: address, nonce, block hash.
    std::string SignedTextOne(const uint256& blockHash) const;
    // What the verifier signs: the first text and both collateral outpoints.
    std::string SignedTextTwo(const uint256& blockHash) const;
    // Announces the item to every peer of the current masternode protocol.
    void Relay(CConnman& connman) const;
};

#endif // ZORVANE_MASTERNODE_MASTERNODE_VERIFY_MESSAGE_H
