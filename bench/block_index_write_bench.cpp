// The block-tree write every stored block makes so that it survives the process being killed: a
// batch of the new block's entry, its parent's entry (raised when it was connected) and the file's
// statistics, unsynced, into the on-disk database. Arg 0 is that write, the cost added per stored
// block; arg 1 the same batch synced, as the periodic and shutdown flushes write theirs.
#include "chain/block_file_info.h"
#include "chain/block_tree_db.h"
#include "chain/chain.h"

#include "wallet_bench_dir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kEntries = 4096;

void StoredBlockIndexWrite(benchmark::State& state)
{
    const bool fSync = state.range(0) != 0;
    BenchWalletDir dir;
    CBlockTreeDB db(size_t{8} << 20);

    std::vector<uint256> hashes(kEntries);
    std::vector<CBlockIndex> entries(kEntries);
    for (size_t i = 0; i < kEntries; i++) {
        for (size_t b = 0; b < 8; b++) *(hashes[i].begin() + b) = static_cast<unsigned char>((i * 2654435761u) >> b);
        CBlockIndex& entry = entries[i];
        entry.phashBlock = &hashes[i];
        entry.pprev = i > 0 ? &entries[i - 1] : nullptr;
        entry.nHeight = static_cast<int>(i);
        entry.nStatus = BLOCK_VALID_SCRIPTS | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO;
        entry.nTx = 2;
        entry.nDataPos = static_cast<unsigned int>(i * 300);
        entry.nUndoPos = static_cast<unsigned int>(i * 80);
    }
    CBlockFileInfo info;

    size_t nNext = 1;
    for (auto _ : state) {
        info.AddBlock(static_cast<unsigned int>(nNext), 1500000000 + nNext);
        info.nSize += 300;
        info.nUndoSize += 80;
        const std::vector<const CBlockIndex*> blocks{&entries[nNext], &entries[nNext - 1]};
        benchmark::DoNotOptimize(db.WriteIndexBatch({{0, &info}}, 0, blocks, fSync));
        nNext = nNext + 1 < kEntries ? nNext + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(StoredBlockIndexWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
