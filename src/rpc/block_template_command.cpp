/*
 * Answers getblocktemplate: it hands a miner the parts of the next block, or checks a block the
 * miner assembled. A template request passes the readiness checks, may wait for news, passes the
 * streak check, then gets the cached template, rebuilt if stale, with a fresh time and rule data
 * as JSON. The cache is one set of variables shared by all requests, and cs_main guards it from
 * the build to the finished answer; only the long poll lets the lock go. A proposal uses none of
 * this cache and ends right after its check.
 */
#include "rpc/mining.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/masternode_hooks.h"
#include "chain/pow.h"
#include "chain/spork_defaults.h"
#include "chain/superblock_height.h"
#include "chain/versionbits.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "mining/algo_choice.h"
#include "mining/block_template.h"
#include "mining/block_time.h"
#include "mining/coinbase_flags.h"
#include "mining/lighthouse_mining.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "net/larger_blocks.h"
#include "rpc/algo_name.h"
#include "rpc/block_check_result.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "textforms/tx_hex.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/parse_numbers.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "validation/block_acceptance.h"
#include "validation/tip_change.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// The template cache; guarded by cs_main. templateTip is null while no valid template is held;
// its hash is kept too, so that a new entry at a freed entry's address is never taken for it.
CBlockIndex* templateTip = nullptr;
uint256 templateTipHash;
// The pool counter as it stood just before the build. It also ends the longpollid, so a poll
// measures change against the template the client holds.
unsigned int templateTxUpdates = 0;
int64_t templateBuildTime = 0;
std::unique_ptr<CBlockTemplate> cachedTemplate;
// The "transactions" member of cachedTemplate, built with it: it never changes while the template
// is reused.
UniValue cachedTransactions(UniValue::VARR);

// A template is rebuilt for a changed pool only when it is older than this many seconds.
constexpr int64_t TEMPLATE_REBUILD_SECONDS = 5;
// The long poll's first check of the pool, and the interval of the checks after it.
constexpr std::chrono::seconds LONGPOLL_FIRST_CHECK{60};
constexpr std::chrono::seconds LONGPOLL_NEXT_CHECK{10};
// The same-algorithm limit as the refusal text states it.
constexpr int SAME_ALGO_LIMIT_BLOCKS = 6;
constexpr int SAME_ALGO_QUIET_MINUTES = 60;

