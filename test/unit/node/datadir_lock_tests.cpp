/*
 * Checks that the lock on a data directory shuts out a second process and leaves the lock file's
 * contents alone. The competitor is a forked child, and two pipes order the steps: the parent goes
 * on only once the child has reported its attempt, and the child stays until the parent writes to
 * it. Each test gets a fresh directory of its own.
 */
#include "node/datadir_lock.h"


#include <boost/filesystem.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = boost::filesystem;

class DataDirLockTest : public ::testing::Test
{
protected:
    fs::path dir = fs::temp_directory_path() / fs::unique_path("zorvane-lock-%%%%-%%%%");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// Another process holds the lock until told to go (by a byte on a pipe) and reports that it took
// it (a byte on another pipe).
class LockHolder
{
public:
    explicit LockHolder(const fs::path& dir)
    {
        EXPECT_EQ(pipe(taken), 0);
        EXPECT_EQ(pipe(release), 0);
        // Both pipes exist by now, so parent and child share their ends.
        child = fork();
        if (child == 0) {
            CDataDirLock lock(dir);
            const char ok = lock.TryLockFor(boost::posix_time::seconds(5)) ? '1' : '0';
            (void)!write(taken[1], &ok, 1);
            char go;
            (void)!read(release[0], &go, 1);
            // Leaves without destructors or the exit handlers copied from the parent; the lock
            // goes with the process.
            _exit(0);
        }
        char ok = 0;
        EXPECT_EQ(read(taken[0], &ok, 1), 1);
        EXPECT_EQ(ok, '1');
    }
    ~LockHolder()
    {
        (void)!write(release[1], "x", 1);
        int status = 0;
        // Waits for the child's end, so the lock is free once the holder's scope closes.
        waitpid(child, &status, 0);
        for (int fd : {taken[0], taken[1], release[0], release[1]}) close(fd);
    }

private:
    int taken[2];
    int release[2];
    pid_t child;
};

TEST_F(DataDirLockTest, OneProcessAtATime)
{
    {
        LockHolder holder(dir);
        CDataDirLock second(dir);
        EXPECT_FALSE(second.TryLockFor(boost::posix_time::milliseconds(200)));
    }
    // Released when the other process ended.
    CDataDirLock again(dir);
    EXPECT_TRUE(again.TryLockFor(boost::posix_time::milliseconds(200)));
}

TEST_F(DataDirLockTest, CreatesTheLockFileAndLeavesAnExistingOneAlone)
{
    {
        CDataDirLock lock(dir);
        EXPECT_TRUE(fs::exists(dir / ".lock"));
        EXPECT_EQ(fs::file_size(dir / ".lock"), 0u);
    }
    {
        std::ofstream out((dir / ".lock").string());
        out << "kept";
    }
    CDataDirLock lock(dir);
    EXPECT_TRUE(lock.TryLockFor(boost::posix_time::milliseconds(1)));
    // The four bytes of "kept": opening must not truncate.
    EXPECT_EQ(fs::file_size(dir / ".lock"), 4u);
}

TEST_F(DataDirLockTest, AMissingDirectoryThrows)
{
    EXPECT_THROW(CDataDirLock(dir / "missing"), boost::interprocess::interprocess_exception);
}

} // namespace
