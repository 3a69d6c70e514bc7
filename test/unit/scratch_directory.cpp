// Every unit test process keeps its temporary files in a directory of its own ("TMPDIR"), removed
// when its tests end. A death test re-runs its test in a child process that dies before any
// destructor runs; the child inherits the variables, so what it leaves lies in its parent's
// directory and goes with it.
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Set in the process that made the directory, and so in every child it starts.
const char* const OWNER_VARIABLE = "ZORVANE_UNIT_SCRATCH";

class ScratchDirectory : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv(OWNER_VARIABLE) != nullptr) return;
        path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-unit-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(path);
        setenv("TMPDIR", path.c_str(), 1);
        setenv(OWNER_VARIABLE, path.c_str(), 1);
    }
    void TearDown() override
    {
        if (path.empty()) return;
        boost::system::error_code ec;
        boost::filesystem::remove_all(path, ec);
    }

private:
    boost::filesystem::path path;
};

const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new ScratchDirectory);

} // namespace