const char* const HELP_TEXT =
    "getblocktemplate ( \"jsonrequestobject\" )\n"
    "\nIf the request parameters include a 'mode' key, that is used to explicitly select between the default "
    "'template' request or a 'proposal'.\n"
    "It returns data needed to construct a block to work on, or with 'proposal' checks a block the caller "
    "assembled.\n"
    "\nArguments:\n"
    "1. \"jsonrequestobject\"       (string, optional) A json object in the following spec\n"
    "     {\n"
    "       \"mode\":\"template\"    (string, optional) This must be set to \"template\" or omitted\n"
    "       \"capabilities\":[       (array, optional) A list of strings\n"
    "           \"support\"           (string) client side supported feature, 'longpoll', 'coinbasetxn', "
    "'coinbasevalue', 'proposal', 'serverlist', 'workid'\n"
    "           ,...\n"
    "         ],\n"
    "       \"rules\":[              (array, optional) A list of strings\n"
    "           \"support\"           (string) client side supported softfork deployment\n"
    "           ,...\n"
    "         ]\n"
    "     }\n"
    "\n"
    "\nResult:\n"
    "{\n"
    "  \"capabilities\" : [ \"capability\", ... ],    (array of strings) specific client side supported features\n"
    "  \"version\" : n,                    (numeric) The block version\n"
    "  \"rules\" : [ \"rulename\", ... ],    (array of strings) specific block rules that are to be enforced\n"
    "  \"vbavailable\" : {                 (json object) set of pending, supported versionbit softfork "
    "deployments\n"
    "      \"rulename\" : bitnumber        (numeric) identifies the bit number as indicating acceptance and "
    "readiness for the named softfork rule\n"
    "      ,...\n"
    "  },\n"
    "  \"vbrequired\" : n,                 (numeric) bit mask of versionbits the server requires set in "
    "submissions\n"
    "  \"previousblockhash\" : \"xxxx\",    (string) The hash of current highest block\n"
    "  \"transactions\" : [                (array) contents of non-coinbase transactions that should be included "
    "in the next block\n"
    "      {\n"
    "         \"data\" : \"xxxx\",          (string) transaction data encoded in hexadecimal (byte-for-byte)\n"
    "         \"hash\" : \"xxxx\",          (string) hash/id encoded in little-endian hexadecimal\n"
    "         \"depends\" : [              (array) array of numbers \n"
    "             n                        (numeric) transactions before this one (by 1-based index in "
    "'transactions' list) that must be present in the final block if this one is\n"
    "             ,...\n"
    "         ],\n"
    "         \"fee\": n,                   (numeric) difference in value between transaction inputs and outputs "
    "(in pilts); for coinbase transactions, this is a negative Number of the total collected block fees (ie, not "
    "including the block subsidy); if key is not present, fee is unknown and clients MUST NOT assume there isn't "
    "one\n"
    "         \"sigops\" : n,               (numeric) total number of SigOps, as counted for purposes of block "
    "limits; if key is not present, sigop count is unknown and clients MUST NOT assume there aren't any\n"
    "      }\n"
    "      ,...\n"
    "  ],\n"
    "  \"coinbaseaux\" : {                 (json object) data that should be included in the coinbase's scriptSig "
    "content\n"
    "      \"flags\" : \"xx\"                 (string) key name is to be ignored, and value included in scriptSig\n"
    "  },\n"
    "  \"coinbasevalue\" : n,              (numeric) maximum allowable input to coinbase transaction, including "
    "the generation award and transaction fees (in pilts)\n"
    "  \"longpollid\" : \"str\",             (string) an id to include with a request to longpoll on an update to "
    "this template\n"
    "  \"target\" : \"xxxx\",                (string) The hash target\n"
    "  \"mintime\" : xxx,                  (numeric) The minimum timestamp appropriate for next block time in "
    "seconds since epoch (Jan 1 1970 GMT)\n"
    "  \"mutable\" : [                     (array of string) list of ways the block template may be changed \n"
    "     \"value\"                          (string) A way the block template may be changed, e.g. 'time', "
    "'transactions', 'prevblock'\n"
    "     ,...\n"
    "  ],\n"
    "  \"noncerange\" : \"00000000ffffffff\",   (string) A range of valid nonces\n"
    "  \"sigoplimit\" : n,                 (numeric) limit of sigops in blocks\n"
    "  \"sizelimit\" : n,                  (numeric) limit of block size\n"
    "  \"curtime\" : ttt,                  (numeric) current timestamp in seconds since epoch (Jan 1 1970 GMT)\n"
    "  \"bits\" : \"xxxxxxxx\",              (string) compressed target of next block\n"
    "  \"height\" : n                      (numeric) The height of the next block\n"
    "  \"masternode\" : {                  (json object) required masternode payee that must be included in the "
    "next block\n"
    "      \"payee\" : \"xxxx\",             (string) payee address\n"
    "      \"script\" : \"xxxx\",            (string) payee scriptPubKey\n"
    "      \"amount\": n                   (numeric) required amount to pay\n"
    "  },\n"
    "  \"masternode_payments_started\" :  true|false, (boolean) true, if masternode payments started\n"
    "  \"masternode_payments_enforced\" : true|false, (boolean) true, if masternode payments are enforced\n"
    "  \"superblock\" : [                  (array) required superblock payees that must be included in the next "
    "block\n"
    "      {\n"
    "         \"payee\" : \"xxxx\",          (string) payee address\n"
    "         \"script\" : \"xxxx\",         (string) payee scriptPubKey\n"
    "         \"amount\": n                (numeric) required amount to pay\n"
    "      }\n"
    "      ,...\n"
    "  ],\n"
    "  \"superblocks_started\" : true|false, (boolean) true, if superblock payments started\n"
    "  \"superblocks_enabled\" : true|false  (boolean) true, if superblock payments are enabled\n"
    "}\n"
    "\nExamples:\n";

