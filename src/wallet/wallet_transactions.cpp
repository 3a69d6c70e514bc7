// Wallet transactions entering and merging into the wallet, the spends map with its metadata
// synchronisation, conflicts, abandoning, and the order positions of the history.
#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "primitives/block.h"
#include "util/adjusted_time.h"
#include "util/arguments.h"
#include "util/log.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A future time this far beyond the receive time is taken as a wrong clock, not as history.
constexpr int64_t SMART_TIME_TOLERANCE = 300;

// The display time of a transaction arriving in a block at nBlockTime: the block time, but never
// later than now nor earlier than the latest history item that is not too far in the future.
int64_t ComputeSmartTime(const TxItems& items, const CWalletTx* self, int64_t nReceived, int64_t nBlockTime)
{
    const int64_t latestTolerated = nReceived + SMART_TIME_TOLERANCE;
    int64_t latestNow = nReceived;
    int64_t latestEntry = 0;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const CWalletTx* pwtx = it->second.first;
        if (pwtx == self) continue;
        const CAccountingEntry* pacentry = it->second.second;
        const int64_t nSmartTime = pwtx != nullptr ? pwtx->GetTxTime() : pacentry->nTime;
        if (nSmartTime <= latestTolerated) {
            latestEntry = nSmartTime;
            latestNow = std::max(latestNow, nSmartTime);
            break;
        }
    }
    return std::max(latestEntry, std::min(nBlockTime, latestNow));
}

// The depth of a block hash on the active chain, 0 when it is not there. Requires cs_main.
int ActiveDepthOf(const uint256& hashBlock)
{
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hashBlock);
    if (pindex == nullptr || !chainActive.Contains(pindex)) return 0;
    return chainActive.Height() - pindex->nHeight + 1;
}

} // namespace

bool IsEquivalentTransaction(const CTransaction& a, const CTransaction& b)
{
    CMutableTransaction tx1(a);
    CMutableTransaction tx2(b);
    for (CTxIn& txin : tx1.vin) txin.scriptSig = CScript();
    for (CTxIn& txin : tx2.vin) txin.scriptSig = CScript();
    return CTransaction(tx1).GetHash() == CTransaction(tx2).GetHash();
}

int64_t CWallet::IncOrderPosNext(CWalletDB* pwalletdb)
{
    const int64_t nRet = nNextOrderPos++;
    // A counter left behind on the disk only lets an item of a later run share this position in
    // the history's order.
    const bool fWritten = pwalletdb != nullptr ? pwalletdb->WriteOrderPosNext(nNextOrderPos)
                                               : CWalletDB(strFileName).WriteOrderPosNext(nNextOrderPos);
    if (!fWritten && fHasFile) LogPrintf("IncOrderPosNext: the order counter could not be written\n");
    return nRet;
}

void CWallet::MarkAllDirty()
{
    LOCK(cs_wallet);
    for (auto& item : mapWallet) item.second.ClearCachedAmounts();
    fTallyCacheValid = false;
    fTallyCacheNonDenomValid = false;
}

bool CWallet::AddToWallet(const CWalletTx& wtxIn, bool fFromLoadWallet, CWalletDB* pwalletdb)
{
    const uint256 hash = wtxIn.GetHash();

    if (fFromLoadWallet) {
        CWalletTx& wtx = mapWallet[hash];
        wtx = wtxIn;
        wtx.AttachWallet(this);
        mapOrderedItems.insert(std::make_pair(wtx.nOrderPosition, TxPair(&wtx, nullptr)));
        AddToSpends(hash);
        // A parent stored as conflicted was conflicted by a block that conflicts its children too.
        for (const CTxIn& txin : wtx.vin) {
            const auto it = mapWallet.find(txin.prevout.hash);
            if (it == mapWallet.end()) continue;
            const CWalletTx& prev = it->second;
            if (prev.nPosInBlock == -1 && !prev.IsBlockHashUnset()) MarkConflicted(prev.hashInBlock, hash);
        }
        return true;
    }

    LOCK(cs_wallet);
    bool fInsertedNew = false;
    if (!RecordTransaction(wtxIn, pwalletdb, fInsertedNew)) return false;
    AnnounceTransaction(hash, fInsertedNew);
    return true;
}

