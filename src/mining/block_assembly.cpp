#include "mining/block_template.h"

#include "chain/block_version.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chain/retarget.h"
#include "chain/sigops.h"
#include "chain/subsidy.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "mining/block_time.h"
#include "mining/masternode_mining_hooks.h"
#include "mining/template_options.h"
#include "mining/tx_selection.h"
#include "net/larger_blocks.h"
#include "util/adjusted_time.h"
#include "util/arguments.h"
#include "util/format.h"
#include "util/log.h"
#include "validation/block_acceptance.h"

#include <stdexcept>

uint64_t nLastTemplateTxCount = 0;
uint64_t nLastTemplateSize = 0;

namespace {

// The finished coinbase: the reward (subsidy and fees) to scriptPubKey, the height in the input
// script, the masternode-layer payments and, from the QVXO height on, the OZR bank share. A
// merge-mined block's miner gives up the merged-mining share of the subsidy.
CTransaction MakeCoinbase(const CChainParams& chainparams, const CBlockIndex* pindexPrev, const CScript& scriptPubKey,
                          CAmount nFees, bool fMergeMined, CBlock& block)
{
    const Consensus::Params& consensus = chainparams.GetConsensus();
    const int nHeight = pindexPrev->nHeight + 1;
    const CAmount nSubsidy = GetBlockSubsidy(pindexPrev->nBits, pindexPrev->nHeight, consensus, false);
    const CAmount blockReward = nSubsidy + nFees;

    CMutableTransaction txNew;
    txNew.vin.resize(1);
    txNew.vin[0].prevout.SetNull();
    txNew.vin[0].scriptSig = CScript() << nHeight << OP_0;
    txNew.vout.emplace_back(blockReward, scriptPubKey);
    FillBlockPayments(txNew, nHeight, blockReward, block.txoutMasternode, block.voutSuperblock);

    const CScript ozrScript = GetOzrBankScript(consensus);
    if (nHeight >= consensus.nQVXOHeight && !ozrScript.empty()) {
        const CAmount nOzr = GetOzrBankPayment(nSubsidy);
        txNew.vout[0].nValue -= nOzr;
        txNew.vout.emplace_back(nOzr, ozrScript);
        // Consumers that report the masternode payee report the OZR payee.
        block.txoutMasternode = txNew.vout.back();
    }
    if (fMergeMined) txNew.vout[0].nValue -= GetAuxPowSubsidyShare(nSubsidy);
    return CTransaction(txNew);
}

} // namespace

std::unique_ptr<CBlockTemplate> CreateNewBlock(const CChainParams& chainparams, const CScript& scriptPubKeyIn, int algo)
{
    auto pblocktemplate = std::make_unique<CBlockTemplate>();
    CBlock& block = pblocktemplate->block;
    const Consensus::Params& consensus = chainparams.GetConsensus();

    const bool fLargerBlocks = fLargerBlocksActive.load();
    const BlockTemplateOptions options = ReadBlockTemplateOptions(fLargerBlocks);
    TemplateTotals totals;

    LOCK(cs_main);
    CBlockIndex* pindexPrev = chainActive.Tip();
    const int nHeight = pindexPrev->nHeight + 1;
    block.nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
    const int64_t nLockTimeCutoff = pindexPrev->GetMedianTimePast();

    // A placeholder for the coinbase, finished once the fees are known.
    block.vtx.emplace_back();
    pblocktemplate->vTransactionFees.push_back(-1);
    pblocktemplate->vTransactionSigOps.push_back(-1);

    // A merge-mined block is a SHA256D block in the merged-mining version form; it is built and
    // checked in that form, so that the checks judge it by its own algorithm.
    const bool fMergeMined = algo == ALGO_AUXPOW;
    const int versionAlgo = fMergeMined ? ALGO_SHA256D : algo;
    block.nVersion = ComputeBlockVersion(pindexPrev, consensus, versionAlgo);
    if (block.nVersion == 0) return nullptr;
    if (chainparams.MineBlocksOnDemand()) {
        block.nVersion = static_cast<int32_t>(GetArgInt64("-blockversion", block.nVersion));
    }
    if (fMergeMined) {
        block.nVersion = (consensus.nAuxpowChainId << 16) | (block.nVersion & 0xFFFF) | BLOCK_VERSION_AUXPOW;
    }

    {
        LOCK(mempool.cs);
        AddPoolTransactions(mempool, nHeight, nLockTimeCutoff, options, minRelayTxFee, *pblocktemplate, totals);
    }

    block.vtx[0] = MakeCoinbase(chainparams, pindexPrev, scriptPubKeyIn, totals.nFees, fMergeMined, block);
    nLastTemplateTxCount = totals.nBlockTx;
    nLastTemplateSize = totals.nBlockSize;
    LogPrintf("CreateNewBlock(): total size %u txs: %u fees: %ld sigops %d\n", totals.nBlockSize, totals.nBlockTx,
              totals.nFees, totals.nBlockSigOps);
    pblocktemplate->vTransactionFees[0] = -totals.nFees;

    block.hashPrevBlock = pindexPrev->GetBlockHash();
    UpdateTime(&block, consensus, pindexPrev);
    // From the QVXO height on the version selects the algorithm's difficulty.
    block.nBits = GetNextWorkRequired(pindexPrev, &block, versionAlgo, consensus);
    block.nNonce = 0;
    pblocktemplate->vTransactionSigOps[0] = GetLegacySigOpCount(block.vtx[0]);

    // A flagged header serialises only with a proof: an empty one stands in during the check,
    // which tests no proof of work.
    if (fMergeMined) block.auxpow = std::make_shared<CAuxPow>();
    CValidationState state;
    const bool fValid = TestBlockValidity(state, chainparams, block, pindexPrev, false, false);
    block.auxpow.reset();
    if (!fValid) {
        throw std::runtime_error(
            FormatToString("%s: TestBlockValidity failed: %s", "CreateNewBlock", FormatStateMessage(state)));
    }
    return pblocktemplate;
}
