// CCloakPay: the vocabulary that the mixing server, the mixing client and the wallet share: the
// standard denominations and their bit sets, the collateral test, the pool states, messages and
// status values, the protocol's constants, and the node-wide store of masternode-signed mixing
// transactions (mapNXTX). Every member is static.
#ifndef ZORVANE_CLOAKPAY_CLOAKPAY_H
#define ZORVANE_CLOAKPAY_CLOAKPAY_H

#include "p2p/mixing_broadcast.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"
#include "util/amount.h"
#include "util/sync.h"
#include "wallet/cloakpay_denominations.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBlock;
class CBlockIndex;

// Session states; signed 32-bit on the wire.
enum PoolState : int32_t {
    POOL_STATE_IDLE = 0,
    POOL_STATE_QUEUE = 1,
    POOL_STATE_ACCEPTING_ENTRIES = 2,
    POOL_STATE_SIGNING = 3,
    POOL_STATE_ERROR = 4,
    POOL_STATE_SUCCESS = 5,
};

// The verdict of "nxsu"; signed 32-bit on the wire.
enum PoolStatusUpdate : int32_t {
    STATUS_REJECTED = 0,
    STATUS_ACCEPTED = 1,
};

// The reason carried by "nxsu" and "nxc"; signed 32-bit on the wire.
enum PoolMessage : int32_t {
    MSG_ALREADY_HAVE_INPUT = 0,
    MSG_NO_MATCHING_DENOM,
    MSG_ENTRIES_FULL,
    MSG_INCOMPATIBLE_TX,
    MSG_FEES_TOO_HIGH,
    MSG_INVALID_COLLATERAL,
    MSG_INVALID_INPUT,
    MSG_INVALID_SCRIPT,
    MSG_INVALID_TX,
    MSG_ENTRY_TOO_LARGE,
    MSG_NOT_IN_LIST,
    MSG_INCOMPATIBLE_MODE,
    MSG_NONSTANDARD_PUBKEY,
    MSG_NOT_A_MASTERNODE,
    MSG_QUEUE_FULL,
    MSG_TOO_RECENT,
    MSG_SESSION_INCOMPLETE,
    MSG_MISSING_TX,
    MSG_INCOMPATIBLE_VERSION,
    MSG_NO_ERROR,
    MSG_SUCCESS,
    MSG_ENTRIES_ADDED,
    MSG_POOL_MIN = MSG_ALREADY_HAVE_INPUT,
    MSG_POOL_MAX = MSG_ENTRIES_ADDED,
};

// Every mixing message, queue relay and broadcast announcement needs a peer of this protocol.
inline constexpr int MIN_MIXING_PROTO_VERSION = 70208;
// Most inputs, and most outputs, of one entry.
inline constexpr size_t MIXING_ENTRY_MAX_SIZE = 9;
// Seconds of network-adjusted time a queue announcement lives.
inline constexpr int64_t MIXING_QUEUE_TIMEOUT = 30;
// Seconds without a step before a session in QUEUE or ACCEPTING_ENTRIES, or in SIGNING, ends.
inline constexpr int MIXING_SESSION_TIMEOUT = 30;
inline constexpr int MIXING_SIGNING_TIMEOUT = 15;
// Session identifiers are drawn from 1 to this.
inline constexpr int MIXING_SESSION_ID_MAX = 999999;
// What the pool adds for a mixing transaction, so that its zero fee passes.
inline constexpr double MIXING_PRIORITY_DELTA = 1000;
inline constexpr CAmount MIXING_FEE_DELTA = PILTS_PER_COIN / 10;
// A draw from 0 to 99 at most this charges an uncooperative participant, and a completed
// session's collateral.
inline constexpr int MIXING_CHARGE_CHANCE = 33;
inline constexpr int MIXING_RANDOM_CHARGE_CHANCE = 10;
// Milliseconds between the passes of the server thread.
inline constexpr int MIXING_THREAD_TICK = 1000;

// The standard denominations, largest first, once InitDenominations has run; empty before.
extern std::vector<CAmount> vecDenominations;

// The broadcast transactions by transaction hash; guarded by cs_mapnxtx, taken after cs_main.
extern CCriticalSection cs_mapnxtx;
extern std::map<uint256, CNocmixBroadcastTx> mapNXTX;

class CCloakPay
{
public:
    // Fills vecDenominations with the standard denominations. Start-up, before the mixing threads.
    static void InitDenominations();

    static bool IsStandardDenomination(CAmount nAmount) { return ::IsStandardDenomination(nAmount); }
    static bool IsCollateralValue(CAmount nAmount) { return ::IsCollateralValue(nAmount); }
    // See wallet/cloakpay_denominations.h.
    static bool DecodeDenominationBits(int nDenom, std::vector<int>& vecBitsRet)
    {
        return ::DecodeDenominationBits(nDenom, vecBitsRet);
    }
    // The bits of the denominations the outputs use; 0 when one output is not a denomination, or
    // for none. With fRandomSingle one bit at most, of a used denomination, chosen by fair draws
    // from bit 0 upward (0 when no draw falls on a used one).
    static int DenominationBitsForOutputs(const std::vector<CTxOut>& vecTxOut, bool fRandomSingle);
    // One randomly chosen denomination among the amounts, as a bit set.
    static int DenominationBitsForAmounts(const std::vector<CAmount>& vecAmounts);
    // "10.0001+1.00001" and so on; "non-denom" for no bit, "out-of-bounds" for a set too large.
    static std::string DenominationsText(int nDenom);

    // A signed collateral: outputs, lock time 0, pay-to-key-hash outputs only, known unspent
    // inputs, every value and both totals in the money range, at least CLOAKPAY_COLLATERAL of fee,
    // a dry run through the pool that passes, and input scripts that verify against the coins they
    // spend under the standard flags.
    // Never adds it to the pool. Takes cs_main; callers may hold cs_nocmix, not cs_mapnxtx.
    static bool IsCollateralValid(const CTransaction& txCollateral);

    // The message's user text, translated; "Unknown response." outside the known ids.
    static std::string GetMessageByID(PoolMessage nMessageID);

    // ---- The broadcast-transaction store; each takes cs_mapnxtx for its whole run.

    // Inserts under the transaction hash unless a record is stored there already.
    static void StoreNXTX(const CNocmixBroadcastTx& nxtx);
    // A copy of the stored record; the empty record (IsSet false) when none is stored.
    static CNocmixBroadcastTx FindNXTX(const uint256& hash);
    // Removes the records expired at nHeight.
    static void CheckNXTXes(int nHeight);
    // A new tip outside initial download: expiry at its height, unless the tip is null, the node
    // runs in lite mode or the masternode list is not synchronised yet.
    static void NotifyBlockTip(const CBlockIndex* pindex);
    // A stored record's transaction entered a block (its height recorded) or left one, or the
    // pool (pblock null: unconfirmed again). Coinbases are ignored. Takes cs_main, then cs_mapnxtx.
    static void UpdateNXTXConfirmation(const CTransaction& tx, const CBlock* pblock);
};

#endif // ZORVANE_CLOAKPAY_CLOAKPAY_H
