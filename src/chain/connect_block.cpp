#include "chain/connect_block.h"

#include "chain/abort_node.h"
#include "chain/address_script.h"
#include "chain/block_check.h"
#include "chain/block_files.h"
#include "chain/block_script_flags.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/check_inputs.h"
#include "chain/consensus_limits.h"
#include "chain/index_write.h"
#include "chain/masternode_hooks.h"
#include "chain/pow.h"
#include "chain/script_check_threads.h"
#include "chain/sequence_locks.h"
#include "chain/sigops.h"
#include "chain/subsidy.h"
#include "chain/tx_inputs.h"
#include "chain/undo_io.h"
#include "chain/update_coins.h"
#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "chain/versionbits.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/undo.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/money_text.h"
#include "util/time.h"

#include <cassert>
#include <utility>
#include <vector>

namespace {

// The two blocks of the main chain that once repeated an earlier coinbase are exempt from the
// duplicate-output rule. This chain has no such blocks: these hashes lie above every target, so
// no block that passes its proof of work has them.
const uint256 BIP30_EXCEPTION_91842 = uint256S("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
const uint256 BIP30_EXCEPTION_91880 = uint256S("fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe");

// Blocks whose scripts are checked even inside the -assumevalid window: the last two weeks of
// work before the best header.
constexpr int64_t ASSUME_VALID_MIN_DEPTH_SECONDS = 60 * 60 * 24 * 7 * 2;

// Running totals of the timing lines, microseconds; guarded by cs_main.
struct ConnectTimes {
    int64_t nCheck = 0;
    int64_t nForks = 0;
    int64_t nConnect = 0;
    int64_t nVerify = 0;
    int64_t nIndex = 0;
    int64_t nCallbacks = 0;
};
ConnectTimes times;

// The coinbase hash of the block connected before; guarded by cs_main.
uint256 hashPrevBestCoinBase;

double Millis(int64_t micros) { return static_cast<double>(micros) * 0.001; }
double Seconds(int64_t micros) { return static_cast<double>(micros) * 0.000001; }
double PerItem(int64_t micros, unsigned int n) { return n == 0 ? 0.0 : Millis(micros) / n; }

// Whether the input scripts of the block at pindex are to be verified. Requires cs_main.
bool ScriptChecksWanted(const CBlockIndex* pindex, const Consensus::Params& params)
{
    if (hashAssumeValid.IsNull()) return true;
    const CBlockIndex* pindexAssumed = LookupBlockIndex(mapBlockIndex, hashAssumeValid);
    if (pindexAssumed == nullptr || pindexBestHeader == nullptr) return true;
    if (pindexAssumed->GetAncestor(pindex->nHeight) != pindex) return true;
    if (pindexBestHeader->GetAncestor(pindex->nHeight) != pindex) return true;
    if (pindexBestHeader->nChainWork < UintToArith256(params.nMinimumChainWork)) return true;
    return GetBlockProofEquivalentTime(*pindexBestHeader, *pindex, *pindexBestHeader, params) <=
           ASSUME_VALID_MIN_DEPTH_SECONDS;
}

// Whether the duplicate-output rule applies to the block at pindex (which has a parent).
bool EnforceBIP30(const CBlockIndex* pindex, const Consensus::Params& params)
{
    if (pindex->phashBlock != nullptr &&
        ((pindex->nHeight == 91842 && pindex->GetBlockHash() == BIP30_EXCEPTION_91842) ||
         (pindex->nHeight == 91880 && pindex->GetBlockHash() == BIP30_EXCEPTION_91880))) {
        return false;
    }
    const CBlockIndex* pindexBIP34height = pindex->pprev->GetAncestor(params.BIP34Height);
    return pindexBIP34height == nullptr || pindexBIP34height->GetBlockHash() != params.BIP34Hash;
}

// Whether some transaction of the block creates an output where the view holds an unspent coin,
// asked before any coin of the block changes: a view call per transaction, so that the database
// is sought once per transaction whose outputs the caches do not know.
bool OverwritesUnspentCoin(const CBlock& block, const CCoinsViewCache& view)
{
    std::vector<uint32_t> outputs;
    for (const CTransaction& tx : block.vtx) {
        outputs.resize(tx.vout.size());
        for (size_t o = 0; o < outputs.size(); o++) outputs[o] = static_cast<uint32_t>(o);
        if (view.HaveAnyCoin(tx.GetHash(), outputs)) return true;
    }
    return false;
}

// What the optional indexes receive for one block.
struct IndexEntries {
    std::vector<std::pair<uint256, CDiskTxPos>> vPos;
    std::vector<std::pair<CAddressIndexKey, CAmount>> addressIndex;
    std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>> addressUnspentIndex;
    std::vector<std::pair<CSpentIndexKey, CSpentIndexValue>> spentIndex;
};

// The address and spent index entries of transaction i's inputs, from the coins they spend (one
// per input, still unspent).
void CollectInputEntries(const CTransaction& tx, unsigned int i, int nHeight, const InputCoins& coins,
                         IndexEntries& entries)
{
    for (unsigned int j = 0; j < tx.vin.size(); j++) {
        const COutPoint& prevout = tx.vin[j].prevout;
        const Coin& coin = *coins[j];
        const ScriptAddress address = GetScriptAddress(coin.out.scriptPubKey);
        if (fAddressIndex && address.type != ADDRESS_TYPE_NONE) {
            entries.addressIndex.emplace_back(
                CAddressIndexKey(address.type, address.hash, nHeight, i, tx.GetHash(), j, true), -coin.out.nValue);
            entries.addressUnspentIndex.emplace_back(
                CAddressUnspentKey(address.type, address.hash, prevout.hash, prevout.n), CAddressUnspentValue());
        }
        if (fSpentIndex) {
            entries.spentIndex.emplace_back(
                CSpentIndexKey(prevout.hash, prevout.n),
                CSpentIndexValue(tx.GetHash(), j, nHeight, coin.out.nValue, address.type, address.hash));
        }
    }
}

// The address index entries of transaction i's outputs.
void CollectOutputEntries(const CTransaction& tx, unsigned int i, int nHeight, IndexEntries& entries)
{
    for (unsigned int k = 0; k < tx.vout.size(); k++) {
        const CTxOut& out = tx.vout[k];
        const ScriptAddress address = GetScriptAddress(out.scriptPubKey);
        if (address.type == ADDRESS_TYPE_NONE) continue;
        entries.addressIndex.emplace_back(
            CAddressIndexKey(address.type, address.hash, nHeight, i, tx.GetHash(), k, false), out.nValue);
        entries.addressUnspentIndex.emplace_back(CAddressUnspentKey(address.type, address.hash, tx.GetHash(), k),
                                                 CAddressUnspentValue(out.nValue, out.scriptPubKey, nHeight));
    }
}

// The OZR bank share of a block from nQVXOHeight on; blockReward loses a merged-mined block's
// share of the subsidy. Requires pindex at or above the height.
bool CheckOzrBankPayment(const CBlock& block, CValidationState& state, const CChainParams& chainparams,
                         CAmount nSubsidy, CAmount& blockReward)
{
    if (block.nVersion & BLOCK_VERSION_AUXPOW) blockReward -= GetAuxPowSubsidyShare(nSubsidy);
    const CScript ozrScript = GetOzrBankScript(chainparams.GetConsensus());
    if (ozrScript.empty()) {
        if (chainparams.NetworkIDString() != "main") return true;
        return state.DoS(0, error("ConnectBlock(QVXO): OZR bank address is not valid"), REJECT_INVALID,
                         "bad-ozr-address");
    }
    CAmount nPaid = 0;
    for (const CTxOut& out : block.vtx[0].vout) {
        if (out.scriptPubKey == ozrScript) nPaid += out.nValue;
    }
    const CAmount nNeeded = GetOzrBankPayment(nSubsidy);
    if (nPaid < nNeeded) {
        return state.DoS(100, error("ConnectBlock(QVXO): OZR bank paid %s, needs %s", FormatAmount(nPaid),
                                    FormatAmount(nNeeded)),
                         REJECT_INVALID, "bad-cb-ozr");
    }
    return true;
}

// Writes the undo record when the entry has none and raises the entry to the scripts level.
bool WriteUndoData(const CBlockUndoRecord& blockundo, CValidationState& state, CBlockIndex* pindex,
                   const CChainParams& chainparams)
{
    if (!pindex->GetUndoPos().IsNull() && pindex->IsValid(BLOCK_VALID_SCRIPTS)) return true;
    if (pindex->GetUndoPos().IsNull()) {
        CDiskBlockPos pos;
        CSizeComputer sizer(SER_DISK, CLIENT_VERSION);
        const uint64_t nSize = GetBlockUndoSerializeSize(sizer, blockundo) + 40;
        if (!FindUndoPos(state, pindex->nFile, pos, static_cast<unsigned int>(nSize))) {
            return error("ConnectBlock(): FindUndoPos failed");
        }
        if (!UndoWriteToDisk(blockundo, pos, pindex->pprev->GetBlockHash(), chainparams.MessageStart())) {
            return AbortNode(state, "Failed to write undo data");
        }
        pindex->nUndoPos = pos.nPos;
        pindex->nStatus |= BLOCK_HAVE_UNDO;
    }
    pindex->RaiseValidity(BLOCK_VALID_SCRIPTS);
    setDirtyBlockIndex.insert(pindex);
    return true;
}

// The optional indexes, in their order; a failed write aborts the node.
bool WriteIndexes(const IndexEntries& entries, CValidationState& state, const CBlockIndex* pindex)
{
    if (fTxIndex && !TryIndexWrite([&] { return pblocktree->WriteTxIndex(entries.vPos); })) {
        return AbortNode(state, "Failed to write transaction index");
    }
    if (fAddressIndex) {
        if (!TryIndexWrite([&] { return pblocktree->WriteAddressIndex(entries.addressIndex); })) {
            return AbortNode(state, "Failed to write address index");
        }
        if (!TryIndexWrite([&] { return pblocktree->UpdateAddressUnspentIndex(entries.addressUnspentIndex); })) {
            return AbortNode(state, "Failed to write address unspent index");
        }
    }
    if (fSpentIndex && !TryIndexWrite([&] { return pblocktree->UpdateSpentIndex(entries.spentIndex); })) {
        return AbortNode(state, "Failed to write spent index");
    }
    if (fTimestampIndex &&
        !TryIndexWrite([&] {
            return pblocktree->WriteTimestampIndex(CTimestampIndexKey(pindex->nTime, pindex->GetBlockHash()));
        })) {
        return AbortNode(state, "Failed to write timestamp index");
    }
    return true;
}

} // namespace

bool ConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                  const CChainParams& chainparams, bool fJustCheck)
{
    const Consensus::Params& params = chainparams.GetConsensus();
    int64_t nTimeStart = GetTimeMicroseconds();

    // Every block connected was accepted first, the clock's rule checked on its arrival.
    if (!CheckStoredBlock(block, state, !fJustCheck, !fJustCheck)) return false;

    const uint256 hashPrevBlock = pindex->pprev == nullptr ? uint256() : pindex->pprev->GetBlockHash();
    assert(hashPrevBlock == view.GetBestBlock());

    // The genesis coinbase never enters the view, so it can never be spent.
    if (block.GetHash() == params.hashGenesisBlock) {
        if (!fJustCheck) view.SetBestBlock(pindex->GetBlockHash());
        return true;
    }
    assert(pindex->pprev != nullptr);

    const bool fScriptChecks = ScriptChecksWanted(pindex, params);

    int64_t nTime1 = GetTimeMicroseconds();
    times.nCheck += nTime1 - nTimeStart;
    LogPrint("bench", "    - Sanity checks: %.2fms [%.2fs]\n", Millis(nTime1 - nTimeStart), Seconds(times.nCheck));

    if (EnforceBIP30(pindex, params) && OverwritesUnspentCoin(block, view)) {
        return state.DoS(100, error("ConnectBlock(): tried to overwrite transaction"), REJECT_INVALID,
                         "bad-txns-BIP30");
    }

    const BlockScriptRules rules = GetBlockScriptRules(pindex, params);

    int64_t nTime2 = GetTimeMicroseconds();
    times.nForks += nTime2 - nTime1;
    LogPrint("bench", "    - Fork checks: %.2fms [%.2fs]\n", Millis(nTime2 - nTime1), Seconds(times.nForks));

    const bool fQueueChecks = fScriptChecks && nScriptCheckThreads > 0;
    size_t nBlockInputs = 0;
    if (fQueueChecks) {
        for (const CTransaction& tx : block.vtx) nBlockInputs += tx.vin.size();
    }
    CCheckQueueControl<CScriptCheck> control(fQueueChecks ? &scriptcheckqueue : nullptr, nBlockInputs);
    std::vector<CScriptCheck> vChecks; // gathered over transactions, queued in groups

    IndexEntries entries;
    CDiskTxPos pos(pindex->GetBlockPos(), GetSizeOfCompactSize(block.vtx.size()));
    entries.vPos.reserve(block.vtx.size());
    CBlockUndoRecord blockundo;
    blockundo.vtxSpent.reserve(block.vtx.size() - 1);
    const bool fMip0001 =
        VersionBitsState(pindex->pprev, params, Consensus::DEPLOYMENT_MIP0001, versionbitscache) == THRESHOLD_ACTIVE;
    const unsigned int nMaxSigOps = MaxBlockSigOps(fMip0001);
    const bool fStrictPayToScriptHash = pindex->GetBlockTime() >= P2SH_SWITCH_TIME;

    int nSpendHeight = -1; // of the view's best block, asked at the first transaction with inputs

    CAmount nFees = 0;
    unsigned int nInputs = 0;
    unsigned int nSigOps = 0;
    // The coins of the current transaction's inputs, looked up once after the transactions before
    // it were applied, so outputs created earlier in the block are found and spent ones are not.
    InputCoins coins;
    std::vector<int> prevheights;
    for (unsigned int i = 0; i < block.vtx.size(); i++) {
        const CTransaction& tx = block.vtx[i];
        nInputs += tx.vin.size();
        nSigOps += GetLegacySigOpCount(tx);
        if (nSigOps > nMaxSigOps) {
            return state.DoS(100, error("ConnectBlock(): too many sigops"), REJECT_INVALID, "bad-blk-sigops");
        }

        if (!tx.IsCoinBase()) {
            if (!view.FetchInputs(tx, coins)) {
                return state.DoS(100, error("ConnectBlock(): inputs missing/spent"), REJECT_INVALID,
                                 "bad-txns-inputs-missingorspent");
            }
            CAmount nValueIn = 0;
            prevheights.resize(tx.vin.size());
            for (size_t j = 0; j < tx.vin.size(); j++) {
                prevheights[j] = static_cast<int>(coins[j]->nHeight);
                nValueIn += coins[j]->out.nValue;
            }
            if (!SequenceLocks(tx, rules.nLockTimeFlags, prevheights, *pindex)) {
                return state.DoS(100, error("%s: contains a non-BIP68-final transaction", "ConnectBlock"),
                                 REJECT_INVALID, "bad-txns-nonfinal");
            }
            if (fAddressIndex || fSpentIndex) CollectInputEntries(tx, i, pindex->nHeight, coins, entries);
            if (fStrictPayToScriptHash) {
                nSigOps += GetP2SHSigOpCount(tx, coins);
                if (nSigOps > nMaxSigOps) {
                    return state.DoS(100, error("ConnectBlock(): too many sigops"), REJECT_INVALID, "bad-blk-sigops");
                }
            }
            nFees += nValueIn - tx.GetValueOut();

            if (nSpendHeight < 0) nSpendHeight = GetSpendHeight(view);
            if (!CheckInputs(tx, state, coins, nSpendHeight, fScriptChecks, rules.nScriptFlags, fJustCheck,
                             nScriptCheckThreads > 0 ? &vChecks : nullptr)) {
                return error("ConnectBlock(): CheckInputs on %s failed with %s", tx.GetHash().ToString(),
                             FormatStateMessage(state));
            }
            if (vChecks.size() >= SCRIPT_CHECK_GROUP_SIZE) {
                control.Add(vChecks);
                vChecks.clear();
            }
        }
        if (fAddressIndex) CollectOutputEntries(tx, i, pindex->nHeight, entries);

        if (i > 0) {
            blockundo.vtxSpent.emplace_back();
            UpdateCoins(tx, view, coins, blockundo.vtxSpent.back(), pindex->nHeight);
        } else {
            UpdateCoins(tx, view, pindex->nHeight);
        }

        entries.vPos.emplace_back(tx.GetHash(), pos);
        pos.nTxOffset += static_cast<uint32_t>(GetSerializeSize(tx, SER_DISK, CLIENT_VERSION));
    }
    int64_t nTime3 = GetTimeMicroseconds();
    times.nConnect += nTime3 - nTime2;
    const unsigned int nTxins = nInputs > 1 ? nInputs - 1 : 0;
    LogPrint("bench", "      - Connect %u transactions: %.2fms (%.3fms/tx, %.3fms/txin) [%.2fs]\n",
             static_cast<unsigned int>(block.vtx.size()), Millis(nTime3 - nTime2),
             PerItem(nTime3 - nTime2, static_cast<unsigned int>(block.vtx.size())), PerItem(nTime3 - nTime2, nTxins),
             Seconds(times.nConnect));

    const CAmount nSubsidy = GetBlockSubsidy(pindex->pprev->nBits, pindex->pprev->nHeight, params, false);
    CAmount blockReward = nFees + nSubsidy;
    if (pindex->nHeight >= params.nQVXOHeight &&
        !CheckOzrBankPayment(block, state, chainparams, nSubsidy, blockReward)) {
        return false;
    }

    std::string strError;
    if (!IsBlockValueValid(block, pindex->nHeight, blockReward, strError)) {
        return state.DoS(0, error("ConnectBlock(QVX): %s", strError), REJECT_INVALID, "bad-cb-amount");
    }
    if (!IsBlockPayeeValid(block.vtx[0], pindex->nHeight, blockReward)) {
        mapRejectedBlocks.insert(std::make_pair(block.GetHash(), GetTimeSeconds()));
        return state.DoS(0, error("ConnectBlock(QVX): couldn't find masternode or superblock payments"),
                         REJECT_INVALID, "bad-cb-payee");
    }

    control.Add(vChecks);
    if (!control.Wait()) return state.DoS(100, false);
    int64_t nTime4 = GetTimeMicroseconds();
    times.nVerify += nTime4 - nTime2;
    LogPrint("bench", "    - Verify %u txins: %.2fms (%.3fms/txin) [%.2fs]\n", nTxins, Millis(nTime4 - nTime2),
             PerItem(nTime4 - nTime2, nTxins), Seconds(times.nVerify));

    if (fJustCheck) return true;

    if (!WriteUndoData(blockundo, state, pindex, chainparams)) return false;
    if (!WriteIndexes(entries, state, pindex)) return false;

    view.SetBestBlock(pindex->GetBlockHash());
    int64_t nTime5 = GetTimeMicroseconds();
    times.nIndex += nTime5 - nTime4;
    LogPrint("bench", "    - Index writing: %.2fms [%.2fs]\n", Millis(nTime5 - nTime4), Seconds(times.nIndex));

    GetMainSignals().UpdatedTransaction(hashPrevBestCoinBase);
    hashPrevBestCoinBase = block.vtx[0].GetHash();
    int64_t nTime6 = GetTimeMicroseconds();
    times.nCallbacks += nTime6 - nTime5;
    LogPrint("bench", "    - Callbacks: %.2fms [%.2fs]\n", Millis(nTime6 - nTime5), Seconds(times.nCallbacks));
    return true;
}
