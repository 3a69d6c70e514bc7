#include "node/prune_reindex_cleanup.h"

#include "util/datadir.h"
#include "util/log.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace {

constexpr size_t NUMBER_OFFSET = 3;
constexpr size_t NUMBER_LENGTH = 5;
// "blk" or "rev", five digits, ".dat".
constexpr size_t FILE_NAME_LENGTH = NUMBER_OFFSET + NUMBER_LENGTH + 4;

// The five digits of a block or undo file name; empty for any other name.
std::string FileNumber(const std::string& name)
{
    if (name.size() != FILE_NAME_LENGTH || name.compare(NUMBER_OFFSET + NUMBER_LENGTH, 4, ".dat") != 0) return "";
    const std::string number = name.substr(NUMBER_OFFSET, NUMBER_LENGTH);
    // A name like "blk0000x.dat" is nobody's block file.
    if (!std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return "";
    return number;
}

} // namespace

void CleanupBlockRevFiles()
{
    LogPrintf("Removing unusable blk?????.dat and rev?????.dat files for -reindex with -prune\n");
    const boost::filesystem::path blocksDir = GetDataDirectory() / "blocks";
    std::map<std::string, boost::filesystem::path> mapBlockFiles;
    for (boost::filesystem::directory_iterator it(blocksDir), end; it != end; ++it) {
        if (!boost::filesystem::is_regular_file(it->status())) continue;
        const std::string name = it->path().filename().string();
        const std::string number = FileNumber(name);
        if (number.empty()) continue;
        if (name.compare(0, NUMBER_OFFSET, "blk") == 0) {
            mapBlockFiles[number] = it->path();
        } else if (name.compare(0, NUMBER_OFFSET, "rev") == 0) {
            boost::filesystem::remove(it->path());
        }
    }

    // Keys sort as text, and all have five digits: ascending numbers.
    int nContiguousCounter = 0;
    for (const auto& item : mapBlockFiles) {
        if (std::stoi(item.first) == nContiguousCounter) {
            nContiguousCounter++;
            continue;
        }
        boost::filesystem::remove(item.second);
    }
}
