// getchaintips: every known tip of the block tree with its branch and status.
#include "rpc/blockchain.h"

#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "rpc/chain_state_guard.h"
#include "rpc/difficulty.h"
#include "rpc/help_examples.h"

#include <limits>
#include <set>
#include <stdexcept>

namespace {

// Highest first; equal heights by hash, a fixed order that depends on nothing but the blocks.
struct CompareBlocksByHeight {
    // Serves the set both as sort order and as test of identity: entries that compare equal in
    // height and hash count as one key.
    bool operator()(const CBlockIndex* a, const CBlockIndex* b) const
    {
        if (a->nHeight != b->nHeight) return a->nHeight > b->nHeight;
        // Without this tie-break, two tips at one height would be the same key, so the set would
        // drop one of them, and erasing a parent could remove its sibling.
        return a->GetBlockHash() < b->GetBlockHash();
    }
};

// Requires cs_main.
const char* TipStatus(const CBlockIndex* block)
{
    // The first match wins, so the order of these tests is part of the result.
    if (chainActive.Contains(block)) return "active";
    // Asked before the data test, so a failed branch that also lacks blocks reads "invalid" and
    // not "headers-only".
    if (block->nStatus & BLOCK_FAILED_MASK) return "invalid";
    if (block->nChainTx == 0) return "headers-only";
    // The stricter level comes first; a block valid up to scripts also passes the tree test below
    // and would otherwise read "valid-headers".
    if (block->IsValid(BLOCK_VALID_SCRIPTS)) return "valid-fork";
    if (block->IsValid(BLOCK_VALID_TREE)) return "valid-headers";
    return "unknown";
}

} // namespace

UniValue getchaintips(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 2) {
        throw std::runtime_error(
            "getchaintips ( count branchlen )\n"
            "Return information about all known tips in the block tree, including the main chain as well as "
            "orphaned branches.\n"
            "\nArguments:\n"
            "1. count       (numeric, optional) only show this much of latest tips\n"
            "2. branchlen   (numeric, optional) only show tips that have equal or greater length of branch\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"height\": xxxx,         (numeric) height of the chain tip\n"
            "    \"hash\": \"xxxx\",         (string) block hash of the tip\n"
            "    \"difficulty\" : x.xxx,  (numeric) The difficulty\n"
            "    \"chainwork\" : \"0000...1f3\"  (string) Expected number of hashes required to produce the current "
            "chain (in hex)\n"
            "    \"branchlen\": 0          (numeric) zero for main chain\n"
            "    \"status\": \"active\"      (string) \"active\" for the main chain\n"
            "  },\n"
            "  {\n"
            "    \"height\": xxxx,\n"
            "    \"hash\": \"xxxx\",\n"
            "    \"difficulty\" : x.xxx,\n"
            "    \"chainwork\" : \"0000...1f3\"\n"
            "    \"branchlen\": 1          (numeric) length of branch connecting the tip to the main chain\n"
            "    \"status\": \"xxxx\"        (string) status of the chain (active, valid-fork, valid-headers, "
            "headers-only, invalid)\n"
            "  }\n"
            "]\n"
            "Possible values for status:\n"
            "1.  \"invalid\"               This branch contains at least one invalid block\n"
            "2.  \"headers-only\"          Not all blocks for this branch are available, but the headers are valid\n"
            "3.  \"valid-headers\"         All blocks are available for this branch, but they were never fully "
            "validated\n"
            "4.  \"valid-fork\"            This branch is not part of the active chain, but is fully validated\n"
            "5.  \"active\"                This is the tip of the active main chain, which is certainly valid\n"
            "\nExamples:\n" +
            HelpExampleCli("getchaintips", "") + HelpExampleRpc("getchaintips", ""));
    }
    // Held until the return, because the set keeps plain pointers to entries that mapBlockIndex
    // owns.
    LOCK(cs_main);
    RequireChainState();

    // Every entry, then out with each one that some entry builds on; the active tip stays even
    // when known headers build on it.
    std::set<const CBlockIndex*, CompareBlocksByHeight> setTips;
    for (const auto& item : mapBlockIndex) setTips.insert(item.second.get());
    // A second pass is needed because the map has no parent-first order: a parent erased early
    // could be inserted again later. With G, A1 on G, A2 on A1 and B1 on G, this erases G and A1
    // and leaves A2 and B1.
    for (const auto& item : mapBlockIndex) {
        // The genesis entry has no parent, and a null key would be dereferenced by the comparator.
        if (const CBlockIndex* pprev = item.second->pprev) setTips.erase(pprev);
    }
    setTips.insert(chainActive.Tip());

    int nCountMax = std::numeric_limits<int>::max();
    // Below the length 0 of the active tip, so without the second argument no tip is filtered out.
    int nBranchMin = -1;
    if (params.size() >= 1) nCountMax = params[0].get_int();
    if (params.size() == 2) nBranchMin = params[1].get_int();

    UniValue res(UniValue::VARR);
    for (const CBlockIndex* block : setTips) {
        // Every entry descends from the genesis block; the fallback only keeps a broken index from
        // ending the process.
        const CBlockIndex* pfork = chainActive.FindFork(block);
        // A tip at 105 that forks at 100 gets 5, and the active tip gets 0. Without a fork block
        // the -1 counts the whole branch, genesis height included: 106 for a tip at 105.
        const int branchLen = block->nHeight - (pfork ? pfork->nHeight : -1);
        // Filtered before counting, so a short branch uses up none of the count. With count 2 and
        // branchlen 1, lengths 0, 3, 1, 2 in set order give the tips with 3 and 1.
        if (branchLen < nBranchMin) continue;
        // A count of zero or less gives an empty array; otherwise the highest matching tips are
        // kept, since the set runs from the top down.
        if (nCountMax < 1) break;
        --nCountMax;
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("height", block->nHeight);
        obj.pushKV("hash", block->GetBlockHash().GetHex());
        obj.pushKV("difficulty", GetDifficulty(block, miningAlgo));
        obj.pushKV("chainwork", block->nChainWork.GetHex());
        obj.pushKV("branchlen", branchLen);
        obj.pushKV("status", TipStatus(block));
        res.push_back(obj);
    }
    return res;
}
