// A block file holding data past the size its statistics record, as a cut index log, a kill or a
// power cut leaves one: the input is what lies there, as fuzz::BlockFileBytes makes it, and unless
// the first byte's second bit is set a whole record (the genesis block) behind it, as a record cut
// short leaves the next block file's first one in joined files. The block stored next goes after every
// block an import would read there and after the last byte that is not zero, leaves every byte
// before it as it was, and reads back whole; a planted record is read where it lies and the block
// stored next goes after it.
#include "chain/block_files.h"
#include "chain/block_read.h"
#include "chain/block_record_scan.h"
#include "chain/chainstate_globals.h"
#include "chain/disk_space.h"
#include "chain/validation_state.h"
#include "primitives/block.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include "block_file_input.h"
#include "fuzz_util.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Room on any volume: what the look past the recorded size keeps is under test, not the reserve.
class AmpleDiskSpace : public DiskSpaceProbe
{
public:
    uint64_t FreeBytes(const boost::filesystem::path&) const override { return uint64_t{1} << 40; }
    bool IsReadOnly(const boost::filesystem::path&) const override { return false; }
};

std::vector<unsigned char> ReadAll(const boost::filesystem::path& path, size_t size)
{
    std::vector<unsigned char> bytes(size);
    FILE* file = std::fopen(path.string().c_str(), "rb");
    fuzz::Check(file != nullptr);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::DataDir& dir = *new fuzz::DataDir();
    static const AmpleDiskSpace disk;
    static const bool fSetUp = (dir.RemoveAtExit(), SetDiskSpaceProbe(&disk), true);
    (void)fSetUp;
    if (size == 0) return 0;
    std::vector<unsigned char> stored = fuzz::BlockFileBytes(data, size);
    const CBlock& genesis = Params().GenesisBlock();
    const unsigned int nGenesisSize = static_cast<unsigned int>(GetSerializeSize(genesis, SER_DISK, CLIENT_VERSION));
    const bool fPlant = (data[0] & 2) == 0;
    const uint64_t nPlantPos = stored.size() + 8;
    if (fPlant) {
        CDataStream record(SER_DISK, CLIENT_VERSION);
        record << FLATDATA(Params().MessageStart()) << nGenesisSize << genesis;
        stored.insert(stored.end(), record.begin(), record.end());
    }
    const CDiskBlockPos first(0, 0);
    const boost::filesystem::path path = GetBlockPosFilename(first, "blk");
    boost::filesystem::create_directories(path.parent_path());
    fuzz::WriteFile(path, stored.data(), stored.size());

    // What an import reads there, and the last byte that is not zero.
    uint64_t nKeep = 0;
    bool fPlantFound = false;
    {
        BlockRecordScan scan(std::fopen(path.string().c_str(), "rb"), 0, Params().MessageStart());
        CBlock found;
        std::string strError;
        for (BlockRecordScan::Found f; (f = scan.Next(found, strError)) != BlockRecordScan::Found::END;) {
            if (f != BlockRecordScan::Found::BLOCK) continue;
            nKeep = std::max(nKeep, scan.End());
            if (scan.BlockPos() == nPlantPos && found.GetHash() == genesis.GetHash()) fPlantFound = true;
        }
    }
    fuzz::Check(!fPlant || fPlantFound);
    const auto lastNonZero = std::find_if(stored.rbegin(), stored.rend(), [](unsigned char c) { return c != 0; });
    nKeep = std::max<uint64_t>(nKeep, static_cast<uint64_t>(stored.rend() - lastNonZero));

    const unsigned int nRecordSize = nGenesisSize + 8;
    CDiskBlockPos pos;
    {
        LOCK2(cs_main, cs_LastBlockFile);
        vinfoBlockFile.assign(1, CBlockFileInfo());
        nLastBlockFile = 0;
        setDirtyFileInfo.clear();
        ForgetCheckedBlockFiles();
        CValidationState state;
        fuzz::Check(FindBlockPos(state, pos, nRecordSize, 0, genesis.nTime));
    }
    fuzz::Check(pos.nFile == 0 && pos.nPos >= nKeep);
    fuzz::Check(!fPlant || pos.nPos >= stored.size());
    const unsigned int nRecordPos = pos.nPos;
    fuzz::Check(WriteBlockToDisk(genesis, pos, Params().MessageStart()));

    std::vector<unsigned char> before(stored);
    before.resize(nRecordPos, 0);
    const std::vector<unsigned char> after = ReadAll(path, nRecordPos);
    fuzz::Check(after == before);
    CBlock back;
    fuzz::Check(ReadBlockFromDisk(back, pos, Params().GetConsensus()) && back.GetHash() == genesis.GetHash());
    return 0;
}
