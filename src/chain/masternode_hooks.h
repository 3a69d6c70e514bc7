// What block and transaction validation asks of the masternode layer (sporks, SwiftLock locks,
// masternode payees, the block value and payee rules), behind one replaceable interface.
//
// The defaults are the answers of a node whose masternode layer holds no masternode, no lock and
// no vote, has never synchronised, and keeps every spork at its built-in value. The masternode
// layer installs its own implementation at start-up, before other threads validate anything.
#ifndef ZORVANE_CHAIN_MASTERNODE_HOOKS_H
#define ZORVANE_CHAIN_MASTERNODE_HOOKS_H

#include "util/amount.h"

#include <cstdint>
#include <memory>
#include <string>

class CBlock;
class COutPoint;
class CScript;
class CTransaction;
class uint256;

class CMasternodeLayerHooks
{
public:
    virtual ~CMasternodeLayerHooks() = default;

    // The spork's value lies before GetNetworkAdjustedTime(). Default: the built-in values; an
    // unknown id logs "CSporkManager::IsSporkActive -- Unknown Spork ID %d" (category "spork")
    // and counts as off.
    virtual bool IsSporkActive(int nSporkID) const;
    // The spork's value (for SPORK_5_SWIFTLOCK_MAX_VALUE a whole number of coins). Default: the
    // built-in value; an unknown id gives SPORK_VALUE_OFF.
    virtual int64_t GetSporkValue(int nSporkID) const;

    // The id of the transaction holding a completed SwiftLock on outpoint; false when the outpoint
    // is not locked. Default: nothing is locked.
    virtual bool GetLockedOutPointTxHash(const COutPoint& outpoint, uint256& hashTxRet) const;
    // An accepted lock request is stored for the transaction. Default: none is.
    virtual bool HasTxLockRequest(const uint256& txHash) const;
    // Whether tx, taken as a lock request, passes the lock request's own validity test. Default:
    // false (without the masternode layer no lock request can be judged; none is stored anyway).
    virtual bool IsTxLockRequestValid(const CTransaction& tx) const;

    // The best-voted payee script of a height; false when the height has no payee record.
    // Default: no height has one.
    virtual bool GetBlockPayeeScript(int nBlockHeight, CScript& payeeRet) const;
    // The protocol version of the masternode whose collateral key pays to payee; false when there
    // is none. Default: the list is empty.
    virtual bool FindInfoByPayee(const CScript& payee, int& nProtocolVersionRet) const;

    // Whether the coinbase (block.vtx[0]; the block passed CheckBlock) may pay out what it pays at
    // nBlockHeight, given the reward the caller allows (fees plus the allowed subsidy). Clears
    // strErrorRet and sets it when the answer is no. Default: the rules of a node whose masternode
    // layer is not synchronised.
    virtual bool IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward,
                                   std::string& strErrorRet) const;
    // Whether the coinbase pays the masternode or superblock it must. Default: true (from the
    // QVXO height on nothing is required; below it an unsynchronised node accepts every payee).
    virtual bool IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const;
};

// Installs the masternode layer's implementation; null brings back the defaults. Thread-safe, but
// meant for start-up and tests: validation running at the same time sees either one.
void SetMasternodeLayerHooks(std::shared_ptr<const CMasternodeLayerHooks> hooks);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<const CMasternodeLayerHooks> GetMasternodeLayerHooks();

// The calls of validation, each forwarded to the installed implementation.
bool IsSporkActive(int nSporkID);
int64_t GetSporkValue(int nSporkID);
bool GetLockedOutPointTxHash(const COutPoint& outpoint, uint256& hashTxRet);
bool HasTxLockRequest(const uint256& txHash);
bool IsTxLockRequestValid(const CTransaction& tx);
bool GetBlockPayeeScript(int nBlockHeight, CScript& payeeRet);
bool FindInfoByPayee(const CScript& payee, int& nProtocolVersionRet);
bool IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward, std::string& strErrorRet);
bool IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward);

#endif // ZORVANE_CHAIN_MASTERNODE_HOOKS_H