// A deployment's rule name; "!" marks one that a client must support explicitly.
std::string VersionBitsRuleName(Consensus::DeploymentPos pos)
{
    const VBDeploymentInfo& info = VersionBitsDeploymentInfo[pos];
    std::string name = info.name;
    // A deployment named foo without gbt_force is shown as !foo; with it, as plain foo.
    if (!info.gbt_force) name.insert(name.begin(), '!');
    return name;
}

// {"payee", "script", "amount"} of one payment the block must carry.
UniValue PaymentObject(const CTxOut& txout)
{
    CTxDestination dest;
    ExtractDestination(txout.scriptPubKey, dest);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("payee", CFerroxAddress(dest).ToString());
    obj.pushKV("script", HexEncode(txout.scriptPubKey.begin(), txout.scriptPubKey.end()));
    obj.pushKV("amount", txout.nValue);
    return obj;
}

// The answer to a block proposal: a duplicate's state, a foreign parent, or the block's full check
// on the tip (proof of work not tested). Requires cs_main.
UniValue AnswerProposal(const UniValue& request)
{
    const UniValue& dataval = find_value(request, "data");
    // find_value gives a null value for an absent key, so this test covers a missing key as well
    // as a wrong type.
    if (!dataval.isStr()) throw JSONRPCError(RPC_TYPE_ERROR, "Missing data String key for proposal");
    CBlock block;
    if (!DecodeHexBlk(block, dataval.get_str())) throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "Block decode failed");

    // A block already in the index is answered from its recorded state, without a second check.
    if (const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, block.GetHash())) {
        // The order matters: a failed block may have passed some stages, so the failure flags are
        // tested first. A block not yet checked up to its scripts is inconclusive.
        if (pindex->nStatus & BLOCK_FAILED_MASK) return "duplicate-invalid";
        if (pindex->IsValid(BLOCK_VALID_SCRIPTS)) return "duplicate";
        return "duplicate-inconclusive";
    }
    CBlockIndex* const pindexPrev = chainActive.Tip();
    // The check below runs on top of the current tip, so only a block whose parent is that tip can
    // be judged.
    if (!pindexPrev || block.hashPrevBlock != pindexPrev->GetBlockHash()) return "inconclusive-not-best-prevblk";
    CValidationState state;
    TestBlockValidity(state, Params(), block, pindexPrev, false, true);
    return TemplateCheckResult(state);
}

// The refusals before work is handed out. Requires cs_main.
void CheckReadyToHandOutWork()
{
    // Has to come first, since the peer count below goes through g_connman.
    if (!g_connman) throw JSONRPCError(RPC_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    if (g_connman->CountNodes(CONNECTIONS_ALL) == 0) {
        throw JSONRPCError(RPC_CLIENT_NOT_CONNECTED, "Zorvane is not connected!");
    }
    if (IsInitialBlockDownload()) throw JSONRPCError(RPC_CLIENT_IN_INITIAL_DOWNLOAD, "Zorvane is downloading blocks...");
    CheckLighthouseMining();

    const int nNextHeight = chainActive.Height() + 1;
    const int nSyncStage = GetMasternodeSyncStage();
    // With enforcement on and winners possibly still arriving, work is given only if the payee of
    // the next block is already known; otherwise the miner could build a block that pays the wrong
    // one.
    if (IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT) && nSyncStage <= MASTERNODE_SYNC_MNW) {
        CScript payee;
        if (!GetBlockPayeeScript(nNextHeight, payee)) {
            throw JSONRPCError(RPC_CLIENT_IN_INITIAL_DOWNLOAD, "Zorvane is downloading masternode winners...");
        }
    }
    // Holds back only the superblock heights: this check lets other blocks be handed out even
    // while the sync is unfinished.
    if (IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED) && nSyncStage != MASTERNODE_SYNC_FINISHED &&
        IsSuperblockHeight(nNextHeight, Params().GetConsensus())) {
        throw JSONRPCError(RPC_CLIENT_IN_INITIAL_DOWNLOAD, "Zorvane is syncing with network...");
    }
}

