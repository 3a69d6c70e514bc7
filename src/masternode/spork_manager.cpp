/*
 * Keeps the spork values this node has signed and answers lookups from them first, then from the
 * built-in table. A new value is signed with the stored key, entered in two maps, one by spork id
 * for lookups and one by message hash for inventory requests, and then announced. Peers can ask
 * for the active messages, but what they send changes nothing. SetPrivKey has to succeed before a
 * value can be signed, and acting on a value is a separate step left to the caller.
 */
#include "masternode/spork_manager.h"

#include "chain/spork_defaults.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/time.h"
#include "validation/chain_activation.h"

#include <utility>
#include <vector>

CSporkManager sporkRegistry;

namespace {

struct SporkName {
    int nSporkID;
    const char* pszName;
};

// Table order: the listings and the name lookup follow it.
constexpr SporkName SPORK_NAMES[] = {
    {SPORK_2_SWIFTLOCK_ENABLED, "SPORK_2_SWIFTLOCK_ENABLED"},
    {SPORK_3_SWIFTLOCK_BLOCK_FILTERING, "SPORK_3_SWIFTLOCK_BLOCK_FILTERING"},
    {SPORK_5_SWIFTLOCK_MAX_VALUE, "SPORK_5_SWIFTLOCK_MAX_VALUE"},
    {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT"},
    {SPORK_9_SUPERBLOCKS_ENABLED, "SPORK_9_SUPERBLOCKS_ENABLED"},
    {SPORK_10_MASTERNODE_PAY_UPDATED_NODES, "SPORK_10_MASTERNODE_PAY_UPDATED_NODES"},
    {SPORK_12_RECONSIDER_BLOCKS, "SPORK_12_RECONSIDER_BLOCKS"},
    {SPORK_13_OLD_SUPERBLOCK_FLAG, "SPORK_13_OLD_SUPERBLOCK_FLAG"},
    {SPORK_14_REQUIRE_VIGILOR_FLAG, "SPORK_14_REQUIRE_VIGILOR_FLAG"},
};

} // namespace

// An empty reprocessor is replaced here, so reprocessBlocks always holds a callable and
// ExecuteSpork can invoke it without a test.
CSporkManager::CSporkManager(BlockReprocessor reprocessor)
    : reprocessBlocks(reprocessor ? std::move(reprocessor) : BlockReprocessor(&ReprocessBlocks))
{
}

void CSporkManager::ProcessSpork(CNode* pfrom, const std::string& strCommand, CDataStream&, CConnman& connman)
{
    if (fLiteMode) return;
    if (strCommand == NetCommand::SPORK) {
        LogPrint("spork", "CSporkManager::ProcessSpork -- ignored: sporks are fixed in QVX Original\n");
        return;
    }
    if (strCommand != NetCommand::GETSPORKS) return;
    std::vector<CSporkMessage> vSporks;
    {
        // The messages are copied under the lock and sent after it is released, so sending never
        // runs with cs held. The map's order gives the ascending ids.
        LOCK(cs);
        for (const auto& entry : mapActiveSporks) vSporks.push_back(entry.second);
    }
    for (const CSporkMessage& spork : vSporks) connman.SendMsg(pfrom, 0, 0, NetCommand::SPORK, spork);
}

// The shared lookup behind GetSporkValue and IsSporkActive. The node's own value wins over the
// built-in one; false means that neither source knows the id.
bool CSporkManager::LookUpValue(int nSporkID, int64_t& nValueRet) const
{
    {
        LOCK(cs);
        const auto it = mapActiveSporks.find(nSporkID);
        if (it != mapActiveSporks.end()) {
            nValueRet = it->second.nValue;
            return true;
        }
    }
    return GetBuiltInSporkValue(nSporkID, nValueRet);
}

int64_t CSporkManager::GetSporkValue(int nSporkID) const
{
    int64_t nValue = 0;
    if (LookUpValue(nSporkID, nValue)) return nValue;
    LogPrint("spork", "CSporkManager::GetSporkValue -- Unknown Spork ID %d\n", nSporkID);
    return -1;
}

bool CSporkManager::IsSporkActive(int nSporkID) const
{
    int64_t nValue = 0;
    if (!LookUpValue(nSporkID, nValue)) {
        LogPrint("spork", "CSporkManager::IsSporkActive -- Unknown Spork ID %d\n", nSporkID);
        nValue = SPORK_VALUE_OFF;
    }
    // The value is read as a time and compared strictly: with the clock at 1000, a value of 999 is
    // on, while 1000 is still off.
    return nValue < GetNetworkAdjustedTime();
}

std::string CSporkManager::GetSporkNameByID(int nSporkID)
{
    for (const SporkName& entry : SPORK_NAMES) {
        if (entry.nSporkID == nSporkID) return entry.pszName;
    }
    LogPrint("spork", "CSporkManager::GetSporkNameByID -- Unknown Spork ID %d\n", nSporkID);
    return "Unknown";
}

int CSporkManager::GetSporkIDByName(const std::string& strName)
{
    for (const SporkName& entry : SPORK_NAMES) {
        if (strName == entry.pszName) return entry.nSporkID;
    }
    LogPrint("spork", "CSporkManager::GetSporkIDByName -- Unknown Spork name '%s'\n", strName);
    return -1;
}

bool CSporkManager::SetPrivKey(const std::string& strKey)
{
    // A throwaway message that is never stored or relayed. Sign only proves that the key matches
    // its own public half; CheckSignature proves that it is the network's spork key.
    CSporkMessage spork(0, 0, 0);
    spork.Sign(strKey); // only the check below decides
    if (!spork.CheckSignature()) return false;
    LogPrintf("CSporkManager::SetPrivKey -- Successfully initialized as spork signer\n");
    LOCK(cs);
    strSignerKey = strKey;
    return true;
}

bool CSporkManager::SignAndStoreSpork(int nSporkID, int64_t nValue, CSporkMessage& sporkRet)
{
    CSporkMessage spork(nSporkID, nValue, GetNetworkAdjustedTime());
    std::string strKey;
    {
        LOCK(cs);
        // Copied so that signing runs without the lock. Without a configured key the copy is empty
        // and Sign decides the outcome.
        strKey = strSignerKey;
    }
    if (!spork.Sign(strKey)) return false;
    {
        LOCK(cs);
        // Both maps change under one lock. The entry by id replaces the previous value, while
        // earlier messages stay available under their own hashes.
        mapSporkMessages[spork.GetHash()] = spork;
        mapActiveSporks[nSporkID] = spork;
    }
    sporkRet = spork;
    return true;
}

bool CSporkManager::SignAndRelaySpork(int nSporkID, int64_t nValue, CConnman& connman)
{
    // Stored before it is announced, so that a peer's request for the item finds it.
    CSporkMessage spork;
    if (!SignAndStoreSpork(nSporkID, nValue, spork)) return false;
    spork.Relay(connman);
    return true;
}

void CSporkManager::ExecuteSpork(int nSporkID, int64_t nValue)
{
    if (nSporkID != SPORK_12_RECONSIDER_BLOCKS || nValue <= 0) return;
    {
        LOCK(cs);
        // With the last run at 1000, a call at 1599 has 599 seconds elapsed and is refused; at
        // 1600 it passes.
        const int64_t nElapsed = GetTimeSeconds() - nLastReconsiderTime;
        // The first run after start is never too soon.
        if (nLastReconsiderTime != 0 && nElapsed < SPORK_RECONSIDER_MIN_INTERVAL) {
            LogPrint("spork", "CSporkManager::ExecuteSpork -- ERROR: Trying to reconsider blocks, too soon - %d/%d\n",
                     nElapsed, SPORK_RECONSIDER_MIN_INTERVAL);
            return;
        }
        // Judged on the whole 64-bit value: a large one is never cut down into range.
        if (nValue > SPORK_RECONSIDER_MAX_BLOCKS) {
            LogPrintf("CSporkManager::ExecuteSpork -- ERROR: Trying to reconsider too many blocks %d/%d\n", nValue,
                      SPORK_RECONSIDER_MAX_BLOCKS);
            return;
        }
        // Recorded before the work starts and under the same lock as the test, so a second caller
        // arriving during the reprocessing is refused. A request refused for its size returns
        // earlier and does not use up the interval.
        nLastReconsiderTime = GetTimeSeconds();
    }
    LogPrintf("CSporkManager::ExecuteSpork -- Reconsider Last %d Blocks\n", nValue);
    // Called after the lock is released. The checks above leave 1 to 576, so the narrowing to int
    // loses nothing.
    reprocessBlocks(static_cast<int>(nValue));
}

bool CSporkManager::HasSporkMessage(const uint256& hash) const
{
    LOCK(cs);
    return mapSporkMessages.count(hash) > 0;
}

bool CSporkManager::CopySporkMessage(const uint256& hash, CDataStream& payload) const
{
    LOCK(cs);
    const auto it = mapSporkMessages.find(hash);
    if (it == mapSporkMessages.end()) return false;
    payload << it->second;
    return true;
}
