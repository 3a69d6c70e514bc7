// The internal miner: a group of threads that each ask the wallet for a payout script, build
// templates for the configured algorithm, grind nonces in batches of 256 and hand a solved block
// to block processing. Start-up starts the group from "-gen" and "-genproclimit", "setgenerate"
// restarts it, shutdown stops it.
#ifndef ZORVANE_MINING_MINER_H
#define ZORVANE_MINING_MINER_H

#include <cstdint>
#include <functional>

class CBlock;
class CChainParams;
class CConnman;

inline constexpr bool DEFAULT_GENERATE = false;
inline constexpr int DEFAULT_GENERATE_THREADS = 1;

// Interrupts the running miner threads and waits until they have ended, then starts nThreads new
// ones when fGenerate (a negative count means one per physical processor core; 0 starts none).
// chainparams, and connman when not null, must outlive the threads: stop them (false, 0) before
// either goes. Must not be called with cs_main held (the old threads may need it to finish).
// Calls are serialised.
void RunMinerThreads(bool fGenerate, int nThreads, const CChainParams& chainparams, CConnman* connman);

// While the same-algorithm streak rule refuses a block of the configured algorithm on the tip, a
// miner thread logs that once, waits MINER_STREAK_RETRY_MS and looks again, until the rule lets
// the block (time passed, or a block of another algorithm arrived) or the thread is interrupted.
inline constexpr int64_t MINER_STREAK_RETRY_MS = 1000;

// How miner threads wait while the streak rule refuses their algorithm; by default an
// interruptible sleep of the milliseconds given. Tests install their own; an empty function
// restores the default. Must not be changed while miner threads run.
using MinerWaitFunction = std::function<void(int64_t nMilliseconds)>;
void SetMinerStreakWait(MinerWaitFunction wait);

// The body of one miner thread. Ends by interruption (logging "ZorvaneMiner -- terminated"), after
// its first block on a network that mines on demand, or by itself without a payout script, a tip
// or a template. connman may be null: a network that requires peers then waits for ever.
void ZorvaneMiner(const CChainParams& chainparams, CConnman* connman);

// Hands a solved block to block processing unless it no longer extends the active tip, and syncs
// it (HandedBlocks) before peers hear of it; false, with an error logged, for a stale or refused
// block or a failed sync. Must not be called with cs_main held.
bool ProcessBlockFound(const CBlock& block, const CChainParams& chainparams);

// The number of miner threads started by RunMinerThreads that have not ended yet.
int CountRunningMinerThreads();

#endif // ZORVANE_MINING_MINER_H
