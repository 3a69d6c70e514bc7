// Untrusted "zorvane.conf" text and command lines: reading them may refuse a line with the
// parser's error, but never crash, and options the command line set keep their values.
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

const boost::filesystem::path& FuzzDataDir()
{
    static const boost::filesystem::path dir = [] {
        boost::filesystem::path p = boost::filesystem::temp_directory_path() /
                                    boost::filesystem::unique_path("zorvane-fuzz-conf-%%%%-%%%%");
        boost::filesystem::create_directories(p);
        return p;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SelectBaseParams("regtest");

    // The first line is a command line (split on blanks); the rest is the configuration file.
    const size_t newline = text.find('\n');
    const std::string command = text.substr(0, newline);
    const std::string config = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    std::vector<std::string> words{"zorvaned", "-datadir=" + FuzzDataDir().string(), "-fuzzmarker=kept"};
    size_t start = 0;
    while (start <= command.size()) {
        size_t end = command.find(' ', start);
        if (end == std::string::npos) end = command.size();
        if (end > start) words.push_back(command.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ClearDataDirCache();

    std::ofstream(boost::filesystem::path(FuzzDataDir() / "zorvane.conf").string(), std::ios::trunc) << config;
    try {
        ReadConfigFileArgs();
    } catch (const std::exception&) {
        // A malformed line is refused with the parser's error; what came before stays.
    }
    // The configuration file never overrides the command line.
    if (GetArgString("-fuzzmarker", "") != "kept") std::abort();
    (void)GetArgInt64("-anything", 0);
    (void)GetArgBool("-listen", true);
    (void)GetArgValues("-debug");
    return 0;
}
