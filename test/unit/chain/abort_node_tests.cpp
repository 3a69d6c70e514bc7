#include "chain/abort_node.h"

#include "chain/dbwrapper.h"
#include "chainstate_fixture.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/datadir.h"
#include "util/log_capture.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>
#include <leveldb/status.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using chainstatetest::ChainStateTest;

const std::string FATAL_TEXT = "Error: A fatal internal error occurred, see debug.log for details";
const std::string DISK_TEXT = "Error: Disk space is low!";
const std::string READ_ONLY_TEXT = "Error: Data directory is read-only!";

// What LevelDB's file layer answers when the system refuses a write of its log with nErr.
leveldb::Status RefusedLogWrite(int nErr)
{
    return leveldb::Status::IOError("/data/regtest/chainstate/000005.log", std::strerror(nErr));
}

// The stop of a flush whose database write got status, as the flush's handler makes it.
void StopAfterDatabaseFailure(const leveldb::Status& status)
{
    try {
        dbwrapper_private::HandleError(status);
        ADD_FAILURE() << "no exception for " << status.ToString();
    } catch (const dbwrapper_error& e) {
        AbortNode(std::string("System error while flushing: ") + e.what());
    }
}

class AbortNodeCause : public ChainStateTest
{
};

TEST_F(AbortNodeCause, ADatabaseWriteRefusedByAFullOrReadOnlyVolumeNamesItWhereTheVolumeLooksFine)
{
    const struct {
        leveldb::Status status;
        std::string strShown;
        std::string strWarning;
    } cases[] = {
        {RefusedLogWrite(ENOSPC), DISK_TEXT, "System error while flushing: Database I/O error (Disk space is low!)"},
        {RefusedLogWrite(EDQUOT), DISK_TEXT, "System error while flushing: Database I/O error (Disk space is low!)"},
        {RefusedLogWrite(EROFS), READ_ONLY_TEXT,
         "System error while flushing: Database I/O error (Data directory is read-only!)"},
        // A failing disk is not taken for a full one, nor is a file the error names only in passing.
        {RefusedLogWrite(EIO), FATAL_TEXT, "System error while flushing: Database I/O error"},
        {leveldb::Status::IOError(std::string("/data/") + std::strerror(ENOSPC) + "/000005.log", std::strerror(EIO)),
         FATAL_TEXT, "System error while flushing: Database I/O error"},
        {leveldb::Status::Corruption("/data/regtest/chainstate/000007.ldb", "checksum mismatch"), FATAL_TEXT,
         "System error while flushing: Database corrupted"},
    };
    LogCapture quiet;
    for (const auto& c : cases) {
        fRequestShutdown = false; // each case is a stop of its own
        StopAfterDatabaseFailure(c.status);
        EXPECT_EQ(messages.back(), c.strShown) << c.status.ToString();
        EXPECT_EQ(GetStatusWarning(), c.strWarning) << c.status.ToString();
    }
    // The exception handled before does not name the cause of a later stop outside any handler.
    fRequestShutdown = false;
    AbortNode("Failed to write block");
    EXPECT_EQ(messages.back(), FATAL_TEXT);
}

TEST_F(AbortNodeCause, AStreamWriteRefusedForWantOfSpaceNamesTheFullDisk)
{
    FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    std::setvbuf(full, nullptr, _IONBF, 0); // the write itself meets the device's answer
    CAutoFile file(full, SER_DISK, CLIENT_VERSION);
    LogCapture quiet;
    try {
        file << uint32_t{1};
        ADD_FAILURE() << "the write to /dev/full succeeded";
    } catch (const std::ios_base::failure& e) {
        EXPECT_EQ(std::string(e.what()), "CAutoFile::write: write failed: iostream error");
        AbortNode(std::string("System error: ") + e.what());
    }
    EXPECT_EQ(messages, std::vector<std::string>{DISK_TEXT});
    EXPECT_EQ(GetStatusWarning(), "System error: CAutoFile::write: write failed: iostream error (Disk space is low!)");
}

TEST_F(AbortNodeCause, EveryStopEndsTheProcessWithAFailureAndHoldsItsReportWhileShown)
{
    bool fPendingWhileShown = false;
    boost::signals2::scoped_connection watch = uiInterface.ShowMessageBox.connect(
        [&](const std::string&, const std::string&, uint32_t) {
            fPendingWhileShown = FailureReportsPending();
            return false;
        });
    LogCapture quiet;
    AbortNode("Failed to write undo data", "Error: own text");
    EXPECT_TRUE(fPendingWhileShown);
    EXPECT_FALSE(FailureReportsPending());
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_EQ(ProcessExitStatus(true), EXIT_FAILURE);
}

} // namespace