uint256 ActiveTipHash()
{
    // Takes the lock itself, so the polling loop holds cs_main only for each look at the tip. An
    // empty chain gives the null hash.
    LOCK(cs_main);
    return chainActive.Tip() ? chainActive.Tip()->GetBlockHash() : uint256();
}

// Waits, with cs_main released, until the tip is no longer the watched one, the RPC server stops,
// or a pool check (60 s after the start, then every 10 s) finds the pool's counter moved away from
// the watched one. lockMain holds cs_main on entry and on return.
void WaitForLongPoll(boost::unique_lock<CCriticalSection>& lockMain, const UniValue& lpval)
{
    uint256 hashWatchedChain;
    unsigned int nTransactionsUpdatedLastLP = 0;
    if (lpval.isStr()) {
        const std::string& lpstr = lpval.get_str();
        // The id is 64 hex digits of the tip hash followed by the counter in decimal: the hash
        // digits and then 57 mean that tip and counter 57. A shorter text cannot hold the hash.
        if (lpstr.size() < 64) throw std::out_of_range("longpollid is shorter than 64 characters");
        hashWatchedChain = uint256S(lpstr.substr(0, 64));
        nTransactionsUpdatedLastLP = static_cast<unsigned int>(StringToInt64(lpstr.substr(64)));
    } else {
        // Any value other than a string watches from now on: the current tip and the counter of
        // the cached template.
        hashWatchedChain = chainActive.Tip()->GetBlockHash();
        nTransactionsUpdatedLastLP = templateTxUpdates;
    }

    // Without this no new block could be connected during the wait, and the tip being watched
    // would never change.
    lockMain.unlock();
    {
        // A fixed deadline, not a duration, so wake-ups that come before it do not push the first
        // pool check back.
        auto checkTime = std::chrono::system_clock::now() + LONGPOLL_FIRST_CHECK;
        std::unique_lock<std::mutex> lock(tipChangeMutex);
        // The updater notifies without tipChangeMutex: cs_main taken inside it cannot deadlock, and a
        // wake-up falling between the test and the wait is caught at the wait's deadline.
        while (ActiveTipHash() == hashWatchedChain && IsRPCRunning()) {
            // Only a timeout leads to the pool check; a notification goes straight back to the
            // loop condition, which looks at the tip.
            if (tipChangeCondition.wait_until(lock, checkTime) == std::cv_status::timeout) {
                if (mempool.GetTransactionsUpdated() != nTransactionsUpdatedLastLP) break;
                // Counted from the last deadline, not from now: the pool is checked about 60, 70
                // and 80 seconds after the start, and so on.
                checkTime += LONGPOLL_NEXT_CHECK;
            }
        }
    }
    lockMain.lock();
    // The loop also ends when the server stops, and then the request ends here instead of building
    // a template.
    if (!IsRPCRunning()) throw JSONRPCError(RPC_CLIENT_NOT_CONNECTED, "Shutting down");
}

