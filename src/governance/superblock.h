// Superblocks: blocks at the superblock heights whose coinbase also pays the payees of a funded
// trigger. CSuperblock is the parsed form of one stored trigger (its event height and payments);
// the trigger list (governance_triggers.h) holds one per stored trigger, and CSuperblockManager
// answers block validation, coinbase filling and the RPC.
//
// Locks: everything that reads the governance store runs under governance.cs (recursive). The
// CSuperblockManager operations take it themselves; the CSuperblock constructor and IsValid expect
// the caller to hold it. The height and limit helpers take no lock.
#ifndef ZORVANE_GOVERNANCE_SUPERBLOCK_H
#define ZORVANE_GOVERNANCE_SUPERBLOCK_H

#include "governance/governance_object.h"
#include "primitives/script.h"
#include "script/standard.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The non-empty pieces of strText between any of the delimiter characters; no trimming.
std::vector<std::string> SplitNonEmpty(const std::string& strText, const std::string& strDelimiters);
// A decimal QVX amount with at most 8 decimals, at most MAX_MONEY, in pilts; throws
// std::runtime_error with the reason.
CAmount ParsePaymentAmount(const std::string& strAmount);

// One payee of a superblock.
class CGovernancePayment
{
public:
    CScript script;
    CAmount nAmount = 0;

    CGovernancePayment() = default;
    // Logs and stays invalid when the payee script cannot be built.
    CGovernancePayment(const CTxDestination& dest, const std::string& strAddress, CAmount nAmountIn);
    bool IsValid() const { return fValid; }

private:
    bool fValid = false;
};

enum SuperblockStatus : int32_t {
    SUPERBLOCK_VALID = 0,
    SUPERBLOCK_INVALID = 1,
    SUPERBLOCK_UNKNOWN = 4,
};

class CSuperblock : public CGovernanceObject
{
public:
    // The stored trigger with the hash, parsed. Throws std::runtime_error (or the JSON library's
    // error) when it is missing, no trigger or malformed. The caller holds governance.cs.
    explicit CSuperblock(const uint256& nHash);

    static bool IsSuperblockHeight(int nBlockHeight);
    static CAmount GetPaymentsLimit(int nBlockHeight);

    const uint256& GetGovernanceObjectHash() const { return nGovObjHash; }
    int GetBlockStart() const { return nEpochStart; }
    int32_t GetStatus() const { return nStatus; }
    void SetStatus(int32_t nStatusIn) { nStatus = nStatusIn; }
    int CountPayments() const { return static_cast<int>(vecPayments.size()); }
    bool GetPayment(int nPaymentIndex, CGovernancePayment& paymentRet) const;
    CAmount GetPaymentsTotalAmount() const;
    // The stored trigger object, or null; the caller holds governance.cs while it uses it.
    CGovernanceObject* GetGovernanceObject() const;

    // Whether the coinbase pays these payments in order within the limits. The caller holds
    // governance.cs.
    bool IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const;

private:
    uint256 nGovObjHash;
    int32_t nEpochStart = 0;
    int32_t nStatus = SUPERBLOCK_UNKNOWN;
    std::vector<CGovernancePayment> vecPayments;

    void ParsePaymentSchedule(const std::string& strPaymentAddresses, const std::string& strPaymentAmounts);
};

using CSuperblock_sptr = std::shared_ptr<CSuperblock>;

// The last superblock height at or below nBlockHeight (0 before the first) and the next one above.
void GetSuperblockNeighbours(int nBlockHeight, int& nLastRet, int& nNextRet);

// Stateless; each operation takes governance.cs, except FindBestSuperblock, whose caller holds it.
class CSuperblockManager
{
public:
    // Some trigger for the height carries the cached funding flag.
    static bool IsSuperblockTriggered(int nBlockHeight);
    // A winner exists and the coinbase pays it correctly.
    static bool IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward);
    // Appends the winner's payments to txNew and to voutSuperblockRet (cleared first); nothing
    // changes without a winner.
    static void CreateSuperblock(CMutableTransaction& txNew, int nBlockHeight, std::vector<CTxOut>& voutSuperblockRet);
    // The winner's payee addresses, comma-separated; "error" without a winner.
    static std::string GetRequiredPaymentsString(int nBlockHeight);
    // The funded trigger with the highest absolute funding yes count for the height (ties to the
    // first in the list); psuperblockRet is set only when a better candidate is met.
    static bool FindBestSuperblock(CSuperblock_sptr& psuperblockRet, int nBlockHeight);
};

#endif // ZORVANE_GOVERNANCE_SUPERBLOCK_H
