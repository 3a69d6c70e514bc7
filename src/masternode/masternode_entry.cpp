/*
 * Builds and copies masternode entries and decides the state each one is in. Check is the centre:
 * it tests the collateral, the PoSe ban, the protocol, and then the age of the last ping and of
 * the last watchdog vote, and the first test that fails settles the state. What it reads arrives
 * beforehand, from an announcement through the constructor and from the list, which sets the ping,
 * score and vote time. Ages are measured in network-adjusted time, while the interval between
 * checks runs on GetTimeSeconds.
 */
#include "masternode/masternode_entry.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/collateral_lookup.h"
#include "masternode/local_masternode_identity.h"
#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/local_address.h"
#include "primitives/coins.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/saturating.h"
#include "util/shutdown.h"
#include "util/time.h"

CMasternode::CMasternode()
{
    nState = MASTERNODE_ENABLED;
    nProtocolVersion = PROTOCOL_VERSION;
    sigTime = GetNetworkAdjustedTime();
}

// Members not set here keep their defaults, so a new entry starts with score 0 and no ban. Taking
// the signature time as the last watchdog vote gives it a full MASTERNODE_WATCHDOG_MAX_AGE before
// Check can call it WATCHDOG_EXPIRED; a 0 would look long overdue.
CMasternode::CMasternode(const CMasternodeBroadcast& mnb)
{
    nState = mnb.nState;
    nProtocolVersion = mnb.nProtocolVersion;
    sigTime = mnb.sigTime;
    vin = CTxIn(mnb.vin.prevout);
    addr = mnb.addr;
    pubKeyCollateralAddress = mnb.pubKeyCollateralAddress;
    pubKeyMasternode = mnb.pubKeyMasternode;
    nTimeLastWatchdogVote = mnb.sigTime;
    lastPing = mnb.lastPing;
    vchSig = mnb.vchSig;
}

CMasternode::CMasternode(const CMasternode& other) : CMasternodeInfo(other)
{
    CopyFrom(other);
}

