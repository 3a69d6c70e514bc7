// The amounts a block may or must pay: the newly created coins (subsidy) with the share kept back
// for superblocks, the masternode share of a block's value, the OZR bank share every coinbase pays
// from the QVXO height on, and the part of the subsidy a merged-mined block gives up. Pure
// computation over the consensus parameters and one spork; nothing is stored, nothing fails.
#ifndef ZORVANE_CHAIN_SUBSIDY_H
#define ZORVANE_CHAIN_SUBSIDY_H

#include "primitives/script.h"
#include "util/amount.h"

namespace Consensus {
struct Params;
}

// The subsidy of the block at nPrevHeight + 1 (nPrevBits, the previous block's target, is not
// used): with fSuperblockPartOnly false what the block itself may create, the subsidy less the
// superblock share; with it true the superblock share alone. The share is a tenth of the subsidy
// while nPrevHeight is above nBudgetPaymentsStartBlock and SPORK_9_SUPERBLOCKS_ENABLED is active
// (queried on every call), else 0. From 64 halvings on the subsidy is 0.
CAmount GetBlockSubsidy(unsigned int nPrevBits, int nPrevHeight, const Consensus::Params& consensusParams,
                        bool fSuperblockPartOnly = false);

// The masternode share of blockValue at nHeight: 0 from the selected network's nQVXOHeight on,
// else a quarter to a half by height, computed in double precision and truncated toward zero.
CAmount GetMasternodePayment(int nHeight, CAmount blockValue);

// One per cent of nSubsidy, truncated toward zero.
CAmount GetOzrBankPayment(CAmount nSubsidy);

// Half of nAmount, truncated toward zero: what a merged-mined block gives up of its subsidy.
CAmount GetAuxPowSubsidyShare(CAmount nAmount);

// The output script that must receive the OZR bank share: the standard script of
// strOzrBankAddress read as an address of the selected network, or an empty script when the
// address is empty or not valid there.
CScript GetOzrBankScript(const Consensus::Params& consensusParams);

#endif // ZORVANE_CHAIN_SUBSIDY_H
