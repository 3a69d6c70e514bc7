/*
 * Lets a miner work on a block of this chain through merged mining: one command makes a block and
 * returns its hash and target, the other takes the proof found for that hash. Both meet in a cache
 * of built blocks, looked up by payout script when work is handed out and by block hash when it
 * comes back. The cache holds blocks on one tip, and the first creation call that reaches it on
 * another tip empties it. The submitted block is processed with no cache lock held.
 */
#include "rpc/mining.h"

#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "mining/block_template.h"
#include "mining/extra_nonce.h"
#include "mining/lighthouse_mining.h"
#include "net/connman.h"
#include "rpc/block_check_result.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "script/standard.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <map>
#include <memory>
#include <stdexcept>

namespace {

// The merged-mining block cache. Lock order: cs_main before cs_auxblockCache. The tip, counter,
// time and extra nonce are written with both held.
CCriticalSection cs_auxblockCache;
// Keeps every block built since the cache was last emptied, not just the latest per script, so
// older work can still be submitted.
std::map<uint256, std::shared_ptr<CBlockTemplate>> auxBlocksByHash;
// The hash of the newest block built for each script; a newer build replaces it and leaves the
// older block in auxBlocksByHash.
std::map<CScript, uint256> auxHashByScript;
const CBlockIndex* auxCacheTip = nullptr;
// Kept with the tip, so that a new entry at a freed entry's address is never taken for it.
uint256 auxCacheTipHash;
// The pool's change counter at the latest build for any script; with the build time below, this
// one pair serves all cached blocks.
unsigned int auxTxUpdates = 0;
int64_t auxBuildTime = 0;
// Lives on across builds and tips: it is passed to BumpExtraNonce for each new block and not reset
// with the cache.
unsigned int auxExtraNonce = 0;

// A cached block is handed out again while the pool is unchanged or for this long after the
// latest build.
constexpr int64_t AUX_BLOCK_REUSE_SECONDS = 60;
// This number and the next only fill the refusal text. TooManySameAlgoBlocks is not passed them,
// so a change of the rule has to be repeated here.
constexpr int SAME_ALGO_LIMIT_BLOCKS = 6;
constexpr int SAME_ALGO_QUIET_MINUTES = 60;

// A new merge-mined block paying scriptPubKey on pindexPrev, entered in the cache. Requires cs_main
// and cs_auxblockCache.
std::shared_ptr<CBlockTemplate> BuildAuxBlock(const CScript& scriptPubKey, const CBlockIndex* pindexPrev)
{
    std::shared_ptr<CBlockTemplate> pblocktemplate = CreateNewBlock(Params(), scriptPubKey, ALGO_AUXPOW);
    if (!pblocktemplate) throw JSONRPCError(RPC_OUT_OF_MEMORY, "out of memory");
    auxTxUpdates = mempool.GetTransactionsUpdated();
    auxBuildTime = GetTimeSeconds();

    CBlock& block = pblocktemplate->block;
    BumpExtraNonce(block, pindexPrev, auxExtraNonce);

    // Taken after BumpExtraNonce has worked on the block: the miner sends this hash back, so it
    // must be that of the finished block.
    const uint256 hash = block.GetHash();
    auxBlocksByHash[hash] = pblocktemplate;
    auxHashByScript[scriptPubKey] = hash;
    return pblocktemplate;
}

// The cached block for scriptPubKey when it may be handed out again; null otherwise. Empties the
// cache when it belongs to another tip. Requires cs_main and cs_auxblockCache.
std::shared_ptr<CBlockTemplate> CachedAuxBlock(const CScript& scriptPubKey, const CBlockIndex* pindexPrev)
{
    if (auxCacheTip != pindexPrev || auxCacheTipHash != pindexPrev->GetBlockHash()) {
        auxBlocksByHash.clear();
        auxHashByScript.clear();
        auxCacheTip = pindexPrev;
        auxCacheTipHash = pindexPrev->GetBlockHash();
        return nullptr;
    }
    auto itHash = auxHashByScript.find(scriptPubKey);
    if (itHash == auxHashByScript.end()) return nullptr;
    auto itBlock = auxBlocksByHash.find(itHash->second);
    if (itBlock == auxBlocksByHash.end()) return nullptr;
    // Both conditions must hold for a rebuild. With a changed pool, a block built 60 seconds ago
    // is still reused and at 61 seconds it is not; with an unchanged pool its age does not matter.
    if (mempool.GetTransactionsUpdated() != auxTxUpdates && GetTimeSeconds() - auxBuildTime > AUX_BLOCK_REUSE_SECONDS) {
        return nullptr;
    }
    return itBlock->second;
}

} // namespace