bool CWallet::RecordTransaction(const CWalletTx& wtxIn, CWalletDB* pwalletdb, bool& fInsertedNew)
{
    const uint256 hash = wtxIn.GetHash();
    std::unique_ptr<CWalletDB> pwalletdbOwn;
    if (pwalletdb == nullptr && fHasFile) {
        pwalletdbOwn = std::make_unique<CWalletDB>(strFileName);
        pwalletdb = pwalletdbOwn.get();
    }
    const auto ret = mapWallet.insert(std::make_pair(hash, wtxIn));
    CWalletTx& wtx = ret.first->second;
    wtx.AttachWallet(this);
    fInsertedNew = ret.second;
    bool fUpdated = false;
    if (fInsertedNew) {
        wtx.nReceivedTime = GetNetworkAdjustedTime();
        wtx.nOrderPosition = IncOrderPosNext(pwalletdb);
        mapOrderedItems.insert(std::make_pair(wtx.nOrderPosition, TxPair(&wtx, nullptr)));
        wtx.nSmartTime = wtx.nReceivedTime;
        if (!wtxIn.IsBlockHashUnset()) {
            const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, wtxIn.hashInBlock);
            if (pindex != nullptr) {
                wtx.nSmartTime = ComputeSmartTime(mapOrderedItems, &wtx, wtx.nReceivedTime, pindex->GetBlockTime());
            } else {
                LogPrintf("AddToWallet(): found %s in block %s not in index\n", hash.ToString(),
                          wtxIn.hashInBlock.ToString());
            }
        }
        AddToSpends(hash);
        for (unsigned int i = 0; i < wtx.vout.size(); ++i) {
            if (IsMineOutput(wtx.vout[i]) != OWN_NONE && !IsSpent(hash, i)) setOwnUnspent.insert(COutPoint(hash, i));
        }
    } else {
        // Only what the chain and this node learnt since is merged.
        if (!wtxIn.IsBlockHashUnset() && wtxIn.hashInBlock != wtx.hashInBlock) {
            wtx.hashInBlock = wtxIn.hashInBlock;
            fUpdated = true;
        }
        if (wtxIn.hashInBlock.IsNull() && wtx.IsMarkedAbandoned()) {
            wtx.hashInBlock = uint256();
            fUpdated = true;
        }
        if (wtxIn.nPosInBlock != -1 && wtxIn.nPosInBlock != wtx.nPosInBlock) {
            wtx.nPosInBlock = wtxIn.nPosInBlock;
            fUpdated = true;
        }
        if (wtxIn.fCreatedHere && !wtx.fCreatedHere) {
            wtx.fCreatedHere = true;
            fUpdated = true;
        }
    }

    LogPrintf("AddToWallet %s  %s%s\n", hash.ToString(), fInsertedNew ? "new" : "", fUpdated ? "update" : "");
    // A wallet without a file keeps its records in memory only.
    return !(fInsertedNew || fUpdated) || pwalletdb == nullptr || wtx.WriteToDisk(pwalletdb);
}

void CWallet::AnnounceTransaction(const uint256& hash, bool fInsertedNew)
{
    mapWallet.at(hash).ClearCachedAmounts();
    NotifyTransactionChanged(this, hash, fInsertedNew ? CT_NEW : CT_UPDATED);

    walletNotifier.Notify(GetArgString("-walletnotify", ""), hash);

    fTallyCacheValid = false;
    fTallyCacheNonDenomValid = false;
}

void CWallet::ForgetTransaction(const uint256& hash)
{
    const auto it = mapWallet.find(hash);
    if (it == mapWallet.end()) return;
    const CWalletTx& wtx = it->second;
    const auto ordered = mapOrderedItems.equal_range(wtx.nOrderPosition);
    for (auto oi = ordered.first; oi != ordered.second; ++oi) {
        if (oi->second.first == &wtx) {
            mapOrderedItems.erase(oi);
            break;
        }
    }
    for (unsigned int i = 0; i < wtx.vout.size(); ++i) setOwnUnspent.erase(COutPoint(hash, i));
    std::vector<COutPoint> vSpent;
    if (!wtx.IsCoinBase()) {
        for (const CTxIn& txin : wtx.vin) {
            const auto spends = mapOutpointSpends.equal_range(txin.prevout);
            for (auto si = spends.first; si != spends.second; ++si) {
                if (si->second == hash) {
                    mapOutpointSpends.erase(si);
                    break;
                }
            }
            vSpent.push_back(txin.prevout);
        }
    }
    mapWallet.erase(it);
    mapRequestCounts.erase(hash);

    // What it would have spent is the wallet's to spend again.
    for (const COutPoint& outpoint : vSpent) {
        const auto prev = mapWallet.find(outpoint.hash);
        if (prev == mapWallet.end()) continue;
        prev->second.ClearCachedAmounts();
        if (outpoint.n < prev->second.vout.size() && IsMineOutput(prev->second.vout[outpoint.n]) != OWN_NONE &&
            !IsSpent(outpoint.hash, outpoint.n)) {
            setOwnUnspent.insert(outpoint);
        }
    }
    fTallyCacheValid = false;
    fTallyCacheNonDenomValid = false;
}

