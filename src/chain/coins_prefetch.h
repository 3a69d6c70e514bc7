// Reading the next block's input coins ahead: a read-only side cache between the coins cache
// (pcoinsTip) and the database. While one block is connected, a thread of its own reads the coins
// that the next block's inputs spend from the database into a side map, so that connecting that
// block finds them in memory instead of waiting on the disk.
//
// Sound because the coins cache above is always asked first and holds every change made since the
// last flush: an outpoint it has no entry for is exactly as the database has it. The side map
// holds only what the database gave (a miss there is forwarded, never kept); it is emptied
// whenever the database is written through this view, a read that began before that write being
// dropped by a generation count, and at every disconnection of a block. It holds the coins of the
// block now connected and of the one after it at most.
#ifndef ZORVANE_CHAIN_COINS_PREFETCH_H
#define ZORVANE_CHAIN_COINS_PREFETCH_H

#include "chain/disk_block_pos.h"
#include "chainparams/consensus_params.h"
#include "primitives/coins.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

class CBlock;

class CCoinsViewPrefetch final : public CCoinsViewBacked
{
public:
    // base: the view answered through (the database behind its error handling); source: the
    // database itself, which the thread reads ahead from (a read error there only skips the coin).
    // Both must outlive the view. Starts the thread.
    CCoinsViewPrefetch(CCoinsView* base, const CCoinsView* source);
    // Stops the thread, waiting for a read in progress.
    ~CCoinsViewPrefetch() override;
    CCoinsViewPrefetch(const CCoinsViewPrefetch&) = delete;
    CCoinsViewPrefetch& operator=(const CCoinsViewPrefetch&) = delete;

    // The side map's coin when it has one, else the base's answer.
    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override;
    bool HaveCoin(const COutPoint& outpoint) const override;
    // The base writes; then the side map is emptied and reads in flight are dropped.
    [[nodiscard]] bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override;

    // Reads, in the background, the coins spent by the inputs of the block stored at pos (those
    // not created inside it). The coins read for the last request stay for the block about to be
    // connected; any older ones and an unfinished older request are dropped.
    void ReadAhead(const CDiskBlockPos& pos, const Consensus::Params& params);
    // Reads the coins spent by block's inputs as ReadAhead does, on the calling thread (tests).
    void ReadAheadNow(const CBlock& block);
    // Empties the side map and drops every request and read in flight.
    void Clear();

    // Coins the side map holds (tests).
    size_t SideCount() const;

private:
    using SideMap = std::unordered_map<COutPoint, Coin, SaltedOutpointHasher>;
    struct Request {
        CDiskBlockPos pos;
        const Consensus::Params* params;
    };

    void Run();
    // Reads block's input coins into ahead, as long as nGeneration stays nGenerationAtStart.
    void ReadCoinsOf(const CBlock& block, uint64_t nGenerationAtStart);
    // The coin of outpoint in either side map (mutex held).
    const Coin* FindSide(const COutPoint& outpoint) const;

    const CCoinsView* source;
    mutable std::mutex mutex;
    std::condition_variable cond;
    SideMap current;          // coins read for the block being connected
    SideMap ahead;            // coins read for the block after it
    uint64_t nGeneration = 0; // raised by every write, clear and request: older reads are dropped
    std::optional<Request> pending;
    bool fStop = false;
    std::thread thread;
};

// The read-ahead view of the running node, between pcoinsTip and the database; null where the
// coins cache sits on the database directly (tests, benchmarks).
extern std::unique_ptr<CCoinsViewPrefetch> pcoinsprefetch;

#endif // ZORVANE_CHAIN_COINS_PREFETCH_H
