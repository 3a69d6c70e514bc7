// The record scan an import (a reindex, "-loadblock") reads a block file through: a file of
// back-to-back records of blocks shaped like full ones, whose scripts hold every byte value (the
// first start byte included), read record by record.
#include "chain/block_record_scan.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "primitives/script.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kBlocks = 200;
constexpr int kTransactions = 100;
constexpr size_t kScriptBytes = 2000;

// A temporary file of kBlocks records, about 40 MB; its size in *pnSize.
FILE* MakeBlockFile(uint64_t* pnSize)
{
    FILE* file = std::tmpfile();
    CAutoFile out(file, SER_DISK, CLIENT_VERSION);
    uint32_t nNext = 1;
    for (int b = 0; b < kBlocks; ++b) {
        CBlock block;
        block.nVersion = 0x20000000;
        block.nTime = 1500000000 + b;
        block.nBits = 0x207fffff;
        for (int t = 0; t < kTransactions; ++t) {
            CMutableTransaction tx;
            tx.vin.resize(1);
            tx.vin[0].prevout.n = static_cast<uint32_t>(t);
            tx.vout.resize(1);
            tx.vout[0].nValue = 1000 + t;
            std::vector<unsigned char> script(kScriptBytes);
            for (unsigned char& c : script) {
                nNext = nNext * 1103515245 + 12345;
                c = static_cast<unsigned char>(nNext >> 16);
            }
            tx.vout[0].scriptPubKey = CScript(script.begin(), script.end());
            block.vtx.push_back(CTransaction(tx));
        }
        out << FLATDATA(Params().MessageStart()) << static_cast<unsigned int>(GetSerializeSize(block, SER_DISK,
                                                                                                 CLIENT_VERSION));
        out << block;
    }
    std::fflush(file);
    *pnSize = static_cast<uint64_t>(std::ftell(file));
    out.release();
    return file;
}

void ScanBlockFile(benchmark::State& state)
{
    SelectParams("regtest");
    uint64_t nSize = 0;
    FILE* file = MakeBlockFile(&nSize);
    for (auto _ : state) {
        std::rewind(file);
        // The scan closes what it reads: it gets a second handle on the same file each round.
        FILE* copy = fdopen(dup(fileno(file)), "rb");
        BlockRecordScan scan(copy, 0, Params().MessageStart());
        CBlock block;
        std::string strError;
        int nFound = 0;
        for (BlockRecordScan::Found f; (f = scan.Next(block, strError)) != BlockRecordScan::Found::END;) {
            if (f == BlockRecordScan::Found::BLOCK) nFound++;
        }
        if (nFound != kBlocks) state.SkipWithError("a block was not found");
    }
    std::fclose(file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nSize));
}
BENCHMARK(ScanBlockFile)->Unit(benchmark::kMillisecond);

} // namespace
