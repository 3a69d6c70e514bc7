// One masternode as the list knows it: the public facts its announcement carries
// (CMasternodeInfo, also the copy handed to other subsystems), its last ping and the node's
// bookkeeping about it (CMasternode), and the state machine that Check runs.
//
// Lock order: cs_main, then the list's cs, then the entry's cs. Check and SetWatchdogVoteTime take
// the entry's cs; Check only tries cs_main and gives up when it is busy. The other members take
// no lock: the list's cs serialises them.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_ENTRY_H
#define ZORVANE_MASTERNODE_MASTERNODE_ENTRY_H

#include "serialize/arith_uint256.h"
#include "key/pubkey.h"
#include "masternode/masternode_ping.h"
#include "net/endpoint.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBlockIndex;
class CMasternodeBroadcast;
class CConnman;

enum MasternodeState : int32_t {
    MASTERNODE_PRE_ENABLED = 0,
    MASTERNODE_ENABLED = 1,
    MASTERNODE_EXPIRED = 2,
    MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT = 3,
    MASTERNODE_UPDATE_REQUIRED = 4,
    MASTERNODE_WATCHDOG_EXPIRED = 5,
    MASTERNODE_NEW_START_REQUIRED = 6,
    MASTERNODE_POSE_BAN = 7,
};

enum CollateralStatus {
    COLLATERAL_OK = 0,
    COLLATERAL_NOT_FOUND = 1,
    COLLATERAL_WRONG_AMOUNT = 2,
};

class CMasternodeInfo
{
public:
    int32_t nState = 0;
    int32_t nProtocolVersion = 0;
    int64_t sigTime = 0;
    CTxIn vin;
    CNetEndpoint addr;
    CPubKey pubKeyCollateralAddress;
    CPubKey pubKeyMasternode;
    int64_t nTimeLastWatchdogVote = 0;
    int64_t nLastNxq = 0;
    int64_t nTimeLastCheck = 0;
    int64_t nLastPaidTime = 0;
    // Filled only in an info copy.
    int64_t nLastPingTime = 0;
    bool fValid = false;
};

class CMasternode : public CMasternodeInfo
{
public:
    // Guards the entry; never copied.
    mutable CCriticalSection cs;
    CMasternodePing lastPing;
    std::vector<unsigned char> vchSig;
    uint256 hashCollateralConfirmedBlock;
    int32_t nLastPaidHeight = 0;
    int32_t nPoSeScore = 0;
    int32_t nPoSeBanUntil = 0;
    bool fMixingTxAllowed = true;
    // Always stored false here: Check then looks the collateral up.
    bool fSkipCollateralCheck = false;
    std::map<uint256, int32_t> mapGovernanceVoteCounts;

    // ENABLED at the current protocol, signed at the network-adjusted now.
    CMasternode();
    // The entry of an accepted announcement.
    explicit CMasternode(const CMasternodeBroadcast& mnb);
    // Every field but the lock, which the copy gets fresh.
    CMasternode(const CMasternode& other);
    CMasternode& operator=(const CMasternode& other);

    // The stored form (cache payload); written and read under cs.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        LOCK(cs);
        READWRITE(vin, addr, pubKeyCollateralAddress, pubKeyMasternode, lastPing, vchSig);
        READWRITE(sigTime, nLastNxq, nTimeLastCheck, nLastPaidTime, nTimeLastWatchdogVote, nState);
        READWRITE(hashCollateralConfirmedBlock, nLastPaidHeight, nProtocolVersion, nPoSeScore, nPoSeBanUntil);
        READWRITE(fMixingTxAllowed, fSkipCollateralCheck, mapGovernanceVoteCounts);
    }

    // The info part with the last ping's time and fValid set.
    CMasternodeInfo InfoCopy() const;

    // The state's name; "UNKNOWN" for a number outside the enumeration.
    static std::string StateName(int nStateIn);
    std::string GetStateName() const { return StateName(nState); }
    std::string GetStatusText() const { return StateName(nState); }

    // False for the empty ping; else (reference - last ping time) < nSeconds, the reference
    // being the network-adjusted now when -1.
    bool PingedWithin(int nSeconds, int64_t nTimeToCheckAt = -1) const;
    // (network-adjusted now - sigTime) < nSeconds.
    bool AnnouncedWithin(int nSeconds) const;

    // Any endpoint on regtest; elsewhere an IPv4 one that is reachable and routable.
    static bool IsAcceptableAddress(const CNetEndpoint& endpoint);
    bool IsAcceptableAddress() const { return IsAcceptableAddress(addr); }

    // Through the collateral lookup: missing or spent, then exactly MASTERNODE_COLLATERAL; the
    // coin's height on COLLATERAL_OK.
    static CollateralStatus CheckCollateralOutput(const COutPoint& outpoint, int& nHeightRet);
    static CollateralStatus CheckCollateralOutputNoHeight(const COutPoint& outpoint);

    // The ranking score for a block hash.
    arith_uint256 ComputeScore(const uint256& blockHash) const;

    // Finds, from pindex down through at most nMaxBlocksToScanBack blocks above nLastPaidHeight,
    // the last block that paid this entry its share at a height where it holds 2 or more votes,
    // and records its height and time. Takes the payment store's cs_mapMasternodeBlocks.
    void UpdateLastPaidBlock(const CBlockIndex* pindex, int nMaxBlocksToScanBack);

    // Recomputes nState; an unforced check runs at most once per MASTERNODE_CHECK_INTERVAL.
    // Takes cs, tries cs_main.
    void Check(bool fForce = false);

    void SetWatchdogVoteTime(int64_t nVoteTime);
    void CountGovernanceVote(const uint256& hashGovernanceObject);
    void ForgetGovernanceObject(const uint256& hashGovernanceObject);
    // Queues every voted object for a re-check with the list; called when the entry is removed.
    void MarkGovernanceObjectsDirty() const;

    // Applies a newer announcement (or one from recovery); false when it is not newer, or when it
    // is the node's own at another protocol.
    bool UpdateFromNewBroadcast(const CMasternodeBroadcast& mnb, CConnman& connman);

private:
    void CopyFrom(const CMasternode& other);
    // Sets the state, logging the change.
    void SetState(int32_t nNewState, int32_t nPreviousState);
};

#endif // ZORVANE_MASTERNODE_MASTERNODE_ENTRY_H
