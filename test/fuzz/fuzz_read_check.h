// The fuzz targets' common check of a record read from arbitrary bytes: reading either succeeds
// or ends in std::ios_base::failure, and a record with one encoding per value (canonical)
// serializes back to exactly the bytes it consumed.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_READ_CHECK_H
#define ZORVANE_TEST_FUZZ_FUZZ_READ_CHECK_H

#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>

template <typename T>
void ReadAndCheck(const uint8_t* data, size_t size, bool canonical = true, int nType = SER_NETWORK,
                  int nVersion = PROTOCOL_VERSION)
{
    CDataStream ds(data, data + size, nType, nVersion);
    T value{};
    try {
        ds >> value;
    } catch (const std::ios_base::failure&) {
        return;
    }
    if (!canonical) return;
    const size_t consumed = size - ds.size();
    CDataStream out(nType, nVersion);
    out << value;
    if (out.size() != consumed || !std::equal(out.begin(), out.end(), reinterpret_cast<const char*>(data))) {
        std::abort();
    }
    if (GetSerializeSize(value, nType, nVersion) != consumed) std::abort();
}

#endif // ZORVANE_TEST_FUZZ_FUZZ_READ_CHECK_H
