// Deserializes compact sizes, VARINTs, strings, length-limited strings and containers from
// arbitrary bytes. Malformed input must end in std::ios_base::failure, never in a crash, and
// what is read in a one-encoding-per-value form must serialize back to the bytes it came from.
#include "fuzz_read_check.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct VarIntRecord {
    uint64_t n64 = 0;
    uint32_t n32 = 0;
    int32_t s32 = 0;
    std::string text;

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int /*nType*/, int /*nVersion*/)
    {
        READWRITE(VARINT(n64), VARINT(n32), VARINT(s32), LIMITED_STRING(text, 256));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        CDataStream ds(data, data + size, SER_NETWORK, PROTOCOL_VERSION);
        try {
            while (!ds.empty()) {
                if (ReadCompactSize(ds) > MAX_SIZE) std::abort();
                (void)ReadVarInt<CDataStream, uint64_t>(ds);
            }
        } catch (const std::ios_base::failure&) {
        }
    }
    ReadAndCheck<std::string>(data, size);
    ReadAndCheck<std::vector<unsigned char>>(data, size);
    ReadAndCheck<std::vector<uint32_t>>(data, size);
    ReadAndCheck<std::vector<std::string>>(data, size);
    ReadAndCheck<std::pair<uint16_t, std::vector<int64_t>>>(data, size);
    ReadAndCheck<InlineVector<28, unsigned char>>(data, size);
    // An over-long VARINT wraps in its target type, so it does not re-encode to the same bytes.
    ReadAndCheck<VarIntRecord>(data, size, /*canonical=*/false);
    {
        // Maps and sets drop repeated keys, so only their reading is exercised.
        CDataStream ds(data, data + size, SER_NETWORK, PROTOCOL_VERSION);
        std::map<std::string, std::set<uint8_t>> m;
        try {
            ds >> m;
        } catch (const std::ios_base::failure&) {
        }
    }
    return 0;
}
