/*
 * Keeps two maps of coins read from the database, one for the block being connected and one for
 * the block after it, and answers lookups from them before asking the base view. A request shifts
 * the second map into the first and hands a block position to the worker thread, which loads the
 * block and looks up its inputs in the source. One mutex guards the maps, the pending request and
 * the generation, but is never held during a database or block read.
 */
#include "chain/coins_prefetch.h"

#include "chain/block_read.h"
#include "primitives/block.h"
#include "util/threads.h"

#include <exception>
#include <set>
#include <utility>

std::unique_ptr<CCoinsViewPrefetch> pcoinsprefetch;

// The thread member is declared last in the class, so the mutex, maps and flags that Run uses
// exist before it starts.
CCoinsViewPrefetch::CCoinsViewPrefetch(CCoinsView* baseIn, const CCoinsView* sourceIn)
    : CCoinsViewBacked(baseIn), source(sourceIn), thread([this] { Run(); })
{
}

CCoinsViewPrefetch::~CCoinsViewPrefetch()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        fStop = true;
        // Makes a read in progress give up after its current coin, so the join need not wait for
        // the whole block.
        nGeneration++;
    }
    cond.notify_all();
    thread.join();
}

// The pointer is good only while the mutex is held, since a request or clear may destroy the
// entry.
const Coin* CCoinsViewPrefetch::FindSide(const COutPoint& outpoint) const
{
    for (const SideMap* side : {&current, &ahead}) {
        const auto it = side->find(outpoint);
        if (it != side->end()) return &it->second;
    }
    return nullptr;
}

bool CCoinsViewPrefetch::GetCoin(const COutPoint& outpoint, Coin& coin) const
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (const Coin* found = FindSide(outpoint)) {
            coin = *found;
            return true;
        }
    }
    return base->GetCoin(outpoint, coin);
}

bool CCoinsViewPrefetch::HaveCoin(const COutPoint& outpoint) const
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (FindSide(outpoint) != nullptr) return true;
    }
    return base->HaveCoin(outpoint);
}

bool CCoinsViewPrefetch::BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock)
{
    // Emptied after the write: a read that ran before it or during it carries the old generation.
    const bool fOk = base->BatchWrite(mapCoins, hashBlock);
    Clear();
    return fOk;
}

void CCoinsViewPrefetch::ReadAhead(const CDiskBlockPos& pos, const Consensus::Params& params)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        current.clear();
        // Moves every entry, because current was just emptied and no key can collide; ahead is
        // left empty for the new block.
        current.merge(ahead);
        nGeneration++;
        pending = Request{pos, &params};
    }
    cond.notify_all();
}

void CCoinsViewPrefetch::ReadAheadNow(const CBlock& block)
{
    uint64_t nGenerationAtStart;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current.clear();
        current.merge(ahead);
        nGenerationAtStart = ++nGeneration;
        // A request left here would be taken up under the new generation and mix its coins into
        // ahead.
        pending.reset();
    }
    ReadCoinsOf(block, nGenerationAtStart);
}

void CCoinsViewPrefetch::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    current.clear();
    ahead.clear();
    nGeneration++;
    pending.reset();
}

size_t CCoinsViewPrefetch::SideCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current.size() + ahead.size();
}

void CCoinsViewPrefetch::Run()
{
    RenameCurrentThread("zorvane-prefetch");
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        cond.wait(lock, [this] { return fStop || pending.has_value(); });
        if (fStop) return;
        const Request request = *pending;
        pending.reset();
        // Taken under the same lock as the request: if this is 7 and a write raises it to 8, coins
        // read for 7 are dropped.
        const uint64_t nGenerationAtStart = nGeneration;
        lock.unlock();
        CBlock block;
        if (ReadBlockFromDisk(block, request.pos, *request.params)) ReadCoinsOf(block, nGenerationAtStart);
        lock.lock();
    }
}

void CCoinsViewPrefetch::ReadCoinsOf(const CBlock& block, uint64_t nGenerationAtStart)
{
    std::set<uint256> created;
    for (const CTransaction& tx : block.vtx) created.insert(tx.GetHash());
    for (const CTransaction& tx : block.vtx) {
        if (tx.IsCoinBase()) continue;
        for (const CTxIn& in : tx.vin) {
            // Outputs made within the block are not in the database yet, so looking them up would
            // be wasted.
            if (created.count(in.prevout.hash) != 0) continue;
            Coin coin;
            bool fFound = false;
            try {
                fFound = source->GetCoin(in.prevout, coin);
            } catch (const std::exception&) {
                // Connecting the block reads the coin again and meets the error there.
            }
            std::lock_guard<std::mutex> lock(mutex);
            // Compared under the lock that also covers the insert, so no clear can fall between
            // the two.
            if (nGeneration != nGenerationAtStart) return;
            if (fFound && !coin.IsSpent()) ahead.emplace(in.prevout, std::move(coin));
        }
    }
}
