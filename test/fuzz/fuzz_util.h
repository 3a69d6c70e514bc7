// What the fuzz targets share: a failed check that stops the run, a data directory of their own
// for files the code under test reads or writes (removed at exit, so nothing lands outside it),
// and the regression-test network with the debug log kept out of memory.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_UTIL_H
#define ZORVANE_TEST_FUZZ_FUZZ_UTIL_H

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

inline void Check(bool condition)
{
    if (!condition) std::abort();
}

// Directories removed when the process ends normally.
inline std::vector<boost::filesystem::path>& ExitRemovals()
{
    static struct Removals {
        std::vector<boost::filesystem::path> paths;
        ~Removals()
        {
            for (const boost::filesystem::path& path : paths) {
                boost::system::error_code ec;
                boost::filesystem::remove_all(path, ec);
            }
        }
    } removals;
    return removals.paths;
}

// A fresh temporary directory made the node's "-datadir" (with the extra options given) on the
// regression-test network, removed with the process. Create it once, as a function-local static.
class DataDir
{
public:
    explicit DataDir(const std::vector<std::string>& extra = {})
        : root(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-fuzz-%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(root);
        std::vector<std::string> args{"zorvaned", "-datadir=" + root.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        SelectParams("regtest");
        ClearDataDirCache();
        fPrintToDebugLog = false; // the log is never opened: keep nothing in memory
        boost::filesystem::create_directories(GetDataDirectory());
    }
    ~DataDir()
    {
        boost::system::error_code ec;
        boost::filesystem::remove_all(root, ec);
    }
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;

    // For a directory whose owner is never destroyed (a chain state left alive to the end, as it
    // outlives the globals its databases use): removed at a normal exit all the same.
    void RemoveAtExit() const { ExitRemovals().push_back(root); }

    // The network's directory ("regtest" below the root).
    boost::filesystem::path NetDir() const { return GetDataDirectory(); }

private:
    boost::filesystem::path root;
};

// The signing and verification contexts the node sets up at start-up, for the process's life.
inline void StartSignatures()
{
    static const ECCVerifyHandle* const handle = [] {
        ECC_Start();
        return new ECCVerifyHandle();
    }();
    (void)handle;
}

// Writes the bytes to the file, replacing it.
inline void WriteFile(const boost::filesystem::path& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.string().c_str(), "wb");
    Check(f != nullptr);
    if (size != 0) Check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

// Takes the next piece of a run of pieces, each with its length in two bytes (little-endian) in
// front; a piece the input ends inside of is cut short. False once the input is used up.
inline bool TakePiece(const uint8_t*& data, size_t& size, std::vector<unsigned char>& piece)
{
    if (size == 0) return false;
    size_t length = data[0];
    if (size >= 2) length |= size_t{data[1]} << 8;
    const size_t header = size >= 2 ? 2 : 1;
    length = std::min(length, size - header);
    piece.assign(data + header, data + header + length);
    data += header + length;
    size -= header + length;
    return true;
}

inline std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_FUZZ_UTIL_H
