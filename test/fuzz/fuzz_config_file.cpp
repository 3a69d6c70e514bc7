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
#include <utility>
#include <vector>

namespace {

// The reader's data directory, removed when the fuzzer exits normally.
struct FuzzDir {
    boost::filesystem::path path = boost::filesystem::temp_directory_path() /
                                   boost::filesystem::unique_path("zorvane-fuzz-conf-%%%%-%%%%");
    FuzzDir() { boost::filesystem::create_directories(path); }
    ~FuzzDir()
    {
        boost::system::error_code ec;
        boost::filesystem::remove_all(path, ec);
    }
};

const boost::filesystem::path& FuzzDataDir()
{
    static const FuzzDir dir;
    return dir.path;
}

// Whether a fuzzed command-line word, read by the parser itself, must be left out. A word naming
// the marker changes it by right, not by a fault of the reader; one naming the data directory or
// the file sends the reader away from the fuzzed text and has it create files elsewhere.
bool Reserved(const std::string& word)
{
    const char* const argv[] = {"zorvaned", word.c_str()};
    ParseCommandLine(2, argv);
    return IsArgSet("-fuzzmarker") || IsArgSet("-datadir") || IsArgSet("-conf");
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
        if (end > start) {
            std::string word = command.substr(start, end - start);
            if (!Reserved(word)) words.push_back(std::move(word));
        }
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
