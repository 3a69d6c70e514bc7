#include "mining/miner.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "compat/thread_priority.h"
#include "mempool/txmempool.h"
#include "mining/algo_choice.h"
#include "mining/block_template.h"
#include "mining/block_time.h"
#include "mining/extra_nonce.h"
#include "mining/masternode_mining_hooks.h"
#include "mining/nonce_scan.h"
#include "net/connman.h"
#include "script/keystore.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/money_text.h"
#include "util/threads.h"
#include "util/time.h"
#include "validation/block_acceptance.h"
#include "validation/handed_blocks.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// Serialises RunMinerThreads and guards the group it keeps.
std::mutex mutexMinerThreads;
std::unique_ptr<boost::thread_group> minerThreads;
// Raised before a thread is created and lowered when its body ends, so it may briefly include a
// thread that has not begun to mine.
std::atomic<int> nRunningMiners{0};

// A template is dropped once the pool changed and it is older than this many seconds.
constexpr int64_t TEMPLATE_MAX_AGE_AFTER_POOL_CHANGE = 60;
// Nonces above this give way to a fresh template (and extra nonce) before they wrap.
constexpr uint32_t NONCE_LIMIT = 0xfffeffff;

// Read by the miner threads without a lock, which is why it may only be replaced while none of
// them runs.
MinerWaitFunction streakWait;

void WaitWhileStreakRefuses(int64_t nMilliseconds)
{
    if (streakWait) {
        streakWait(nMilliseconds);
    } else {
        SleepMilliseconds(nMilliseconds);
    }
    // An installed wait function need not be interruptible itself; this check lets a stop request
    // end the refusal loop in that case too.
    boost::this_thread::interruption_point();
}

// Counted from its start in RunMinerThreads to the end of its thread.
struct RunningMinerCount {
    // A destructor also runs while an exception unwinds the thread, so the count falls when
    // ZorvaneMiner rethrows an interruption.
    ~RunningMinerCount() { --nRunningMiners; }
};

// A null connection manager counts as having no peers.
bool HasPeers(const CConnman* connman) { return connman && connman->CountNodes(CONNECTIONS_ALL) > 0; }

// The lock covers only the read, so the tip may move right after the return; MineTemplate merely
// compares the pointer.
CBlockIndex* ActiveTip()
{
    LOCK(cs_main);
    return chainActive.Tip();
}

// Waits (interruptibly) until the node has peers, has left initial download and the masternode
// layer is synchronised.
void WaitUntilReadyToMine(const CConnman* connman)
{
    while (!HasPeers(connman) || IsInitialBlockDownload() || GetMasternodeSyncStage() != MASTERNODE_SYNC_FINISHED) {
        SleepMilliseconds(1000);
    }
}

// Mines one template until it is solved (true) or must give way to a new one (false).
bool MineTemplate(CBlock& block, const CBlockIndex* pindexPrev, unsigned int nTransactionsUpdatedLast,
                  const CChainParams& chainparams, CConnman* connman, CReserveScript& coinbaseScript)
{
    const int64_t nStart = GetTimeSeconds();
    arith_uint256 hashTarget;
    hashTarget.SetCompact(block.nBits);
    while (true) {
        uint256 hash;
        // On a miss the batch leaves block.nNonce at the next nonce to try, so the loop resumes
        // there without a counter of its own.
        if (ScanNonceBatch(block, hashTarget, hash)) {
            // The thread scans at the lowest priority; it is raised here so that handing over the
            // block does not have to wait behind other work.
            SetCurrentThreadPriority(THREAD_PRIORITY_NORMAL);
            LogPrintf("ZorvaneMiner:\n  proof-of-work found\n  hash: %s\n  target: %s\n", hash.GetHex(),
                      hashTarget.GetHex());
            ProcessBlockFound(block, chainparams);
            SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
            coinbaseScript.KeepScript();
            // Raising the exception that an interruption would raise ends the whole thread, not
            // just this template, along the same path as a stop.
            if (chainparams.MineBlocksOnDemand()) throw boost::thread_interrupted();
        }
        boost::this_thread::interruption_point();
        if (chainparams.MiningRequiresPeers() && !HasPeers(connman)) return false;
        // After a miss the nonce is a multiple of 256, so the first value to pass this test is
        // 0xffff0000. The last 65536 nonces are given up in exchange for never wrapping to 0.
        if (block.nNonce > NONCE_LIMIT) return false;
        // Both conditions must hold: an unchanged pool keeps the template however old it is, and a
        // change during the first 60 seconds takes effect only once that time is over.
        if (mempool.GetTransactionsUpdated() != nTransactionsUpdatedLast &&
            GetTimeSeconds() - nStart > TEMPLATE_MAX_AGE_AFTER_POOL_CHANGE) {
            return false;
        }
        // The block names pindexPrev as its parent, so on any other tip further hashing would be
        // wasted.
        if (ActiveTip() != pindexPrev) return false;
        // The header may change here between batches. That is allowed because ScanNonceBatch
        // builds a new hasher from the header on each call.
        if (UpdateTime(&block, chainparams.GetConsensus(), pindexPrev) < 0) return false;
    }
}

} // namespace

