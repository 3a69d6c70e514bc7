/*
 * Checks the physical core count against small directory trees built in the temp directory, so the
 * results don't depend on the machine running the tests. Each test adds processor entries with a
 * package and a core number, then passes the root to CountPhysicalCores. The tree is created anew
 * for each test under a random name and removed afterwards.
 */
#include "compat/cpu_topology.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = boost::filesystem;

namespace {

// A scratch copy of the sysfs CPU directory.
class FakeCpuTree : public testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / fs::unique_path("zorvane-cpu-%%%%-%%%%");
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void AddCpu(const std::string& name, int package, int core)
    {
        const fs::path topology = root / name / "topology";
        fs::create_directories(topology);
        std::ofstream((topology / "physical_package_id").string()) << package << "\n";
        std::ofstream((topology / "core_id").string()) << core << "\n";
    }

    fs::path root;
};

} // namespace

// Core ids come from cpu % 4, so eight processors give the ids 0 to 3 twice each, hence 4.
TEST_F(FakeCpuTree, HyperThreadsCountOnce)
{
    // 4 cores with 2 threads each, numbered as the kernel does (siblings n and n + 4).
    for (int cpu = 0; cpu < 8; ++cpu) AddCpu("cpu" + std::to_string(cpu), 0, cpu % 4);
    fs::create_directories(root / "cpufreq");  // other entries are not processors
    fs::create_directories(root / "cpuidle");
    fs::create_directories(root / "cpu8");      // offline: no topology
    std::ofstream((root / "online").string()) << "0-7\n";
    EXPECT_EQ(CountPhysicalCores(root.string()), 4);
}

TEST_F(FakeCpuTree, EqualCoreIdsOfTwoPackagesAreTwoCores)
{
    AddCpu("cpu0", 0, 0);
    AddCpu("cpu1", 1, 0);
    AddCpu("cpu2", 1, 0);
    // The pairs (0,0), (1,0), (1,0) hold two distinct ones; core ids alone would give 1, entries
    // alone 3.
    EXPECT_EQ(CountPhysicalCores(root.string()), 2);
}

TEST_F(FakeCpuTree, UnreadableTreesGiveZero)
{
    EXPECT_EQ(CountPhysicalCores(root.string()), 0);
    EXPECT_EQ(CountPhysicalCores((root / "missing").string()), 0);
    // This processor has an unparsable core id and no package file, so it must not count as a
    // core.
    fs::create_directories(root / "cpu0" / "topology");
    std::ofstream((root / "cpu0" / "topology" / "core_id").string()) << "garbage\n";
    EXPECT_EQ(CountPhysicalCores(root.string()), 0);
}
