// Program-wide flags and settings of the chain state. Start-up sets them from the options before
// other threads run; the values here are those before start-up. Apart from fImporting and
// fReindex, which the import thread changes while others read them, they are only read later.
#ifndef ZORVANE_CHAIN_CHAIN_SETTINGS_H
#define ZORVANE_CHAIN_CHAIN_SETTINGS_H

#include "serialize/uint256.h"
#include "util/amount.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// True while the import thread reads block files (reindexing, "bootstrap.dat", -loadblock).
extern std::atomic<bool> fImporting;
// "-reindex", or the block-tree database's reindexing record; cleared when reindexing ends.
extern std::atomic<bool> fReindex;
// The optional indexes: from the options for a new database, else from the stored flags.
extern bool fTxIndex;         // true
extern bool fAddressIndex;    // false
extern bool fTimestampIndex;  // false
extern bool fSpentIndex;      // false
// Block files have been pruned at some time (stored flag "prunedblockfiles").
extern bool fHavePruned;
// "-prune" is not 0; the target is its MiB shifted left by 20.
extern bool fPruneMode;
extern uint64_t nPruneTarget;
// "-checkblockindex": run the full consistency check of the index.
extern bool fCheckBlockIndex;
// "-checkpoints" (default true).
extern bool fCheckpointsEnabled;
// "-assumevalid": the block whose ancestors' scripts need not be checked; zero for none.
extern uint256 hashAssumeValid;
// Bytes the coins cache may use, derived from "-dbcache"; 5000 * 300 before start-up.
extern size_t nCoinCacheUsage;
// "-par": the script-check threads.
extern int nScriptCheckThreads;
// The inverse of "-acceptnonstdtxn" (default true).
extern bool fRequireStandard;
// "-permitbaremultisig" (default true).
extern bool fIsBareMultisigStd;
// "-bytespersigop" (default 20).
extern unsigned int nBytesPerSigOp;
// "-minrelaytxfee" (default 1000 pilts per kB).
extern CFeeRate minRelayTxFee;
// "-mempoolreplacement" (default false).
extern bool fEnableReplacement;
// "-alerts" (default true).
extern bool fAlerts;
// "-chainguard" (default true).
extern bool fChainGuard;
// "-algo": the algorithm of locally built blocks and of difficulty reports (0 SHA256D, 1 Scrypt,
// 2 X11); 1 before start-up.
extern int miningAlgo;

#endif  // ZORVANE_CHAIN_CHAIN_SETTINGS_H
