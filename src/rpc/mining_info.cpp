/*
 * Reports the mining status and estimates the network's hash rate. EstimateNetworkHashRate walks
 * back from the active tip over blocks of the configured algorithm; getnetworkhashps adds the
 * argument checks and the lock. getmininginfo collects the chain, difficulty, pool and generation
 * figures, and gets two of them by calling sibling handlers with an empty argument array. It holds
 * cs_main throughout, so the height and the estimate belong to the same chain.
 */
#include "rpc/mining.h"

#include "chain/chain_settings.h"
#include "chain/chain_warnings.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "mining/block_template.h"
#include "mining/miner.h"
#include "rpc/algo_name.h"
#include "rpc/difficulty.h"
#include "rpc/help_examples.h"
#include "util/arguments.h"

#include <stdexcept>

namespace {
// The fixed block interval, in seconds, the hash-rate estimate assumes.
constexpr double HASHRATE_SECONDS_PER_BLOCK = 40;
constexpr int DEFAULT_HASHRATE_LOOKUP = 25;
} // namespace

uint64_t EstimateNetworkHashRate(int nLookup)
{
    if (nLookup < 1 || nLookup > 100) nLookup = DEFAULT_HASHRATE_LOOKUP;
    // Finds the newest block of the configured algorithm. The pprev test stops the walk on the
    // genesis block instead of running past it, so pb is null only when the chain is empty.
    const CBlockIndex* pb = chainActive.Tip();
    while (pb && GetVersionAlgo(pb->nVersion) != miningAlgo && pb->pprev) pb = pb->pprev;
    if (!pb || pb->nHeight == 0) return 0;

    uint64_t nAccumulated = 0;
    int nCount = 0;
    // pb lies above the genesis block here, so a predecessor exists and at least one pair is
    // formed: the genesis block closes the walk if nothing else does.
    const CBlockIndex* pb0 = pb->pprev;
    while (pb0) {
        // The genesis block counts whatever its algorithm.
        if (pb0->pprev && GetVersionAlgo(pb0->nVersion) != miningAlgo) {
            // Skipped blocks leave pb alone and do not count towards nLookup, so a pair joins
            // neighbouring blocks of one algorithm even with others between them.
            pb0 = pb0->pprev;
            continue;
        }
        // The mean difficulty of the pair times 2^32 hashes, spread over 40 seconds: two blocks of
        // difficulty 1 give 4294967296 / 40 = 107374182.4 per second.
        const double dRate =
            (GetDifficulty(pb0, miningAlgo) + GetDifficulty(pb, miningAlgo)) * 0.5 * 4294967296.0 / HASHRATE_SECONDS_PER_BLOCK;
        // Averages the new rate with the running value, which starts at 0: a first pair at
        // 107374182.4 leaves 53687091 after the fraction is cut.
        nAccumulated = static_cast<uint64_t>((dRate + static_cast<double>(nAccumulated)) * 0.5);
        if (++nCount == nLookup) break;
        // The older block of this pair becomes the newer one of the next.
        pb = pb0;
        pb0 = pb->pprev;
    }
    return nAccumulated;
}

UniValue getnetworkhashps(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 2) {
        throw std::runtime_error(
            "getnetworkhashps ( blocks height )\n"
            "\nReturns the estimated network hashes per second of the configured algorithm, from its last blocks.\n"
            "\nArguments:\n"
            "1. blocks     (numeric, optional, default=120) The number of block pairs to average; outside 1 to 100 "
            "25 are used.\n"
            "2. height     (numeric, optional, default=-1) Accepted for compatibility; it has no effect.\n"
            "\nResult:\n"
            "x             (numeric) Hashes per second estimated\n"
            "\nExamples:\n" +
            HelpExampleCli("getnetworkhashps", "") + HelpExampleRpc("getnetworkhashps", ""));
    }
    LOCK(cs_main);
    // With no argument 120 is passed on, which is outside 1 to 100, so the estimate uses 25 pairs.
    const int nLookup = params.size() > 0 ? params[0].get_int() : 120;
    // Read for its type check alone: a height that is not an integer throws, and the value is
    // dropped.
    if (params.size() > 1) params[1].get_int();
    return EstimateNetworkHashRate(nLookup);
}

UniValue getmininginfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getmininginfo\n"
            "\nReturns a json object containing mining-related information."
            "\nResult:\n"
            "{\n"
            "  \"blocks\": nnn,              (numeric) The current block\n"
            "  \"currentblocksize\": nnn,    (numeric) The last block template's size\n"
            "  \"currentblocktx\": nnn,      (numeric) The last block template's transactions\n"
            "  \"pow_algo_id\": n,           (numeric) The configured mining algorithm\n"
            "  \"pow_algo\": \"name\",         (string) Its name: sha256d, scrypt or x11\n"
            "  \"difficulty\": xxx.xxxxx,    (numeric) The current difficulty of the configured algorithm\n"
            "  \"difficulty_sha256d\": xxx,  (numeric) The current difficulty of sha256d\n"
            "  \"difficulty_scrypt\": xxx,   (numeric) The current difficulty of scrypt\n"
            "  \"difficulty_x11\": xxx,      (numeric) The current difficulty of x11\n"
            "  \"errors\": \"...\",            (string) Current errors\n"
            "  \"genproclimit\": n,          (numeric) The processor limit for generation; -1 if no generation\n"
            "  \"networkhashps\": nnn,       (numeric) The estimated network hashes per second\n"
            "  \"pooledtx\": n,              (numeric) The size of the mempool\n"
            "  \"testnet\": true|false,      (boolean) If using testnet or not\n"
            "  \"chain\": \"xxxx\",            (string) current network name (main, test, regtest)\n"
            "  \"generate\": true|false      (boolean) If the generation is on or off (see getgenerate or "
            "setgenerate calls)\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getmininginfo", "") + HelpExampleRpc("getmininginfo", ""));
    }
    LOCK(cs_main);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("currentblocksize", nLastTemplateSize);
    obj.pushKV("currentblocktx", nLastTemplateTxCount);
    obj.pushKV("pow_algo_id", miningAlgo);
    obj.pushKV("pow_algo", GetAlgoName(miningAlgo));
    obj.pushKV("difficulty", GetDifficulty(nullptr, miningAlgo));
    obj.pushKV("difficulty_sha256d", GetDifficulty(nullptr, ALGO_SHA256D));
    obj.pushKV("difficulty_scrypt", GetDifficulty(nullptr, ALGO_SCRYPT));
    obj.pushKV("difficulty_x11", GetDifficulty(nullptr, ALGO_X11));
    obj.pushKV("errors", GetWarnings("statusbar"));
    obj.pushKV("genproclimit", static_cast<int>(GetArgInt64("-genproclimit", DEFAULT_GENERATE_THREADS)));
    // getnetworkhashps locks cs_main again while it is held here, so this relies on the lock being
    // recursive.
    obj.pushKV("networkhashps", getnetworkhashps(UniValue(UniValue::VARR), false));
    {
        // mapTx is read directly, so the pool lock is needed; it is taken after cs_main, the order
        // MempoolToJSON's comment asks for.
        LOCK(mempool.cs);
        obj.pushKV("pooledtx", static_cast<uint64_t>(mempool.mapTx.size()));
    }
    obj.pushKV("testnet", Params().TestnetToBeDeprecatedFieldRPC());
    obj.pushKV("chain", Params().NetworkIDString());
    obj.pushKV("generate", getgenerate(UniValue(UniValue::VARR), false));
    return obj;
}
