// CNocmixQueue: a masternode's signed announcement ("nxq") that its mixing session is open
// (gathering participants) or full (waiting for entries).
//
// Wire form: nDenom (int32), vin (the masternode's collateral outpoint as an input with an empty
// scriptSig), nTime (int64, network-adjusted seconds), fReady (one byte; any non-zero byte reads
// as true), vchSig (byte vector). fTried stays in memory. The signed text is vin's text form,
// then nDenom, nTime and fReady ("1" or "0") in decimal, joined with nothing between them.
#ifndef ZORVANE_CLOAKPAY_NOCMIX_QUEUE_H
#define ZORVANE_CLOAKPAY_NOCMIX_QUEUE_H

#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"

#include <cstdint>
#include <string>
#include <vector>

class CConnman;

class CNocmixQueue
{
public:
    int nDenom = 0;
    CTxIn vin;
    int64_t nTime = 0;
    bool fReady = false;
    std::vector<unsigned char> vchSig;
    // The wallet has tried to join this queue. Not sent.
    bool fTried = false;

    CNocmixQueue() = default;
    CNocmixQueue(int nDenomIn, const COutPoint& outpoint, int64_t nTimeIn, bool fReadyIn)
        : nDenom(nDenomIn), vin(outpoint), nTime(nTimeIn), fReady(fReadyIn)
    {
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nDenom, vin, nTime, fReady, vchSig);
    }

    std::string SignedText() const;
    // Signs as the local masternode, then checks the signature against its key. False at once on
    // a node not running as a masternode, and when signing (logged) or the check fails.
    bool Sign();
    // Whether vchSig signs SignedText with the key; a failure is logged.
    bool CheckSignature(const CPubKey& pubKeyMasternode) const;
    // Sends "nxq" to every peer of MIN_MIXING_PROTO_VERSION or later. Takes cs_vNodes; true.
    bool Relay(CConnman& connman) const;
    // More than MIXING_QUEUE_TIMEOUT seconds old in network-adjusted time.
    bool IsExpired() const;

    std::string ToString() const;

    // The signature and fTried are not compared.
    friend bool operator==(const CNocmixQueue& a, const CNocmixQueue& b)
    {
        return a.nDenom == b.nDenom && a.vin.prevout == b.vin.prevout && a.nTime == b.nTime && a.fReady == b.fReady;
    }
};

#endif // ZORVANE_CLOAKPAY_NOCMIX_QUEUE_H