bool CWallet::AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate)
{
    const uint256 hashTx = tx.GetHash();
    if (pblock != nullptr) {
        const uint256 hashBlock = pblock->GetHash();
        for (const CTxIn& txin : tx.vin) {
            // Copy the spenders first: marking may not touch the map, but the walk must not
            // depend on that.
            std::vector<uint256> vSpenders;
            const auto range = mapOutpointSpends.equal_range(txin.prevout);
            for (auto it = range.first; it != range.second; ++it) vSpenders.push_back(it->second);
            for (const uint256& hashOther : vSpenders) {
                if (hashOther == hashTx) continue;
                LogPrintf("Transaction %s (in block %s) conflicts with wallet transaction %s (both spend %s:%i)\n",
                          hashTx.ToString(), hashBlock.ToString(), hashOther.ToString(),
                          txin.prevout.hash.ToString(), txin.prevout.n);
                MarkConflicted(hashBlock, hashOther);
            }
        }
    }

    if (mapWallet.count(hashTx) > 0) {
        if (!fUpdate) return false;
    } else if (!IsMineTx(tx) && !IsFromMe(tx)) {
        return false;
    }

    CWalletTx wtx(this, tx);
    if (pblock != nullptr) wtx.SetMerkleBranch(*pblock);

    // Not flushed on close: the rescan from the stored best block at the next start covers a crash.
    CWalletDB walletdb(strFileName, "r+", false);
    return AddToWallet(wtx, false, &walletdb);
}

int CWalletTx::SetMerkleBranch(const CBlock& block)
{
    hashInBlock = block.GetHash();
    const uint256 hashTx = GetHash();
    const auto it = std::find_if(block.vtx.begin(), block.vtx.end(),
                                 [&](const CTransaction& tx) { return tx.GetHash() == hashTx; });
    if (it == block.vtx.end()) {
        nPosInBlock = -1;
        LogPrintf("ERROR: SetMerkleBranch(): couldn't find tx in block\n");
        return 0;
    }
    nPosInBlock = static_cast<int32_t>(it - block.vtx.begin());
    return ActiveDepthOf(hashInBlock);
}

void CWallet::AddToSpends(const uint256& wtxid)
{
    const CWalletTx& wtx = mapWallet.at(wtxid);
    if (wtx.IsCoinBase()) return;
    for (const CTxIn& txin : wtx.vin) AddOutpointSpend(txin.prevout, wtxid);
}

void CWallet::AddOutpointSpend(const COutPoint& outpoint, const uint256& wtxid)
{
    // A multimap inserts after the equal keys already there: spenders keep their order.
    mapOutpointSpends.insert(std::make_pair(outpoint, wtxid));
    setOwnUnspent.erase(outpoint);
    SyncMetaData(mapOutpointSpends.equal_range(outpoint));
}

void CWallet::SyncMetaData(std::pair<TxSpends::iterator, TxSpends::iterator> range)
{
    // The oldest spender is taken as the original, the others as malleated copies of it.
    const CWalletTx* copyFrom = nullptr;
    int nMinOrderPos = 0;
    for (auto it = range.first; it != range.second; ++it) {
        const CWalletTx& wtx = mapWallet.at(it->second);
        const int n = static_cast<int32_t>(wtx.nOrderPosition);
        if (copyFrom == nullptr || n < nMinOrderPos) {
            nMinOrderPos = n;
            copyFrom = &wtx;
        }
    }
    if (copyFrom == nullptr) return;
    for (auto it = range.first; it != range.second; ++it) {
        CWalletTx& copyTo = mapWallet.at(it->second);
        if (copyFrom == &copyTo || !IsEquivalentTransaction(*copyFrom, copyTo)) continue;
        copyTo.mapTxValues = copyFrom->mapTxValues;
        copyTo.vOrderFormEntries = copyFrom->vOrderFormEntries;
        copyTo.nSmartTime = copyFrom->nSmartTime;
        copyTo.fCreatedHere = copyFrom->fCreatedHere;
        copyTo.strSourceAccount = copyFrom->strSourceAccount;
    }
}

