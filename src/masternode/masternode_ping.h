// The signed liveness message of a masternode ("mnp"), also the last ping inside an announcement
// and inside a stored list entry.
//
// Wire form: the collateral input (CTxIn), the block hash, the signature time (int64), the
// signature (byte vector), the watchdog-current flag (one byte) and the watchdog version
// (uint32). Both watchdog fields are always written; a stream that ends right after the
// signature reads them as false and DEFAULT_VIGILOR_VERSION. They are not signed.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_PING_H
#define ZORVANE_MASTERNODE_MASTERNODE_PING_H

#include "key/key.h"
#include "key/pubkey.h"
#include "masternode/masternode_constants.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CConnman;
class CMasternode;

class CMasternodePing
{
public:
    CTxIn vin;
    uint256 blockHash;
    int64_t sigTime = 0;
    std::vector<unsigned char> vchSig;
    bool fVigilorCurrent = false;
    uint32_t nVigilorVersion = DEFAULT_VIGILOR_VERSION;

    // The empty ping.
    CMasternodePing() = default;
    // A ping of the collateral naming the active block MASTERNODE_PING_BLOCK_DEPTH below the tip,
    // at the network-adjusted now; the empty ping on a shorter chain. Takes cs_main.
    explicit CMasternodePing(const COutPoint& outpoint);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vin);
        ::Serialize(s, blockHash);
        ::Serialize(s, sigTime);
        ::Serialize(s, vchSig);
        ::Serialize(s, static_cast<uint8_t>(fVigilorCurrent ? 1 : 0));
        ::Serialize(s, nVigilorVersion);
    }
    // Throws the stream's end-of-data error for a ping cut inside a field.
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, vin);
        ::Unserialize(s, blockHash);
        ::Unserialize(s, sigTime);
        ::Unserialize(s, vchSig);
        fVigilorCurrent = false;
        nVigilorVersion = DEFAULT_VIGILOR_VERSION;
        if (s.empty()) return;
        uint8_t nFlag = 0;
        ::Unserialize(s, nFlag);
        fVigilorCurrent = nFlag != 0;
        ::Unserialize(s, nVigilorVersion);
    }

    // Input and block hash alone: time, signature and watchdog fields are not compared.
    friend bool operator==(const CMasternodePing& a, const CMasternodePing& b)
    {
        return a.vin == b.vin && a.blockHash == b.blockHash;
    }
    friend bool operator!=(const CMasternodePing& a, const CMasternodePing& b) { return !(a == b); }
    // Equal to the default ping.
    bool IsEmpty() const { return *this == CMasternodePing(); }

    // The identity: the input and the signature time.
    uint256 GetHash() const;
    // The signed text: the input's text, the block hash in hex and the signature time.
    std::string SignedText() const;

    // Stamps the network-adjusted now and signs; false (logged) when signing or the check of the
    // fresh signature fails.
    bool Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode);
    // False with score 33 (logged) when the signature does not verify under the key.
    bool CheckSignature(const CPubKey& pubKeyMasternode, int& nDos) const;
    // The time and block sanity; score 1 for a time too far ahead. Takes cs_main.
    bool SimpleCheck(int& nDos) const;
    // Accepts the ping into its entry (null when the list has none) and relays it when the entry
    // ends ENABLED, EXPIRED or WATCHDOG_EXPIRED; false otherwise, also when it was stored but not
    // relayed. Requires cs_main and the list's lock when pmn is a list entry.
    bool CheckAndUpdate(CMasternode* pmn, bool fFromNewBroadcast, int& nDos, CConnman& connman) const;
    // Relays inventory (15, hash) to peers of the current protocol once fully synced.
    void Relay(CConnman& connman) const;
};

#endif // ZORVANE_MASTERNODE_MASTERNODE_PING_H
