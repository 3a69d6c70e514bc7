#include "net/ban_list_file.h"
#include "net/binary_file.h"
#include "net/peers_file.h"

#include "directory_sync_recorder.h"
#include "network_data_dir.h"
#include "test_addrman.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

class DurableFilesTest : public NetworkDataDirTest
{
};

} // namespace

// Each writer of a file the node keeps syncs the file's directory after its rename: until then a
// power cut may bring the old file back, or leave a set of files with one old and one new.
TEST_F(DurableFilesTest, EachWriterSyncsTheDirectoryOfItsFile)
{
    const BanMap banMap;
    TestAddrMan addrman;
    struct Writer {
        const char* name;
        std::function<bool(const fs::path&)> write;
    };
    const std::vector<Writer> writers{
        {"an owner-only file", [](const fs::path& p) { return WriteOwnerOnlyFile(p, "new bytes"); }},
        {"the ban list", [&banMap](const fs::path& p) { return CBanListFile(p).Write(banMap); }},
        {"the peers file", [&addrman](const fs::path& p) { return CPeersFile(p).Write(addrman); }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const fs::path dir = NetDir() / "files";
        fs::create_directories(dir);
        const fs::path path = dir / "file.dat";
        WriteFileBytes(path, {'o', 'l', 'd'});
        {
            DirectorySyncRecorder recorder;
            EXPECT_TRUE(writer.write(path));
            EXPECT_EQ(recorder.Synced(), std::vector<fs::path>{DirectorySyncRecorder::Canonical(dir)});
        }
        // A failed sync of the directory fails the write: the new file is in place, but may not last.
        WriteFileBytes(path, {'o', 'l', 'd'});
        {
            DirectorySyncRecorder recorder;
            recorder.Fail(dir);
            EXPECT_FALSE(writer.write(path));
            EXPECT_NE(ReadFileBytes(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        fs::remove_all(dir);
    }
}