UniValue createauxblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "createauxblock <address>\n"
            "\ncreate a new block and return information required to merge-mine it.\n"
            "\nArguments:\n"
            "1. address      (string, required) specify coinbase transaction payout address\n"
            "\nResult:\n"
            "{\n"
            "  \"hash\"               (string) hash of the created block\n"
            "  \"chainid\"            (numeric) chain ID for this block\n"
            "  \"previousblockhash\"  (string) hash of the previous block\n"
            "  \"coinbasevalue\"      (numeric) value of the block's coinbase\n"
            "  \"bits\"               (string) compressed target of the block\n"
            "  \"height\"             (numeric) height of the block\n"
            "  \"target\"             (string) target in reversed byte order\n"
            "  \"_target\"            (string) the same as \"target\"\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("createauxblock", "\"address\"") + HelpExampleRpc("createauxblock", "\"address\""));
    }
    const CFerroxAddress address(params[0].get_str());
    if (!address.IsValid()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid coinbase payout address");
    // Serves both as the coinbase payout and as the cache key, so repeated calls with one address
    // can share a block.
    const CScript scriptPubKey = GetScriptForDestination(address.Get());

    const CChainParams& chainparams = Params();
    if (!g_connman) throw JSONRPCError(RPC_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    // Chains that mine on demand are let through here and at the next check, so they can create
    // blocks without peers.
    if (g_connman->CountNodes(CONNECTIONS_ALL) == 0 && !chainparams.MineBlocksOnDemand()) {
        throw JSONRPCError(RPC_CLIENT_NOT_CONNECTED, "Zorvane is not connected!");
    }
    if (IsInitialBlockDownload() && !chainparams.MineBlocksOnDemand()) {
        throw JSONRPCError(RPC_CLIENT_IN_INITIAL_DOWNLOAD, "Zorvane is downloading blocks...");
    }
    CheckLighthouseMining();

    // Held to the end of the call, so the tip that passes the checks is the one built on, and no
    // other call changes the cache meanwhile.
    LOCK2(cs_main, cs_auxblockCache);
    const Consensus::Params& consensus = chainparams.GetConsensus();
    const CBlockIndex* pindexPrev = chainActive.Tip();
    const int nHeight = pindexPrev->nHeight + 1;
    // nHeight is the new block's height: with the fork at 1000, a tip at 998 is refused and a tip
    // at 999 is accepted.
    if (nHeight < consensus.nQVXOHeight) {
        throw JSONRPCError(RPC_MISC_ERROR, "merged mining is not active until the QVXO fork");
    }
    const int algo = nHeight >= consensus.nAuxPowAlgoHeight ? ALGO_AUXPOW : ALGO_SHA256D;
    if (TooManySameAlgoBlocks(pindexPrev, algo, GetNetworkAdjustedTime(), consensus)) {
        throw JSONRPCError(RPC_MISC_ERROR,
                           FormatToString("too-many-same-algo: %d sha256d blocks in a row, waiting for another algo "
                                          "or %d minutes of quiet",
                                          SAME_ALGO_LIMIT_BLOCKS, SAME_ALGO_QUIET_MINUTES));
    }

    std::shared_ptr<CBlockTemplate> pblocktemplate = CachedAuxBlock(scriptPubKey, pindexPrev);
    if (!pblocktemplate) pblocktemplate = BuildAuxBlock(scriptPubKey, pindexPrev);
    const CBlock& block = pblocktemplate->block;

    bool fNegative = false;
    bool fOverflow = false;
    arith_uint256 target;
    target.SetCompact(block.nBits, &fNegative, &fOverflow);
    // SetCompact reports a bad sign or an overflow only through its flags, so they are tested
    // along with a zero target before the target is handed out.
    if (fNegative || fOverflow || target == 0) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "invalid difficulty bits in block");
    }
    const uint256 targetBytes = ArithToUint256(target);
    // HexEncode writes the stored bytes lowest first, the reverse of GetHex. For bits 1d00ffff
    // GetHex starts with 00000000ffff, while this text ends with ffff00000000.
    const std::string strTarget = HexEncode(targetBytes.begin(), targetBytes.end());

    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", block.GetHash().GetHex());
    result.pushKV("chainid", block.nVersion / BLOCK_VERSION_CHAIN_START);
    result.pushKV("previousblockhash", block.hashPrevBlock.GetHex());
    result.pushKV("coinbasevalue", block.vtx[0].vout[0].nValue);
    result.pushKV("bits", FormatToString("%08x", block.nBits));
    result.pushKV("height", static_cast<int64_t>(nHeight));
    result.pushKV("target", strTarget);
    result.pushKV("_target", strTarget);
    return result;
}

