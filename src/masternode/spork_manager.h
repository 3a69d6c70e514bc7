// The node's sporks: the values it set itself under the spork signing key, over the built-in
// table (chain/spork_defaults.h). A value received from a peer is never adopted. Nothing is
// written to disk: a restart brings every spork back to its built-in value.
//
// One lock (cs) guards the key, both tables and the reconsideration time; it is never held while
// calling the connection manager or the block reprocessing. Every member may be called from any
// thread.
#ifndef ZORVANE_MASTERNODE_SPORK_MANAGER_H
#define ZORVANE_MASTERNODE_SPORK_MANAGER_H

#include "masternode/spork_message.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CConnman;
class CNode;

// The first and last ids the spork listings walk.
inline constexpr int SPORK_START = 10001;
inline constexpr int SPORK_END = 10013;
// The most blocks one reconsideration may reach back, and the least seconds between two.
inline constexpr int64_t SPORK_RECONSIDER_MAX_BLOCKS = 576;
inline constexpr int64_t SPORK_RECONSIDER_MIN_INTERVAL = 600;

class CSporkManager
{
public:
    using BlockReprocessor = std::function<void(int nBlocks)>;

    // reprocessor: what a reconsideration runs (ReprocessBlocks when empty).
    explicit CSporkManager(BlockReprocessor reprocessor = {});

    // "spork" is logged and dropped (nothing read, stored, relayed or answered); "getsporks" is
    // answered with one "spork" per id this node set, in ascending id order. Nothing in lite mode
    // or for other commands.
    void ProcessSpork(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);

    // The value this node set, else the built-in value; -1 (logged) for an unknown id.
    int64_t GetSporkValue(int nSporkID) const;
    // Whether the value lies before the network-adjusted time; an unknown id counts as off.
    bool IsSporkActive(int nSporkID) const;
    // The table's name, "Unknown" for any other id; and back (exact match), -1 for any other name.
    static std::string GetSporkNameByID(int nSporkID);
    static int GetSporkIDByName(const std::string& strName);

    // Keeps strKey as the signing key when a test message it signs verifies under the network's
    // spork public key; false leaves the manager as it was. The key never reaches the log.
    bool SetPrivKey(const std::string& strKey);
    // Signs the value at the network-adjusted time, keeps it as this node's value of the id and
    // relays it. False (nothing stored or relayed) when signing fails, also without a key.
    bool SignAndRelaySpork(int nSporkID, int64_t nValue, CConnman& connman);
    // Signs and stores as SignAndRelaySpork does, without relaying: the stored message, or false.
    bool SignAndStoreSpork(int nSporkID, int64_t nValue, CSporkMessage& sporkRet);
    // Acts on a value just set: SPORK_12_RECONSIDER_BLOCKS with 1..576 blocks reprocesses them,
    // at most once in 600 seconds; anything else does nothing.
    void ExecuteSpork(int nSporkID, int64_t nValue);

    // The message this node signed with the hash: known, and its wire form appended to payload.
    bool HasSporkMessage(const uint256& hash) const;
    bool CopySporkMessage(const uint256& hash, CDataStream& payload) const;

private:
    bool LookUpValue(int nSporkID, int64_t& nValueRet) const;

    mutable CCriticalSection cs;
    std::string strSignerKey;                           // cs; memory only, never logged
    std::map<int, CSporkMessage> mapActiveSporks;       // cs; by id, only added or replaced
    std::map<uint256, CSporkMessage> mapSporkMessages;  // cs; every message signed this run
    int64_t nLastReconsiderTime = 0;                    // cs
    BlockReprocessor reprocessBlocks;
};

// The node's one spork manager.
extern CSporkManager sporkRegistry;

#endif // ZORVANE_MASTERNODE_SPORK_MANAGER_H
