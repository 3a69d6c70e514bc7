/*
 * Gives the chain-state settings their storage and initial values. Only the two flags that change
 * while other threads read them are atomic; the others must be set before those threads start.
 */
#include "chain/chain_settings.h"

std::atomic<bool> fImporting{false};
std::atomic<bool> fReindex{false};
bool fTxIndex = true;
bool fAddressIndex = false;
bool fTimestampIndex = false;
bool fSpentIndex = false;
bool fHavePruned = false;
bool fPruneMode = false;
uint64_t nPruneTarget = 0;
bool fCheckBlockIndex = false;
bool fCheckpointsEnabled = true;
uint256 hashAssumeValid;
size_t nCoinCacheUsage = 5000 * 300;
int nScriptCheckThreads = 0;
bool fRequireStandard = true;
bool fIsBareMultisigStd = true;
unsigned int nBytesPerSigOp = 20;
CFeeRate minRelayTxFee(1000);
bool fEnableReplacement = false;
bool fAlerts = true;
bool fChainGuard = true;
int miningAlgo = 1;