UniValue submitauxblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2) {
        throw std::runtime_error(
            "submitauxblock <hash> <auxpow>\n"
            "\nsubmit a solved auxpow for a block that was previously created by 'createauxblock'.\n"
            "\nArguments:\n"
            "1. hash      (string, required) hash of the block to submit\n"
            "2. auxpow    (string, required) serialised auxpow found\n"
            "\nResult:\n"
            "xxxxx        (boolean) whether the submitted block was correct\n"
            "\nExamples:\n" +
            HelpExampleCli("submitauxblock", "\"hash\" \"serialised auxpow\"") +
            HelpExampleRpc("submitauxblock", "\"hash\" \"serialised auxpow\""));
    }
    const uint256 hash = uint256S(params[0].get_str());

    CBlock block;
    {
        // Covers the lookup and the copy only. Held into block processing, it would come before
        // any cs_main taken there, against the lock order.
        LOCK(cs_auxblockCache);
        auto it = auxBlocksByHash.find(hash);
        if (it == auxBlocksByHash.end()) throw JSONRPCError(RPC_INVALID_PARAMETER, "block hash unknown");
        // A copy: a concurrent createauxblock may empty the cache.
        block = it->second->block;
    }

    const std::vector<unsigned char> vchAuxPow = ParseHex(params[1].get_str());
    CDataStream ss(vchAuxPow.data(), vchAuxPow.data() + vchAuxPow.size(), SER_NETWORK, PROTOCOL_VERSION);
    auto pow = std::make_shared<CAuxPow>();
    try {
        ss >> *pow;
    } catch (const std::exception&) {
        throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "auxpow decode failed");
    }
    block.auxpow = pow;
    // The catcher waits for the requested hash, so a block that hashes differently with the proof
    // attached is refused before processing.
    if (block.GetHash() != hash) throw JSONRPCError(RPC_INTERNAL_ERROR, "block hash changed");

    submitblock_StateCatcher catcher(hash);
    const bool fAccepted = ProcessNewBlockCatching(Params(), block, catcher);
    // A caught invalid verdict answers false whatever processing returned; with a valid verdict or
    // none, the return value of processing is the answer.
    if (catcher.fFound && !catcher.stateFound.IsValid()) {
        LogPrintf("submitauxblock: block %s rejected: %s\n", hash.GetHex(), FormatStateMessage(catcher.stateFound));
        return false;
    }
    return fAccepted;
}
