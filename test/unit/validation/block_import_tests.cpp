// Importing a block file the test lays out: start bytes, garbage between records, records with
// impossible sizes or unreadable blocks, and a child stored before its parent; read in place as a
// reindex, and copied in as "bootstrap.dat".
#include "node_fixture.h"

#include "chain/block_files.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/datadir.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>

#include <cstdio>
#include <map>

using nodetest::FixtureBlocks;

namespace {

// The heights of the blocks in the file, in file order: the last child comes before its parent.
constexpr int kTip = 20;
const std::vector<int> kOrder = [] {
    std::vector<int> order;
    for (int h = 0; h <= kTip - 2; h++) order.push_back(h);
    order.push_back(kTip);
    order.push_back(kTip - 1);
    return order;
}();

// The file's bytes, with the offset of each block (past its record header) by height.
struct ImportFile {
    std::vector<unsigned char> bytes;
    std::map<int, uint32_t> offsets;
};

void Append(std::vector<unsigned char>& bytes, const std::vector<unsigned char>& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

std::vector<unsigned char> RecordHeader(uint32_t nSize)
{
    CDataStream ss(SER_DISK, CLIENT_VERSION);
    ss << FLATDATA(Params().MessageStart()) << nSize;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

ImportFile MakeImportFile()
{
    ImportFile file;
    // Noise before the first record, with a false start.
    Append(file.bytes, {0x00, 0x13, 0xfa, 0xb3, 0x37, 0x00});
    for (size_t i = 0; i < kOrder.size(); i++) {
        const int h = kOrder[i];
        if (i == 3) Append(file.bytes, RecordHeader(79));
        if (i == 5) Append(file.bytes, RecordHeader(2000001));
        if (i == 7) {
            // A record whose block does not read.
            Append(file.bytes, RecordHeader(120));
            Append(file.bytes, std::vector<unsigned char>(120, 0xff));
        }
        CDataStream ss(SER_DISK, CLIENT_VERSION);
        ss << FixtureBlocks()[h];
        Append(file.bytes, RecordHeader(static_cast<uint32_t>(ss.size())));
        file.offsets[h] = static_cast<uint32_t>(file.bytes.size());
        Append(file.bytes, std::vector<unsigned char>(ss.begin(), ss.end()));
        Append(file.bytes, {0xfa, 0x00, 0xde, 0xad});
    }
    return file;
}

FILE* OpenFile(const boost::filesystem::path& path)
{
    FILE* file = std::fopen(path.string().c_str(), "rb");
    EXPECT_NE(file, nullptr);
    return file;
}

class BlockImportTest : public nodetest::NodeTest
{
protected:
    explicit BlockImportTest(bool fInitBlockIndex = true) : NodeTest(fInitBlockIndex) {}

    static boost::filesystem::path Write(const boost::filesystem::path& path, const std::vector<unsigned char>& bytes)
    {
        boost::filesystem::create_directories(path.parent_path());
        chainfixture::WriteFileBytes(path.string(), bytes);
        return path;
    }

    static bool HasBlock(int h)
    {
        const CBlockIndex* pindex = EntryOf(FixtureBlocks()[h].GetHash());
        return pindex != nullptr && (pindex->nStatus & BLOCK_HAVE_DATA) != 0;
    }

    const ImportFile file = MakeImportFile();
};

class ReindexTest : public BlockImportTest
{
protected:
    ReindexTest() : BlockImportTest(false) {}
};

} // namespace

TEST_F(ReindexTest, EveryChildIsAcceptedRightAfterItsParentInPlace)
{
    fReindex = true;
    ASSERT_TRUE(InitBlockIndex(Params()));
    const boost::filesystem::path path = Write(BlockFile(0), file.bytes);

    const dbtest::DebugCategories debug({"reindex"});
    LogCapture log;
    CDiskBlockPos pos(0, 0);
    EXPECT_TRUE(LoadExternalBlockFile(Params(), OpenFile(path), &pos));
    const std::string text = log.Finish();

    const std::string child = FixtureBlocks()[kTip].GetHash().ToString();
    const std::string parent = FixtureBlocks()[kTip - 1].GetHash().ToString();
    const size_t nOutOfOrder =
        text.find("LoadExternalBlockFile: Out of order block " + child + ", parent " + parent + " not known\n");
    const size_t nProcessed = text.find("LoadExternalBlockFile: Processing out of order child " + child + " of " + parent);
    ASSERT_NE(nOutOfOrder, std::string::npos);
    ASSERT_NE(nProcessed, std::string::npos);
    EXPECT_LT(nOutOfOrder, nProcessed);
    EXPECT_NE(text.find("LoadExternalBlockFile: Deserialize or I/O error - "), std::string::npos);
    EXPECT_NE(text.find("Loaded 21 blocks from external file in "), std::string::npos);

    // The blocks stayed where they lie; the file was not written to.
    EXPECT_EQ(SizeOf(path), file.bytes.size());
    for (int h = 0; h <= kTip; h++) {
        const CBlockIndex* pindex = EntryOf(FixtureBlocks()[h].GetHash());
        ASSERT_NE(pindex, nullptr) << h;
        EXPECT_EQ(pindex->GetBlockPos(), CDiskBlockPos(0, file.offsets.at(h))) << h;
    }

    // As the import thread ends a reindex: the genesis block is already there.
    fReindex = false;
    ASSERT_TRUE(InitBlockIndex(Params()));
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip()->GetBlockHash(), FixtureBlocks()[kTip].GetHash());

    // Again: everything is known, nothing is loaded.
    EXPECT_FALSE(LoadExternalBlockFile(Params(), OpenFile(path), &pos));
}

TEST_F(BlockImportTest, WithoutPositionsTheEarlierChildIsDropped)
{
    const boost::filesystem::path path = Write(dir.Root() / "bootstrap.dat", file.bytes);
    const dbtest::DebugCategories debug({"reindex"});
    LogCapture log;
    EXPECT_TRUE(LoadExternalBlockFile(Params(), OpenFile(path), nullptr));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Loaded 19 blocks from external file in "), std::string::npos);
    EXPECT_NE(text.find("Out of order block " + FixtureBlocks()[kTip].GetHash().ToString()), std::string::npos);
    EXPECT_EQ(text.find("Processing out of order child"), std::string::npos);

    for (int h = 1; h < kTip; h++) EXPECT_TRUE(HasBlock(h)) << h;
    EXPECT_EQ(EntryOf(FixtureBlocks()[kTip].GetHash()), nullptr);
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip()->nHeight, kTip - 1);
    // Copied into the node's own block file.
    EXPECT_EQ(Tip()->GetBlockPos().nFile, 0);
    EXPECT_GT(SizeOf(BlockFile(0)), 0u);
}

