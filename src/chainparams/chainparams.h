// The record that makes a network what it is: consensus constants, the genesis block, message
// start bytes and ports, address prefixes, checkpoints and the masternode-layer settings. Three
// fixed records exist (main, test, regtest), built during static initialisation; start-up selects
// one and every subsystem reads it through Params(). Nothing in a record changes afterwards (only
// tests swap its public keys, before other threads run), so any thread may read it without a lock.
#ifndef ZORVANE_CHAIN_CHAINPARAMS_H
#define ZORVANE_CHAIN_CHAINPARAMS_H

#include "chainparams/consensus_params.h"
#include "primitives/block.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CDNSSeedData {
    std::string name;
    std::string host;
    CDNSSeedData(const std::string& strName, const std::string& strHost) : name(strName), host(strHost) {}
};

// A fixed peer address: IPv6 (or IPv4-mapped) bytes and a port.
struct SeedSpec6 {
    uint8_t addr[16];
    uint16_t port;
};

using MapCheckpoints = std::map<int, uint256>;

// The public keys a network's signed messages are checked against: network alerts (the key's
// bytes), sporks (hex text of the key) and upgrade notices (the key's bytes).
struct CNetworkPublicKeys {
    std::vector<unsigned char> vAlertPubKey;
    std::string strSporkPubKey;
    std::vector<unsigned char> vLighthousePubKey;
};

// Checkpoints and the chain statistics the verification-progress estimate starts from.
struct CheckpointData {
    MapCheckpoints mapCheckpoints;
    int64_t nTimeLastCheckpoint = 0;           // UNIX time of the last checkpoint block
    int64_t nTransactionsLastCheckpoint = 0;   // transactions up to and including that block
    double fTransactionsPerDay = 0.0;          // estimated transactions per day after it
};

class CChainParams
{
public:
    enum Base58Type {
        PUBKEY_ADDRESS,
        SCRIPT_ADDRESS,
        SECRET_KEY,
        EXT_PUBLIC_KEY,
        EXT_SECRET_KEY,
        MAX_BASE58_TYPES
    };

    using MessageStartChars = unsigned char[4];

    const Consensus::Params& GetConsensus() const { return consensus; }
    const MessageStartChars& MessageStart() const { return pchMessageStart; }
    const std::vector<unsigned char>& AlertKey() const { return vAlertPubKey; }
    int GetDefaultPort() const { return nDefaultPort; }
    int MaxTipAge() const { return nMaxTipAge; }
    int64_t DelayGetHeadersTime() const { return nDelayGetHeadersTime; }
    uint64_t PruneAfterHeight() const { return nPruneAfterHeight; }
    const std::vector<CDNSSeedData>& DNSSeeds() const { return vSeeds; }
    const std::vector<unsigned char>& Base58Prefix(Base58Type type) const { return base58Prefixes[type]; }
    int ExtCoinType() const { return nExtCoinType; }
    // "main", "test" or "regtest".
    const std::string& NetworkIDString() const { return strNetworkID; }
    const CBlock& GenesisBlock() const { return genesis; }
    const std::vector<SeedSpec6>& FixedSeeds() const { return vFixedSeeds; }
    bool MiningRequiresPeers() const { return fMiningRequiresPeers; }
    // Default of -checkblockindex and -checkmempool.
    bool DefaultConsistencyChecks() const { return fDefaultConsistencyChecks; }
    bool RequireStandard() const { return fRequireStandard; }
    bool MineBlocksOnDemand() const { return fMineBlocksOnDemand; }
    // The "testnet" field of the getinfo and getmininginfo replies.
    bool TestnetToBeDeprecatedFieldRPC() const { return fTestnetRPCField; }
    const CheckpointData& Checkpoints() const { return checkpointData; }
    int PoolMaxTransactions() const { return nPoolMaxTransactions; }
    int FulfilledRequestExpireTime() const { return nFulfilledRequestExpireTime; }
    // Hex text of the uncompressed key that signs sporks (empty on regtest).
    const std::string& SporkPubKey() const { return strSporkPubKey; }
    // The compressed key that signs upgrade notices; empty where notices are off (test).
    const std::vector<unsigned char>& LighthouseKey() const { return vLighthousePubKey; }

protected:
    friend CNetworkPublicKeys SwapNetworkPublicKeysForTesting(const std::string& chain, CNetworkPublicKeys keys);

    // Every member empty or zero; the network constructors fill them in.
    CChainParams() = default;

    Consensus::Params consensus;
    MessageStartChars pchMessageStart = {0, 0, 0, 0};
    std::vector<unsigned char> vAlertPubKey;
    int nDefaultPort = 0;
    int32_t nMaxTipAge = 0;
    int64_t nDelayGetHeadersTime = 0;
    uint64_t nPruneAfterHeight = 0;
    std::vector<CDNSSeedData> vSeeds;
    std::vector<unsigned char> base58Prefixes[MAX_BASE58_TYPES];
    int nExtCoinType = 0;
    std::string strNetworkID;
    CBlock genesis;
    std::vector<SeedSpec6> vFixedSeeds;
    bool fMiningRequiresPeers = false;
    bool fDefaultConsistencyChecks = false;
    bool fRequireStandard = false;
    bool fMineBlocksOnDemand = false;
    bool fTestnetRPCField = false;
    CheckpointData checkpointData;
    int nPoolMaxTransactions = 0;
    int nFulfilledRequestExpireTime = 0;
    std::string strSporkPubKey;
    std::vector<unsigned char> vLighthousePubKey;
};

// The genesis block every network starts from: a version-1 block with a zero previous hash
// whose one coinbase carries the project's genesis text and pays nReward to the genesis key.
CBlock CreateGenesisBlock(uint32_t nTime, uint32_t nNonce, uint32_t nBits, const CAmount& nReward);

// The selected network's record. Before SelectParams the assertion "pCurrentParams" stops the
// program.
const CChainParams& Params();

// The record of a network by its exact name ("main", "test", "regtest"); needs no selection.
// Any other name throws std::runtime_error "Params: Unknown chain <name>.".
const CChainParams& Params(const std::string& chain);

// Selects the base parameters (SelectBaseParams) and then the record of chain. An unknown name
// throws from SelectBaseParams before either selection changes. Called once at start-up, on the
// main thread, before any other thread reads Params().
void SelectParams(const std::string& chain);

// Test-only: gives the named network's record the keys given and returns those it held, so that a
// test checks messages signed with keys it made and puts the built-in keys back afterwards. No
// other thread may read the record meanwhile. An unknown name throws as Params(chain) does.
CNetworkPublicKeys SwapNetworkPublicKeysForTesting(const std::string& chain, CNetworkPublicKeys keys);

#endif  // ZORVANE_CHAIN_CHAINPARAMS_H