std::set<uint256> CWallet::GetConflicts(const uint256& txid) const
{
    std::set<uint256> result;
    const auto it = mapWallet.find(txid);
    if (it == mapWallet.end()) return result;
    for (const CTxIn& txin : it->second.vin) {
        if (mapOutpointSpends.count(txin.prevout) <= 1) continue;
        const auto range = mapOutpointSpends.equal_range(txin.prevout);
        for (auto sit = range.first; sit != range.second; ++sit) result.insert(sit->second);
    }
    return result;
}

std::set<uint256> CWalletTx::GetConflicts() const
{
    std::set<uint256> result;
    if (pwallet == nullptr) return result;
    const uint256 myHash = GetHash();
    result = pwallet->GetConflicts(myHash);
    result.erase(myHash);
    return result;
}

namespace {

// Applies mark to hashTx and, where mark returns true, to every wallet transaction spending it,
// each once; then forgets the cached amounts that the changes touch.
template <typename Mark>
void MarkWithDescendants(CWallet& wallet, const uint256& hashTx, Mark mark)
{
    std::set<uint256> todo{hashTx};
    std::set<uint256> done;
    while (!todo.empty()) {
        const uint256 now = *todo.begin();
        todo.erase(todo.begin());
        done.insert(now);
        const auto wit = wallet.mapWallet.find(now);
        if (wit == wallet.mapWallet.end() || !mark(wit->second)) continue;
        CWalletTx& wtx = wit->second;
        wtx.ClearCachedAmounts();
        for (auto it = wallet.mapOutpointSpends.lower_bound(COutPoint(now, 0));
             it != wallet.mapOutpointSpends.end() && it->first.hash == now; ++it) {
            if (done.count(it->second) == 0) todo.insert(it->second);
        }
        // What it spent is available again.
        for (const CTxIn& txin : wtx.vin) {
            const auto pit = wallet.mapWallet.find(txin.prevout.hash);
            if (pit != wallet.mapWallet.end()) pit->second.ClearCachedAmounts();
        }
    }
    wallet.fTallyCacheValid = false;
    wallet.fTallyCacheNonDenomValid = false;
}

} // namespace

void CWallet::MarkConflicted(const uint256& hashBlock, const uint256& hashTx)
{
    LOCK2(cs_main, cs_wallet);
    // A block off the active chain (or unknown, as while reindexing) conflicts nothing yet.
    const int conflictDepth = -ActiveDepthOf(hashBlock);
    if (conflictDepth >= 0) return;

    CWalletDB walletdb(strFileName, "r+", false);
    MarkWithDescendants(*this, hashTx, [&](CWalletTx& wtx) {
        if (conflictDepth >= wtx.GetDepthInMainChain()) return false;
        wtx.nPosInBlock = -1;
        wtx.hashInBlock = hashBlock;
        // A mark that misses the disk is made again when the next start scans the block.
        if (!wtx.WriteToDisk(&walletdb)) {
            LogPrintf("MarkConflicted: %s could not be written\n", wtx.GetHash().ToString());
        }
        return true;
    });
}

bool CWallet::AbandonTransaction(const uint256& hashTx)
{
    LOCK2(cs_main, cs_wallet);
    const auto it = mapWallet.find(hashTx);
    if (it == mapWallet.end()) return false;
    if (it->second.GetDepthInMainChain() > 0 || it->second.InMempool()) return false;

    // Its caller is told the payment will not go out: a record still unabandoned after a power cut
    // would go back into the pool at the next start. The flush is explicit, so that no batch of
    // the caller can put it off.
    CWalletDB walletdb(strFileName, "r+", false);
    bool fWritten = true;
    MarkWithDescendants(*this, hashTx, [&](CWalletTx& wtx) {
        // Its descendants can be neither confirmed nor in the pool, since it is neither.
        if (wtx.GetDepthInMainChain() != 0 || wtx.IsMarkedAbandoned()) return false;
        wtx.nPosInBlock = -1;
        wtx.hashInBlock = ABANDON_HASH;
        if (fHasFile && !wtx.WriteToDisk(&walletdb)) {
            LogPrintf("AbandonTransaction: %s could not be written\n", wtx.GetHash().ToString());
            fWritten = false;
        }
        NotifyTransactionChanged(this, wtx.GetHash(), CT_UPDATED);
        return true;
    });
    if (fHasFile && !walletdb.Flush()) {
        LogPrintf("AbandonTransaction: the records of %s may not be on the disk\n", hashTx.ToString());
        fWritten = false;
    }
    return fWritten;
}