// The template's transactions without the coinbase; "depends" gives 1-based indexes.
UniValue TransactionsOf(const CBlockTemplate& tmpl)
{
    UniValue transactions(UniValue::VARR);
    // Position in the block of each transaction seen so far. Since the coinbase takes 0, the first
    // other transaction is 1, which gives the 1-based numbers. For coinbase, A, B, where B spends
    // an output of A, B gets depends [1].
    std::map<uint256, int64_t> setTxIndex;
    int64_t i = 0;
    for (const CTransaction& tx : tmpl.block.vtx) {
        const uint256 txHash = tx.GetHash();
        setTxIndex[txHash] = i++;
        if (tx.IsCoinBase()) continue;
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("data", EncodeHexTx(tx));
        entry.pushKV("hash", txHash.GetHex());
        UniValue deps(UniValue::VARR);
        for (const CTxIn& in : tx.vin) {
            // An input from a transaction outside the template is not found and adds nothing. Two
            // inputs spending from the same parent list its number twice.
            auto it = setTxIndex.find(in.prevout.hash);
            if (it != setTxIndex.end()) deps.push_back(it->second);
        }
        entry.pushKV("depends", deps);
        // The counter i has already moved on, so i - 1 is this transaction's place in the block.
        // The fee and sigop lists are read with the same index, so the coinbase must have a slot
        // in them too.
        const size_t nIndex = static_cast<size_t>(i - 1);
        entry.pushKV("fee", tmpl.vTransactionFees[nIndex]);
        entry.pushKV("sigops", tmpl.vTransactionSigOps[nIndex]);
        transactions.push_back(entry);
    }
    return transactions;
}

// Refuses work while the next block of the configured algorithm would break the same-algorithm
// streak rule at the time it would carry (the later of the median time past + 1 and the clock;
// the rule only weakens with time). Requires cs_main.
void CheckSameAlgoStreak()
{
    if (StreakRefusesAlgo(chainActive.Tip(), miningAlgo, Params().GetConsensus())) {
        throw JSONRPCError(RPC_MISC_ERROR,
                           FormatToString("too-many-same-algo: %d %s blocks in a row, waiting for another algo or %d "
                                          "minutes of quiet",
                                          SAME_ALGO_LIMIT_BLOCKS, GetAlgoName(miningAlgo), SAME_ALGO_QUIET_MINUTES));
    }
}

// Rebuilds the cached template when the tip moved, or when the pool changed and the template is
// older than 5 seconds. Requires cs_main.
void RefreshTemplateCache()
{
    CBlockIndex* pindexTip = chainActive.Tip();
    const bool fSameTip = templateTip && templateTip == pindexTip && templateTipHash == pindexTip->GetBlockHash();
    // Either an unchanged pool or a young template is enough for reuse: with a changed pool, an
    // age of 5 seconds still reuses it and 6 seconds rebuilds it. A moved tip rebuilds at any age.
    if (fSameTip && (mempool.GetTransactionsUpdated() == templateTxUpdates ||
                     GetTimeSeconds() - templateBuildTime <= TEMPLATE_REBUILD_SECONDS)) {
        return;
    }
    // Null until the build succeeded, so that a failure forces a rebuild next time.
    templateTip = nullptr;
    // Read before the build, so a pool change that comes in during it still differs from the
    // stored counter and brings on a later rebuild.
    templateTxUpdates = mempool.GetTransactionsUpdated();
    templateBuildTime = GetTimeSeconds();
    // The template and its transaction list are dropped together, so a failed build cannot leave a
    // list from the old template.
    cachedTemplate.reset();
    cachedTransactions.setArray();
    // A placeholder payout: the answer carries the coinbase value but not the coinbase itself,
    // which the miner writes.
    const CScript scriptDummy = CScript() << OP_TRUE;
    cachedTemplate = CreateNewBlock(Params(), scriptDummy, miningAlgo);
    if (!cachedTemplate) throw JSONRPCError(RPC_OUT_OF_MEMORY, "Out of memory");
    cachedTransactions = TransactionsOf(*cachedTemplate);
    templateTip = pindexTip;
    templateTipHash = pindexTip->GetBlockHash();
}

} // namespace