// A file of joined block files, each cut short at its end by a power cut: behind a copy of a block
// whose header was cut short, and behind one whose lock time was, the next record is whole and
// every block after it connects.
TEST_F(BlockImportTest, EveryBlockBehindARecordCutShortIsLoaded)
{
    const auto record = [](int h) {
        CDataStream ss(SER_DISK, CLIENT_VERSION);
        ss << FixtureBlocks()[h];
        std::vector<unsigned char> bytes = RecordHeader(static_cast<uint32_t>(ss.size()));
        Append(bytes, std::vector<unsigned char>(ss.begin(), ss.end()));
        return bytes;
    };
    std::vector<unsigned char> bytes;
    for (int h = 0; h <= kTip; h++) {
        const std::vector<unsigned char> whole = record(h);
        Append(bytes, whole);
        if (h == 5) Append(bytes, std::vector<unsigned char>(whole.begin(), whole.begin() + 8 + 73));
        if (h == 12) Append(bytes, std::vector<unsigned char>(whole.begin(), whole.end() - 4));
    }
    const boost::filesystem::path path = Write(dir.Root() / "joined.dat", bytes);
    LogCapture log;
    EXPECT_TRUE(LoadExternalBlockFile(Params(), OpenFile(path), nullptr));
    EXPECT_NE(log.Finish().find("Loaded 20 blocks from external file in "), std::string::npos);
    for (int h = 1; h <= kTip; h++) EXPECT_TRUE(HasBlock(h)) << h;
    EXPECT_TRUE(Activate());
    EXPECT_EQ(Tip()->GetBlockHash(), FixtureBlocks()[kTip].GetHash());
}

TEST_F(BlockImportTest, FilesWithoutRecordsLoadNothing)
{
    const std::vector<std::vector<unsigned char>> contents = {
        {},
        {0x01, 0x02, 0x03},
        RecordHeader(79),
        RecordHeader(500),  // runs out of data
    };
    for (size_t i = 0; i < contents.size(); i++) {
        const boost::filesystem::path path = Write(dir.Root() / "empty.dat", contents[i]);
        LogCapture log;
        EXPECT_FALSE(LoadExternalBlockFile(Params(), OpenFile(path), nullptr)) << i;
        EXPECT_EQ(log.Finish().find("Loaded"), std::string::npos) << i;
    }
    EXPECT_EQ(Tip()->nHeight, 0);
}
