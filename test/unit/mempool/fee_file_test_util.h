// Helpers of the fee estimator tests: the bytes an object writes through CAutoFile, reading
// bytes back through it, the debug log's "estimatefee" category, and a log capture.
#ifndef ZORVANE_TEST_UNIT_MEMPOOL_FEE_FILE_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_MEMPOOL_FEE_FILE_TEST_UTIL_H

#include "chain/log_capture.h"
#include "net/network_data_dir.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <cstdio>
#include <vector>

// A temporary file (removed when closed) holding bytes, positioned at its start.
inline FILE* TempFileWith(const std::vector<unsigned char>& bytes)
{
    FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Everything written to file since it was opened (it must be a TempFileWith file).
inline std::vector<unsigned char> FileBytes(CAutoFile& file)
{
    FILE* f = file.Get();
    std::fflush(f);
    const long end = std::ftell(f);
    std::vector<unsigned char> bytes(static_cast<size_t>(end));
    std::rewind(f);
    if (end > 0 && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    return bytes;
}

// What obj.Write(file) writes.
template <typename T>
std::vector<unsigned char> WrittenBytes(const T& obj)
{
    CAutoFile file(TempFileWith({}), SER_DISK, CLIENT_VERSION);
    obj.Write(file);
    return FileBytes(file);
}

// obj.Read(file) over a file holding bytes; exceptions propagate.
template <typename T>
void ReadFromBytes(T& obj, const std::vector<unsigned char>& bytes)
{
    CAutoFile file(TempFileWith(bytes), SER_DISK, CLIENT_VERSION);
    obj.Read(file);
}

inline void SetEstimateFeeLogging(bool on)
{
    if (on) {
        SetLogCategories({}, {"estimatefee"});
    } else {
        SetLogCategories({}, {});
    }
}

#endif // ZORVANE_TEST_UNIT_MEMPOOL_FEE_FILE_TEST_UTIL_H
