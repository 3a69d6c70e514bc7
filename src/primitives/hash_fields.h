// Serialization of the fixed-width hash values as fields of records: the 32 or 20 raw bytes, no
// length. The values' own members take the older (stream, type, version) form, which the
// framework's one-argument calls do not reach; these overloads let records, vectors and maps of
// hashes serialize through the framework.
#ifndef ZORVANE_PRIMITIVES_HASH_FIELDS_H
#define ZORVANE_PRIMITIVES_HASH_FIELDS_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"

template <typename Stream>
inline void Serialize(Stream& s, const uint256& h)
{
    s.write(reinterpret_cast<const char*>(h.begin()), h.size());
}
template <typename Stream>
inline void Unserialize(Stream& s, uint256& h)
{
    s.read(reinterpret_cast<char*>(h.begin()), h.size());
}
template <typename Stream>
inline void Serialize(Stream& s, const uint160& h)
{
    s.write(reinterpret_cast<const char*>(h.begin()), h.size());
}
template <typename Stream>
inline void Unserialize(Stream& s, uint160& h)
{
    s.read(reinterpret_cast<char*>(h.begin()), h.size());
}

#endif // ZORVANE_PRIMITIVES_HASH_FIELDS_H
