// getblockchaininfo: the state of block chain processing in one object.
#include "rpc/blockchain.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/checkpoints.h"
#include "chainparams/chainparams.h"
#include "rpc/chain_state_guard.h"
#include "rpc/difficulty.h"
#include "rpc/help_examples.h"
#include "rpc/softfork_json.h"

#include <stdexcept>

// Builds the reply under one hold of cs_main, so the height, hash, work and soft fork states
// describe the same tip. pruneheight is the one key whose presence depends on a setting.
UniValue getblockchaininfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getblockchaininfo\n"
            "Returns an object containing various state info regarding block chain processing.\n"
            "\nResult:\n"
            "{\n"
            "  \"chain\": \"xxxx\",        (string) current network name as defined in BIP70 (main, test, "
            "regtest)\n"
            "  \"blocks\": xxxxxx,         (numeric) the current number of blocks processed in the server\n"
            "  \"headers\": xxxxxx,        (numeric) the current number of headers we have validated\n"
            "  \"bestblockhash\": \"...\", (string) the hash of the currently best block\n"
            "  \"difficulty\": xxxxxx,     (numeric) the current difficulty of the mining algorithm\n"
            "  \"mediantime\": xxxxxx,     (numeric) median time for the current best block\n"
            "  \"verificationprogress\": xxxx, (numeric) estimate of verification progress [0..1]\n"
            "  \"chainwork\": \"xxxx\"     (string) total amount of work in active chain, in hexadecimal\n"
            "  \"pruned\": xx,             (boolean) if the blocks are subject to pruning\n"
            "  \"softforks\": [            (array) status of softforks in progress\n"
            "     {\n"
            "        \"id\": \"xxxx\",        (string) name of softfork\n"
            "        \"version\": xx,         (numeric) block version\n"
            "        \"enforce\": {           (object) progress toward enforcing the softfork rules for new-version "
            "blocks\n"
            "           \"status\": xx,       (boolean) true if threshold reached\n"
            "           \"found\": xx,        (numeric) number of blocks with the new version found\n"
            "           \"required\": xx,     (numeric) number of blocks required to trigger\n"
            "           \"window\": xx,       (numeric) maximum size of examined window of recent blocks\n"
            "        },\n"
            "        \"reject\": { ... }      (object) progress toward rejecting pre-softfork blocks (same fields as "
            "\"enforce\")\n"
            "     }, ...\n"
            "  ],\n"
            "  \"bip9_softforks\": [       (array) status of BIP9 softforks in progress\n"
            "     {\n"
            "        \"id\": \"xxxx\",        (string) name of the softfork\n"
            "        \"status\": \"xxxx\",    (string) one of \"defined\", \"started\", \"locked_in\", \"active\", "
            "\"failed\"\n"
            "     }\n"
            "  ],\n"
            "  \"pruneheight\": xxxxxx,    (numeric) lowest-height complete block stored, only in prune mode\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getblockchaininfo", "") + HelpExampleRpc("getblockchaininfo", ""));
    }
    LOCK(cs_main);
    // Must come before the tip is used: tip is dereferenced several times below with no null test
    // of its own.
    RequireChainState();
    const CChainParams& chainparams = Params();
    const Consensus::Params& consensusParams = chainparams.GetConsensus();
    const CBlockIndex* tip = chainActive.Tip();

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("chain", chainparams.NetworkIDString());
    obj.pushKV("blocks", chainActive.Height());
    // With no best header known the reply carries -1, since zero would name the genesis block.
    // While blocks are still being fetched this number can run ahead of "blocks", for example 900
    // headers against 850 blocks.
    obj.pushKV("headers", pindexBestHeader ? pindexBestHeader->nHeight : -1);
    obj.pushKV("bestblockhash", tip->GetBlockHash().GetHex());
    // A null block index asks for the figure of the node's mining algorithm, as getdifficulty
    // does, not for that of the tip, which may have been mined with another algorithm.
    obj.pushKV("difficulty", GetDifficulty(nullptr, miningAlgo));
    obj.pushKV("mediantime", tip->GetMedianTimePast());
    obj.pushKV("verificationprogress", GuessVerificationProgress(chainparams.Checkpoints(), tip));
    obj.pushKV("chainwork", tip->nChainWork.GetHex());
    obj.pushKV("pruned", fPruneMode);

    UniValue softforks(UniValue::VARR);
    // The number is the block version that signals the rule, so the rows run by version 2, 3, 4
    // and bip66 stands before bip65.
    softforks.push_back(SoftForkDesc("bip34", 2, tip, consensusParams));
    softforks.push_back(SoftForkDesc("bip66", 3, tip, consensusParams));
    softforks.push_back(SoftForkDesc("bip65", 4, tip, consensusParams));
    obj.pushKV("softforks", softforks);
    UniValue bip9_softforks(UniValue::VARR);
    // These deployments are signalled by bits in the block version instead of a rising version
    // number, so the call names a deployment and passes no version.
    bip9_softforks.push_back(BIP9SoftForkDesc("csv", consensusParams, Consensus::DEPLOYMENT_CSV));
    bip9_softforks.push_back(BIP9SoftForkDesc("mip0001", consensusParams, Consensus::DEPLOYMENT_MIP0001));
    obj.pushKV("bip9_softforks", bip9_softforks);

    if (fPruneMode) {
        // Walks down from the tip while the parent still has its data, and so finds the lower end
        // of the unbroken run of stored blocks. With the tip at 1000 and data for 713 to 1000 but
        // not 712, it stops at 713. Data kept below such a gap is not seen, and a null parent ends
        // the walk at the genesis block, height 0.
        const CBlockIndex* block = tip;
        while (block->pprev && (block->pprev->nStatus & BLOCK_HAVE_DATA)) block = block->pprev;
        obj.pushKV("pruneheight", block->nHeight);
    }
    return obj;
}