bool ProcessBlockFound(const CBlock& block, const CChainParams& chainparams)
{
    LogPrintf("%s\n", block.ToString());
    LogPrintf("generated %s\n", FormatAmount(block.vtx[0].vout[0].nValue));
    {
        LOCK(cs_main);
        const CBlockIndex* pindexTip = chainActive.Tip();
        if (!pindexTip || block.hashPrevBlock != pindexTip->GetBlockHash()) {
            return error("ProcessBlockFound -- generated block is stale");
        }
    }
    GetMainSignals().ResetRequestCount(block.GetHash());
    HandedBlocks handed;
    handed.Hold(block.GetHash());
    if (!ProcessNewBlock(chainparams, &block, true, nullptr, nullptr)) {
        return error("ProcessBlockFound -- ProcessNewBlock() failed, block not accepted");
    }
    CValidationState state;
    if (!handed.Sync(state)) return error("ProcessBlockFound -- %s", state.GetRejectReason());
    return true;
}

void ZorvaneMiner(const CChainParams& chainparams, CConnman* connman)
{
    LogPrintf("ZorvaneMiner -- started\n");
    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
    RenameCurrentThread("Zorvane-miner");
    // Lives outside the loop so that the count carries over from one template of this thread to
    // the next.
    unsigned int nExtraNonce = 0;
    bool fStreakLogged = false;

    std::shared_ptr<CReserveScript> coinbaseScript;
    try {
        // Asked once per thread; all its templates then pay to this script. The pointer stays null
        // when nothing answers the signal.
        GetMainSignals().GetScriptForMining(coinbaseScript);
        if (!coinbaseScript || coinbaseScript->reserveScript.empty()) {
            throw std::runtime_error("No coinbase script available (mining requires a wallet)");
        }
        while (true) {
            if (chainparams.MiningRequiresPeers()) WaitUntilReadyToMine(connman);

            // Read before the template is built: a transaction that arrives in between then shows
            // up as a change later. Read afterwards, it could be missing from the block unnoticed.
            const unsigned int nTransactionsUpdatedLast = mempool.GetTransactionsUpdated();
            CBlockIndex* pindexPrev = nullptr;
            std::unique_ptr<CBlockTemplate> pblocktemplate;
            bool fStreakRefuses = false;
            {
                // One tip for the streak test and the template.
                LOCK(cs_main);
                pindexPrev = chainActive.Tip();
                if (!pindexPrev) return;
                fStreakRefuses = StreakRefusesAlgo(pindexPrev, miningAlgo, chainparams.GetConsensus());
                if (!fStreakRefuses) {
                    pblocktemplate = CreateNewBlock(chainparams, coinbaseScript->reserveScript, miningAlgo);
                }
            }
            if (fStreakRefuses) {
                if (!fStreakLogged) {
                    LogPrintf("ZorvaneMiner -- too many blocks of this algorithm in a row, waiting for another "
                              "algorithm or an hour of quiet\n");
                    fStreakLogged = true;
                }
                WaitWhileStreakRefuses(MINER_STREAK_RETRY_MS);
                continue;
            }
            // The rule let the block through, so the next refusal is a new wait and is logged
            // again.
            fStreakLogged = false;
            // Ends this thread for good; mining resumes only through another call of
            // RunMinerThreads.
            if (!pblocktemplate) {
                LogPrintf("ZorvaneMiner -- Keypool ran out, please call keypoolrefill before restarting the mining "
                          "thread\n");
                return;
            }
            CBlock& block = pblocktemplate->block;
            {
                LOCK(cs_main);
                BumpExtraNonce(block, pindexPrev, nExtraNonce);
            }
            LogPrintf("ZorvaneMiner -- Running miner with %u transactions in block (%u bytes)\n", block.vtx.size(),
                      GetSerializeSize(block, SER_NETWORK, PROTOCOL_VERSION));
            // The result is not needed, since the loop goes on with a fresh template in either
            // case.
            MineTemplate(block, pindexPrev, nTransactionsUpdatedLast, chainparams, connman, *coinbaseScript);
        }
    } catch (const boost::thread_interrupted&) {
        LogPrintf("ZorvaneMiner -- terminated\n");
        // Boost ends a thread quietly when this exception leaves its function, so it is passed on
        // after logging.
        throw;
    } catch (const std::runtime_error& e) {
        // Any other exception leaving a thread function would terminate the process, so runtime
        // errors, such as the missing script above, end only this thread.
        LogPrintf("ZorvaneMiner -- runtime error: %s\n", e.what());
    }
}

void RunMinerThreads(bool fGenerate, int nThreads, const CChainParams& chainparams, CConnman* connman)
{
    // Held through the join, so a second caller waits until the old threads have ended and the new
    // group is complete.
    std::lock_guard<std::mutex> lock(mutexMinerThreads);
    if (nThreads < 0) nThreads = GetProcessorCoreCount();
    if (minerThreads) {
        // Waited for, so that no old thread outlives what it works on (the connection manager
        // and the chain at shutdown).
        minerThreads->interrupt_all();
        minerThreads->join_all();
        minerThreads.reset();
    }
    // Comes after the old group was stopped, which makes a call with false or 0 a plain stop.
    if (nThreads == 0 || !fGenerate) return;
    minerThreads = std::make_unique<boost::thread_group>();
    for (int i = 0; i < nThreads; i++) {
        // Counted before creation so that a started thread is never missed; the catch below takes
        // it back on failure. Threads already started then stay in the group, and the next call
        // stops them.
        ++nRunningMiners;
        try {
            minerThreads->create_thread([&chainparams, connman] {
                RunningMinerCount running;
                ZorvaneMiner(chainparams, connman);
            });
        } catch (...) {
            --nRunningMiners;
            throw;
        }
    }
}

int CountRunningMinerThreads() { return nRunningMiners.load(); }

void SetMinerStreakWait(MinerWaitFunction wait) { streakWait = std::move(wait); }
