// The signed announcement of a masternode ("mnb"): the collateral, the endpoint, both keys, the
// protocol and the first ping, signed by the key that owns the collateral.
//
// Wire form: vin (CTxIn), addr (16 address bytes, port big-endian), pubKeyCollateralAddress,
// pubKeyMasternode, vchSig, sigTime (int64), nProtocolVersion (int32), lastPing (ping form). The
// other entry fields are not carried; fFromRecovery is never serialised.
//
// Checks report a denial-of-service score through nDos, set to 0 first; the caller punishes the
// sending peer with a positive one. Where they touch the list, callers hold cs_main, then the
// list's lock.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_BROADCAST_H
#define ZORVANE_MASTERNODE_MASTERNODE_BROADCAST_H

#include "key/key.h"
#include "masternode/masternode_entry.h"

#include <string>

class CConnman;

class CMasternodeBroadcast : public CMasternode
{
public:
    // Received as the answer to a recovery request.
    bool fFromRecovery = false;

    CMasternodeBroadcast() = default;
    CMasternodeBroadcast(const CNetEndpoint& addrNew, const COutPoint& outpointNew,
                         const CPubKey& pubKeyCollateralAddressNew, const CPubKey& pubKeyMasternodeNew,
                         int nProtocolVersionIn);
    explicit CMasternodeBroadcast(const CMasternode& mn) : CMasternode(mn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vin, addr, pubKeyCollateralAddress, pubKeyMasternode, vchSig, sigTime, nProtocolVersion, lastPing);
    }

    // The identity: the input, the collateral key and the signature time.
    uint256 GetHash() const;
    // Whether the other announcement carries the same fields on the wire, the first ping aside
    // (a stored announcement takes on each newer ping of its masternode).
    bool CarriesSameFields(const CMasternodeBroadcast& other) const;
    // The signed text: endpoint, time, both key ids in hex and the protocol.
    std::string SignedText() const;

    // From a "masternode.conf" entry's texts, with the collateral key from the wallet (which the
    // caller holds locked). False with strErrorRet set (logged) and mnbRet reset on refusal.
    static bool Create(const std::string& strService, const std::string& strKeyMasternode,
                       const std::string& strTxHash, const std::string& strOutputIndex, std::string& strErrorRet,
                       CMasternodeBroadcast& mnbRet, bool fOffline = false);
    // From the keys: signs the first ping (empty on a chain too short for one) and the
    // announcement.
    static bool Create(const COutPoint& outpoint, const CNetEndpoint& service, const CKey& keyCollateralAddressNew,
                       const CPubKey& pubKeyCollateralAddressNew, const CKey& keyMasternodeNew,
                       const CPubKey& pubKeyMasternodeNew, std::string& strErrorRet, CMasternodeBroadcast& mnbRet);

    // Stamps the network-adjusted now and signs with the collateral key.
    bool Sign(const CKey& keyCollateralAddress);
    // Score 100 for a bad signature.
    bool CheckSignature(int& nDos) const;
    // Address, time, ping, protocol, key sizes, input script and port.
    bool SimpleCheck(int& nDos);
    // The collateral of a masternode not yet listed: unspent, the right amount, deep enough, paying
    // the collateral key, and older than the signature. Requires cs_main (only tried here).
    bool CheckOutpoint(int& nDos);
    // Some output of the funding transaction pays exactly MASTERNODE_COLLATERAL to the collateral
    // key.
    bool CollateralPaysKey() const;
    // Applies this newer announcement to the listed entry and relays it.
    bool Update(CMasternode* pmn, int& nDos, CConnman& connman);
    // Relays inventory (14, hash) to peers of the current protocol once fully synced.
    void Relay(CConnman& connman) const;
};

#endif // ZORVANE_MASTERNODE_MASTERNODE_BROADCAST_H