UniValue getblocktemplate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1) {
        throw std::runtime_error(HELP_TEXT + HelpExampleCli("getblocktemplate", "") +
                                 HelpExampleRpc("getblocktemplate", ""));
    }

    // A lock object that can be unlocked, not a scoped LOCK, because WaitForLongPoll releases and
    // retakes it in mid-request.
    boost::unique_lock<CCriticalSection> lockMain(cs_main);

    std::string strMode = "template";
    UniValue lpval = NullUniValue;
    std::set<std::string> setClientRules;
    // -1 stands for no version given; maxversion is read only when the request has no rules array.
    int64_t nMaxVersionPreVB = -1;
    if (params.size() > 0) {
        const UniValue& oparam = params[0].get_obj();
        const UniValue& modeval = find_value(oparam, "mode");
        if (modeval.isStr()) {
            strMode = modeval.get_str();
        } else if (!modeval.isNull()) {
            throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid mode");
        }
        lpval = find_value(oparam, "longpollid");

        // Answered before the readiness checks, so a proposal is checked even without peers or
        // during the initial download.
        if (strMode == "proposal") return AnswerProposal(oparam);

        const UniValue& aClientRules = find_value(oparam, "rules");
        if (aClientRules.isArray()) {
            for (size_t i = 0; i < aClientRules.size(); ++i) setClientRules.insert(aClientRules[i].get_str());
        } else {
            const UniValue& uvMaxVersion = find_value(oparam, "maxversion");
            if (uvMaxVersion.isNum()) nMaxVersionPreVB = uvMaxVersion.get_int64();
        }
    }
    if (strMode != "template") throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid mode");

    // Runs before the long poll, so a node that cannot hand out work says so at once instead of
    // after the wait.
    CheckReadyToHandOutWork();
    if (!lpval.isNull()) WaitForLongPoll(lockMain, lpval);
    // Before the build: a template that breaks the streak rule would fail its own check, and the
    // caller would get that internal failure instead of the reason.
    CheckSameAlgoStreak();
    RefreshTemplateCache();

    const Consensus::Params& consensus = Params().GetConsensus();
    // A reference into the cache: time and nonce are set on the held template itself, so a reused
    // template still goes out with its time updated.
    CBlock& block = cachedTemplate->block;
    UpdateTime(&block, consensus, templateTip);
    block.nNonce = 0;

    UniValue aCaps(UniValue::VARR);
    aCaps.push_back("proposal");

    UniValue aux(UniValue::VOBJ);
    aux.pushKV("flags", HexEncode(coinbaseFlags.begin(), coinbaseFlags.end()));

    arith_uint256 hashTarget;
    // Read after UpdateTime, which is handed the block to change, so target and bits describe the
    // header as sent out.
    hashTarget.SetCompact(block.nBits);

    UniValue aMutable(UniValue::VARR);
    aMutable.push_back("time");
    aMutable.push_back("transactions");
    aMutable.push_back("prevblock");

    UniValue aRules(UniValue::VARR);
    UniValue vbavailable(UniValue::VOBJ);
    for (int j = 0; j < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; ++j) {
        const auto pos = static_cast<Consensus::DeploymentPos>(j);
        const VBDeploymentInfo& vbinfo = VersionBitsDeploymentInfo[pos];
        // Compared with the bare name, so a client lists foo even where the answer shows !foo.
        const bool fClientKnows = setClientRules.count(vbinfo.name) != 0;
        switch (VersionBitsState(templateTip, consensus, pos, versionbitscache)) {
        case THRESHOLD_DEFINED:
        case THRESHOLD_FAILED:
            break;
        case THRESHOLD_LOCKED_IN:
            // Signal it so that no one mines a block that would be refused once it is active.
            block.nVersion |= VersionBitsMask(consensus, pos);
            [[fallthrough]];
        case THRESHOLD_STARTED:
            vbavailable.pushKV(VersionBitsRuleName(pos), consensus.vDeployments[pos].bit);
            if (!fClientKnows && !vbinfo.gbt_force) block.nVersion &= ~VersionBitsMask(consensus, pos);
            break;
        case THRESHOLD_ACTIVE:
            aRules.push_back(VersionBitsRuleName(pos));
            // An active rule is binding for the new block, so a client that has not named it gets
            // an error instead of a template it might fill wrongly.
            if (!fClientKnows && !vbinfo.gbt_force) {
                throw JSONRPCError(RPC_INVALID_PARAMETER,
                                   FormatToString("Support for '%s' rule requires explicit client support", vbinfo.name));
            }
            break;
        }
    }
    // The value stays -1 for a request with a rules array, so only a client that sent maxversion 2
    // or more without one gets this.
    if (nMaxVersionPreVB >= 2) aMutable.push_back("version/force");

    // Loaded once, so the size and sigop limits below come from the same state even if the flag
    // flips in between.
    const bool fLargerBlocks = fLargerBlocksActive.load();
    UniValue result(UniValue::VOBJ);
    result.pushKV("capabilities", aCaps);
    result.pushKV("version", block.nVersion);
    result.pushKV("rules", aRules);
    result.pushKV("vbavailable", vbavailable);
    result.pushKV("vbrequired", 0);
    result.pushKV("previousblockhash", block.hashPrevBlock.GetHex());
    result.pushKV("transactions", cachedTransactions);
    result.pushKV("coinbaseaux", aux);
    // The sum of all outputs of the template's coinbase, not just the first one.
    result.pushKV("coinbasevalue", block.vtx[0].GetValueOut());
    // WaitForLongPoll splits this at character 64. The counter is that of the template, not of the
    // pool now, so a change since the build ends the next poll at its first pool check at the
    // latest.
    result.pushKV("longpollid", chainActive.Tip()->GetBlockHash().GetHex() + Int64ToString(templateTxUpdates));
    result.pushKV("target", hashTarget.GetHex());
    // A block time has to be later than the median of the preceding blocks: with a median of 1000
    // the least time is 1001.
    result.pushKV("mintime", templateTip->GetMedianTimePast() + 1);
    result.pushKV("mutable", aMutable);
    result.pushKV("noncerange", "00000000ffffffff");
    // Both pairs of limits allow one sigop per 50 bytes: 2000000 / 50 = 40000 and 1000000 / 50 =
    // 20000.
    result.pushKV("sigoplimit", fLargerBlocks ? 40000 : 20000);
    result.pushKV("sizelimit", fLargerBlocks ? 2000000 : 1000000);
    result.pushKV("curtime", static_cast<int64_t>(block.nTime));
    result.pushKV("bits", FormatToString("%08x", block.nBits));
    result.pushKV("height", static_cast<int64_t>(templateTip->nHeight) + 1);

    UniValue masternodeObj(UniValue::VOBJ);
    // A default CTxOut means the template has no masternode payment, and the key then holds an
    // empty object.
    if (block.txoutMasternode != CTxOut()) masternodeObj = PaymentObject(block.txoutMasternode);
    result.pushKV("masternode", masternodeObj);
    // Looks at the tip's own height: with a start block of 100 it is true from the moment block
    // 100 is the tip.
    result.pushKV("masternode_payments_started", templateTip->nHeight >= consensus.nMasternodePaymentsStartBlock);
    // Looks at the next block: from the fork height on, this is true whatever the spork says;
    // before it, the spork decides.
    result.pushKV("masternode_payments_enforced", templateTip->nHeight + 1 >= consensus.nQVXOHeight ||
                                                      IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT));
    UniValue superblockObjArray(UniValue::VARR);
    for (const CTxOut& txout : block.voutSuperblock) superblockObjArray.push_back(PaymentObject(txout));
    result.pushKV("superblock", superblockObjArray);
    result.pushKV("superblocks_started", templateTip->nHeight >= consensus.nSuperblockStartBlock);
    result.pushKV("superblocks_enabled", IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED));
    return result;
}
