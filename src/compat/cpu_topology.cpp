/*
 * Counts physical cores by walking the processor directory and gathering package and core numbers
 * in a set, whose size is the answer.
 */
#include "compat/cpu_topology.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <set>
#include <utility>

namespace fs = boost::filesystem;

namespace {

bool IsCpuEntryName(const std::string& name)
{
    // At least one digit must follow the prefix: "cpu0" passes, "cpu" and "cpufreq" do not.
    if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) return false;
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

bool ReadNumber(const fs::path& path, long& value)
{
    std::ifstream in(path.string());
    return static_cast<bool>(in >> value);
}

} // namespace

int CountPhysicalCores(const std::string& root)
{
    std::set<std::pair<long, long>> cores;
    boost::system::error_code ec;
    // An error ends the walk without throwing; pairs found before it still count.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsCpuEntryName(it->path().filename().string())) continue;
        const fs::path topology = it->path() / "topology";
        long package = 0;
        long core = 0;
        // Offline processors have no topology; they are not counted.
        if (!ReadNumber(topology / "physical_package_id", package) || !ReadNumber(topology / "core_id", core)) continue;
        // Core numbers can repeat across packages: (0, 0) and (1, 0) are two cores.
        cores.emplace(package, core);
    }
    return static_cast<int>(cores.size());
}
