// The network form of a value as a byte string, the body of the chain commands' hex answers and
// of the REST binary ones.
#ifndef ZORVANE_RPC_NETWORK_BYTES_H
#define ZORVANE_RPC_NETWORK_BYTES_H

#include "serialize/serialize.h"
#include "serialize/version.h"

#include <cstddef>
#include <string>

namespace network_bytes_detail {
// Appends what it is given to a string.
class StringSink
{
public:
    explicit StringSink(std::string& out) : bytes(out) {}
    int GetType() const { return SER_NETWORK; }
    int GetVersion() const { return PROTOCOL_VERSION; }
    void write(const char* pch, size_t n) { bytes.append(pch, n); }

private:
    std::string& bytes;
};
} // namespace network_bytes_detail

// The serialization of obj at SER_NETWORK and PROTOCOL_VERSION, in storage sized once (blocks
// reach megabytes). Throws what the serialization throws (a merged-mining flag without its
// proof).
template <typename T>
std::string NetworkBytes(const T& obj)
{
    std::string bytes;
    bytes.reserve(GetSerializeSize(obj, SER_NETWORK, PROTOCOL_VERSION));
    network_bytes_detail::StringSink sink(bytes);
    Serialize(sink, obj);
    return bytes;
}

#endif // ZORVANE_RPC_NETWORK_BYTES_H
