#include "rpc/mining.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/validation_interface.h"
#include "chainparams/chainparams.h"
#include "mining/algo_choice.h"
#include "mining/block_template.h"
#include "mining/extra_nonce.h"
#include "mining/lighthouse_mining.h"
#include "mining/miner.h"
#include "mining/nonce_scan.h"
#include "net/connman.h"
#include "rpc/block_check_result.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "script/keystore.h"
#include "util/arguments.h"
#include "util/parse_numbers.h"
#include "validation/block_acceptance.h"
#include "validation/handed_blocks.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Grinds the block's nonce on every core until its proof-of-work hash meets its bits. When the
// nonces run out the extra nonce moves on (a new merkle root). Ends with -9 once the RPC server
// stops.
void SolveBlock(CBlock& block, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
{
    // The compact bits are expanded once, before the loop, and every scan is measured against this
    // value.
    arith_uint256 target;
    target.SetCompact(block.nBits);
    // hardware_concurrency may return 0 when the count is unknown; the maximum still gives one
    // thread.
    const unsigned int nThreads = std::max(1u, std::thread::hardware_concurrency());
    const auto fStop = [] { return !IsRPCRunning(); };
    // A false result has two causes, used-up nonces or a stop, so the RPC state is asked again
    // before going on.
    while (!ScanAllNonces(block, target, nThreads, fStop)) {
        if (!IsRPCRunning()) throw JSONRPCError(RPC_CLIENT_NOT_CONNECTED, "Shutting down");
        // Held to the end of this round only, so the next scan runs without cs_main.
        LOCK(cs_main);
        BumpExtraNonce(block, pindexPrev, nExtraNonce);
    }
}

} // namespace

// Reports the stored setting, not whether miner threads are running. As in the other calls here, a
// wrong number of parameters throws the help text.
UniValue getgenerate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getgenerate\n"
            "\nReturn if the server is set to generate coins or not. The default is false.\n"
            "It is set with the command line argument -gen (or zorvane.conf setting gen)\n"
            "It can also be set with the setgenerate call.\n"
            "\nResult\n"
            "true|false      (boolean) If the server is set to generate coins or not\n"
            "\nExamples:\n" +
            HelpExampleCli("getgenerate", "") + HelpExampleRpc("getgenerate", ""));
    }
    LOCK(cs_main);
    return GetArgBool("-gen", DEFAULT_GENERATE);
}

// Stores the new settings before handing the same values to RunMinerThreads, so getgenerate agrees
// with what was requested.
UniValue setgenerate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            "setgenerate generate ( genproclimit )\n"
            "\nSet 'generate' true or false to turn generation on or off.\n"
            "Generation is limited to 'genproclimit' processors, -1 is unlimited.\n"
            "See the getgenerate call for the current setting.\n"
            "\nArguments:\n"
            "1. generate         (boolean, required) Set to true to turn on generation, false to turn off.\n"
            "2. genproclimit     (numeric, optional) Set the processor limit for when generation is on. Can be -1 "
            "for unlimited.\n"
            "\nExamples:\n"
            "\nSet the generation on with a limit of one processor\n" +
            HelpExampleCli("setgenerate", "true 1") + "\nCheck the setting\n" + HelpExampleCli("getgenerate", "") +
            "\nTurn off generation\n" + HelpExampleCli("setgenerate", "false") + "\nUsing json rpc\n" +
            HelpExampleRpc("setgenerate", "true, 1"));
    }
    // Comes after the help branch, so the help text can be had on every network.
    if (Params().MineBlocksOnDemand()) {
        throw JSONRPCError(RPC_METHOD_NOT_FOUND, "Use the generate method instead of setgenerate on this network");
    }
    bool fGenerate = params[0].get_bool();
    // Without a second parameter the stored limit stays in force: after "setgenerate true 4", a
    // plain "setgenerate true" reads back 4.
    int nGenProcLimit = static_cast<int>(GetArgInt64("-genproclimit", DEFAULT_GENERATE_THREADS));
    if (params.size() > 1) {
        nGenProcLimit = params[1].get_int();
        // A limit of 0 given in the call wins over the first parameter: "setgenerate true 0"
        // stores -gen as "0".
        if (nGenProcLimit == 0) fGenerate = false;
    }
    ForceSetArg("-gen", fGenerate ? "1" : "0");
    ForceSetArg("-genproclimit", Int64ToString(nGenProcLimit));
    RunMinerThreads(fGenerate, nGenProcLimit, Params(), g_connman.get());
    return NullUniValue;
}

UniValue generate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "generate numblocks\n"
            "\nMine blocks immediately (before the RPC call returns)\n"
            "\nNote: this function can only be used on the regtest network\n"
            "\nArguments:\n"
            "1. numblocks    (numeric, required) How many blocks are generated immediately.\n"
            "\nResult\n"
            "[ blockhashes ]     (array) hashes of blocks generated\n"
            "\nExamples:\n"
            "\nGenerate 11 blocks\n" +
            HelpExampleCli("generate", "11"));
    }
    const CChainParams& chainparams = Params();
    if (!chainparams.MineBlocksOnDemand()) {
        throw JSONRPCError(RPC_METHOD_NOT_FOUND, "This method can only be used on regtest");
    }
    CheckLighthouseMining();
    const int nGenerate = params[0].get_int();

    std::shared_ptr<CReserveScript> coinbaseScript;
    GetMainSignals().GetScriptForMining(coinbaseScript);
    if (!coinbaseScript) {
        throw JSONRPCError(RPC_WALLET_KEYPOOL_RAN_OUT, "Error: Keypool ran out, please call keypoolrefill first");
    }
    if (coinbaseScript->reserveScript.empty()) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "No coinbase script available (mining requires a wallet)");
    }

    int nHeight = 0;
    int nHeightEnd = 0;
    {
        LOCK(cs_main);
        nHeight = chainActive.Height();
        nHeightEnd = nHeight + nGenerate;
    }
    unsigned int nExtraNonce = 0;
    UniValue blockHashes(UniValue::VARR);
    // One sync for all the blocks of the call, at its end.
    HandedBlocks handed;
    while (nHeight < nHeightEnd) {
        std::unique_ptr<CBlockTemplate> pblocktemplate;
        {
            // The configured algorithm, unless the streak rule refuses it on this tip: generate
            // mines the blocks asked for at once.
            LOCK(cs_main);
            const int algo = ChooseAllowedAlgo(chainActive.Tip(), miningAlgo, chainparams.GetConsensus());
            pblocktemplate = CreateNewBlock(chainparams, coinbaseScript->reserveScript, algo);
        }
        if (!pblocktemplate) throw JSONRPCError(RPC_INTERNAL_ERROR, "Couldn't create new block");
        CBlock& block = pblocktemplate->block;
        const CBlockIndex* pindexPrev = nullptr;
        {
            LOCK(cs_main);
            // The entry the template was built on, even if the tip moved since.
            pindexPrev = LookupBlockIndex(mapBlockIndex, block.hashPrevBlock);
            BumpExtraNonce(block, pindexPrev, nExtraNonce);
        }
        SolveBlock(block, pindexPrev, nExtraNonce);
        handed.Hold(block.GetHash());
        if (!ProcessNewBlock(chainparams, &block, true, nullptr, nullptr)) {
            throw JSONRPCError(RPC_INTERNAL_ERROR, "ProcessNewBlock, block not accepted");
        }
        ++nHeight;
        blockHashes.push_back(block.GetHash().GetHex());
        coinbaseScript->KeepScript();
    }
    SyncBeforeAnswer(handed);
    return blockHashes;
}