CMasternode& CMasternode::operator=(const CMasternode& other)
{
    if (this != &other) {
        CMasternodeInfo::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

// Copies just the members CMasternode adds, since both callers copy the CMasternodeInfo part
// themselves. A new member has to be added here too, or copies will not carry it.
void CMasternode::CopyFrom(const CMasternode& other)
{
    lastPing = other.lastPing;
    vchSig = other.vchSig;
    hashCollateralConfirmedBlock = other.hashCollateralConfirmedBlock;
    nLastPaidHeight = other.nLastPaidHeight;
    nPoSeScore = other.nPoSeScore;
    nPoSeBanUntil = other.nPoSeBanUntil;
    fMixingTxAllowed = other.fMixingTxAllowed;
    fSkipCollateralCheck = other.fSkipCollateralCheck;
    mapGovernanceVoteCounts = other.mapGovernanceVoteCounts;
}

CMasternodeInfo CMasternode::InfoCopy() const
{
    CMasternodeInfo info(*this);
    info.nLastPingTime = lastPing.sigTime;
    info.fValid = true;
    return info;
}

std::string CMasternode::StateName(int nStateIn)
{
    switch (nStateIn) {
    case MASTERNODE_PRE_ENABLED: return "PRE_ENABLED";
    case MASTERNODE_ENABLED: return "ENABLED";
    case MASTERNODE_EXPIRED: return "EXPIRED";
    case MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT: return "COLLATERAL_UNCONFIRMED_OR_SPENT";
    case MASTERNODE_UPDATE_REQUIRED: return "UPDATE_REQUIRED";
    case MASTERNODE_WATCHDOG_EXPIRED: return "WATCHDOG_EXPIRED";
    case MASTERNODE_NEW_START_REQUIRED: return "NEW_START_REQUIRED";
    case MASTERNODE_POSE_BAN: return "POSE_BAN";
    default: return "UNKNOWN";
    }
}

bool CMasternode::PingedWithin(int nSeconds, int64_t nTimeToCheckAt) const
{
    if (lastPing.IsEmpty()) return false;
    if (nTimeToCheckAt == -1) nTimeToCheckAt = GetNetworkAdjustedTime();
    // The comparison is strict: with a ping at 1000 and a limit of 600, a reference of 1599 passes
    // and 1600 does not. A ping dated after the reference gives a negative age and passes.
    return SaturatingSub(nTimeToCheckAt, lastPing.sigTime) < nSeconds;
}

bool CMasternode::AnnouncedWithin(int nSeconds) const
{
    return SaturatingSub(GetNetworkAdjustedTime(), sigTime) < nSeconds;
}

bool CMasternode::IsAcceptableAddress(const CNetEndpoint& endpoint)
{
    if (Params().NetworkIDString() == "regtest") return true;
    return endpoint.IsIPv4() && IsReachableAddress(endpoint) && endpoint.IsRoutable();
}

CollateralStatus CMasternode::CheckCollateralOutput(const COutPoint& outpoint, int& nHeightRet)
{
    Coin coin;
    if (!GetCollateralLookup()->GetCoin(outpoint, coin) || coin.IsSpent()) return COLLATERAL_NOT_FOUND;
    if (coin.out.nValue != MASTERNODE_COLLATERAL) return COLLATERAL_WRONG_AMOUNT;
    nHeightRet = static_cast<int>(coin.nHeight);
    return COLLATERAL_OK;
}

CollateralStatus CMasternode::CheckCollateralOutputNoHeight(const COutPoint& outpoint)
{
    int nHeight = 0;
    return CheckCollateralOutput(outpoint, nHeight);
}

arith_uint256 CMasternode::ComputeScore(const uint256& blockHash) const
{
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    // The order of the fields is part of the score: nodes agree on it when they hash the same
    // three values in the same order.
    ss << vin.prevout << hashCollateralConfirmedBlock << blockHash;
    return UintToArith256(ss.GetHash());
}

void CMasternode::SetState(int32_t nNewState, int32_t nPreviousState)
{
    nState = nNewState;
    if (nNewState != nPreviousState) {
        LogPrint("masternode", "CMasternode::Check -- Masternode %s is in %s state now\n", vin.prevout.ToStringShort(),
                 GetStateName());
    }
}

void CMasternode::Check(bool fForce)
{
    // Read before the entry's lock: the list's lock comes first.
    const bool fWatchdogActive = masternodeRegistry.IsWatchdogActive();
    LOCK(cs);
    if (ShutdownRequested()) return;
    const int64_t nNow = GetTimeSeconds();
    if (!fForce && SaturatingSub(nNow, nTimeLastCheck) < MASTERNODE_CHECK_INTERVAL) return;
    // Set before the remaining tests, so a run that stops early, for instance on a busy cs_main,
    // also starts a new interval.
    nTimeLastCheck = nNow;

    const std::string strMasternode = vin.prevout.ToStringShort();
    LogPrint("masternode", "CMasternode::Check -- Masternode %s is in %s state\n", strMasternode, GetStateName());
    // Check does not lead out of this state, not even when forced.
    if (nState == MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT) return;

    int nHeight = 0;
    if (!fSkipCollateralCheck) {
        // A caller such as CheckByMasternodeKey already holds the list's cs, which comes after
        // cs_main in the lock order. Waiting here could deadlock, so a busy lock ends the run with
        // the state unchanged.
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain.OwnsLock()) return;
        if (CheckCollateralOutputNoHeight(vin.prevout) == COLLATERAL_NOT_FOUND) {
            nState = MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT;
            LogPrint("masternode", "CMasternode::Check -- Failed to find Masternode UTXO, masternode=%s\n", strMasternode);
            return;
        }
        nHeight = chainActive.Height();
    }

    if (nState == MASTERNODE_POSE_BAN) {
        // An entry banned till 5000 is still out at height 4999 and goes on to the tests below at
        // 5000.
        if (nHeight < nPoSeBanUntil) return;
        LogPrintf("CMasternode::Check -- Masternode %s is unbanned and back in list now\n", strMasternode);
        // Takes a score equal to the ban limit just under it; otherwise the next Check would ban
        // the entry again. nState stays POSE_BAN until a test below picks another.
        if (nPoSeScore > MASTERNODE_POSE_SCORE_FLOOR) nPoSeScore--;
    } else if (nPoSeScore >= MASTERNODE_POSE_BAN_SCORE) {
        nState = MASTERNODE_POSE_BAN;
        // The ban lasts one block per listed entry: at height 1000 with 4000 entries it runs till
        // 5000.
        nPoSeBanUntil = nHeight + static_cast<int>(masternodeRegistry.EntryCount());
        LogPrintf("CMasternode::Check -- Masternode %s is banned till block %d now\n", strMasternode, nPoSeBanUntil);
        return;
    }

    const int32_t nPreviousState = nState;
    const bool fOurMasternode = IsLocalMasternodeKey(pubKeyMasternode);

    if (nProtocolVersion < MinPaymentProtocol() || (fOurMasternode && nProtocolVersion < PROTOCOL_VERSION)) {
        SetState(MASTERNODE_UPDATE_REQUIRED, nPreviousState);
        return;
    }

    // While the list is still syncing, a missing ping may simply not have arrived, so another
    // node's entry is not judged by its ping age: the three states below are kept, and the rest
    // skip to the PRE_ENABLED test.
    const bool fWaitingForPing = !IsMasternodeListSynced() && !PingedWithin(MASTERNODE_MIN_PING_INTERVAL);
    if (fWaitingForPing && !fOurMasternode) {
        if (nState == MASTERNODE_EXPIRED || nState == MASTERNODE_WATCHDOG_EXPIRED ||
            nState == MASTERNODE_NEW_START_REQUIRED) {
            LogPrint("masternode", "CMasternode::Check -- Masternode %s is in %s state, waiting for ping\n",
                     strMasternode, GetStateName());
            return;
        }
    } else {
        // Tested before expiry, so a ping that fails both limits gives NEW_START_REQUIRED rather
        // than EXPIRED.
        if (!PingedWithin(MASTERNODE_NEW_START_TIME)) {
            SetState(MASTERNODE_NEW_START_REQUIRED, nPreviousState);
            return;
        }
        const int64_t nAdjustedTime = GetNetworkAdjustedTime();
        // A late vote counts against an entry only once the node is synced and a vote for some
        // listed entry was recorded recently; if votes have stopped altogether, no entry is
        // blamed.
        const bool fWatchdogExpired = IsSynced() && fWatchdogActive &&
                                      SaturatingSub(nAdjustedTime, nTimeLastWatchdogVote) > MASTERNODE_WATCHDOG_MAX_AGE;
        LogPrint("masternode",
                 "CMasternode::Check -- outpoint=%s, nTimeLastWatchdogVote=%d, GetAdjustedTime()=%d, "
                 "fWatchdogExpired=%d\n",
                 strMasternode, nTimeLastWatchdogVote, nAdjustedTime, fWatchdogExpired ? 1 : 0);
        if (fWatchdogExpired) {
            SetState(MASTERNODE_WATCHDOG_EXPIRED, nPreviousState);
            return;
        }
        if (!PingedWithin(MASTERNODE_EXPIRATION_TIME)) {
            SetState(MASTERNODE_EXPIRED, nPreviousState);
            return;
        }
    }

    // A ping signed together with the announcement is not enough: the entry stays PRE_ENABLED
    // until a ping at least MASTERNODE_MIN_PING_INTERVAL younger than the announcement is stored.
    if (SaturatingSub(lastPing.sigTime, sigTime) < MASTERNODE_MIN_PING_INTERVAL) {
        SetState(MASTERNODE_PRE_ENABLED, nPreviousState);
        return;
    }
    SetState(MASTERNODE_ENABLED, nPreviousState);
}

void CMasternode::SetWatchdogVoteTime(int64_t nVoteTime)
{
    LOCK(cs);
    nTimeLastWatchdogVote = nVoteTime == 0 ? GetNetworkAdjustedTime() : nVoteTime;
}

void CMasternode::CountGovernanceVote(const uint256& hashGovernanceObject)
{
    mapGovernanceVoteCounts[hashGovernanceObject]++;
}

void CMasternode::ForgetGovernanceObject(const uint256& hashGovernanceObject)
{
    mapGovernanceVoteCounts.erase(hashGovernanceObject);
}

// Each queueing takes the list's cs, so a caller must not hold the entry's cs unless it already
// has the list's.
void CMasternode::MarkGovernanceObjectsDirty() const
{
    std::vector<uint256> vecDirty;
    for (const auto& [hash, nCount] : mapGovernanceVoteCounts) vecDirty.push_back(hash);
    for (const uint256& hash : vecDirty) masternodeRegistry.QueueGovernanceRecheck(hash);
}
