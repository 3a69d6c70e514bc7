// The mixing transaction a masternode signs and broadcasts as "nxtx" once a mixing session has
// committed it, and what the peer logic asks of the masternode list and the mixing store about it.
//
// Wire form: the transaction, the masternode's collateral input (CTxIn), the signature (byte
// vector) and the signing time (int64, seconds); the confirmation height stays in memory. The
// signed text is the transaction hash as 64
// lower-case hex digits followed by the signing time in decimal.
//
// The hooks' defaults are those of a node without a masternode list or mixing store: no
// masternode is known (so every "nxtx" is refused before it reaches the pool), nothing is blocked
// or stored. The layers install their own at start-up, before the network threads run; the
// stored broadcasts are found through the connection manager's lookup (FindMixingBroadcast).
#ifndef ZORVANE_P2P_MIXING_BROADCAST_H
#define ZORVANE_P2P_MIXING_BROADCAST_H

#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A broadcast leaves a node's store once a tip lies this many blocks above its confirmation.
inline constexpr int NXTX_CONFIRMED_LIFETIME = 24;

class CNocmixBroadcastTx
{
public:
    // Height of the block holding tx; -1 while unconfirmed or conflicted. Not sent.
    int nConfirmationHeight = -1;
    CTransaction tx;
    CTxIn vin;
    std::vector<unsigned char> vchSig;
    int64_t sigTime = 0;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(tx, vin, vchSig, sigTime);
    }

    // Not the empty record: the transaction is not the empty one.
    bool IsSet() const { return !tx.GetHash().IsNull(); }
    // Confirmed, and nHeight lies more than NXTX_CONFIRMED_LIFETIME blocks above the confirmation.
    bool IsExpired(int nHeight) const
    {
        return nConfirmationHeight != -1 && nHeight - nConfirmationHeight > NXTX_CONFIRMED_LIFETIME;
    }
    // The text the masternode signs.
    std::string SignedText() const;
    // Fills vchSig with the masternode key's signature of SignedText, then checks it against
    // pubKeyMasternode. False when signing fails (logged) or the check does. Needs the signing
    // context.
    bool Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode);
    // Whether vchSig signs SignedText with the key; a failure is logged. Needs the signing context.
    bool CheckSignature(const CPubKey& pubKeyMasternode) const;
};

// What the mixing checks need of a masternode list entry.
struct CMasternodeMixingInfo {
    // The masternode may send a mixing transaction now (one per accepted queue announcement).
    bool fMixingTxAllowed = false;
    CPubKey pubKeyMasternode;
};

class CMixingBroadcastHooks
{
public:
    virtual ~CMixingBroadcastHooks() = default;

    // The masternode list's entry of the collateral outpoint; false when it is unknown. Takes the
    // list's lock.
    virtual bool CopyMasternode(const COutPoint& outpoint, CMasternodeMixingInfo& info) const;
    // Withdraws the masternode's allowance to send a mixing transaction. Takes the list's lock.
    virtual void BlockMixingTx(const COutPoint& outpoint);
    // Stores the broadcast under its transaction hash unless one is stored already. Takes the
    // store's lock.
    virtual void StoreNXTX(const CNocmixBroadcastTx& nxtx);
};

// Installs the layers' implementation; null brings back the defaults. Thread-safe, but meant for
// start-up and tests.
void SetMixingBroadcastHooks(std::shared_ptr<CMixingBroadcastHooks> hooks);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<CMixingBroadcastHooks> GetMixingBroadcastHooks();

#endif // ZORVANE_P2P_MIXING_BROADCAST_H
