// The two 160-bit destination ids: CKeyID (the hash of a public key) and CScriptID (the hash of a
// redeem script). Each is a uint160 of its own type, stored and serialized as its 20 raw bytes.
// The destination variant and the templates that build and recognise scripts live in script/.
#ifndef ZORVANE_PRIMITIVES_SCRIPT_IDS_H
#define ZORVANE_PRIMITIVES_SCRIPT_IDS_H

#include "serialize/uint256.h"

#include <cstdint>
#include <vector>

class CScript;

namespace script_ids_detail {
// The 20 raw bytes of an id as a record field.
template <typename Id>
class RawId : public uint160
{
public:
    RawId() = default;
    explicit RawId(const uint160& in) : uint160(in) {}
    // vch must hold exactly 20 bytes; anything else stops the process.
    explicit RawId(const std::vector<unsigned char>& vch) : uint160(vch) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(begin()), size());
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s.read(reinterpret_cast<char*>(begin()), size());
    }
    uint64_t GetSerializeSize(int, int) const { return size(); }
};
} // namespace script_ids_detail

// The 160-bit id of a public key: Hash160 of its bytes (CPubKey::GetID).
class CKeyID : public script_ids_detail::RawId<CKeyID>
{
public:
    using RawId::RawId;
    CKeyID() = default;
};

// The 160-bit id of a script: Hash160 (RIPEMD-160 of SHA-256) of the script's bytes.
class CScriptID : public script_ids_detail::RawId<CScriptID>
{
public:
    using RawId::RawId;
    CScriptID() = default;
    explicit CScriptID(const CScript& in);
};

#endif // ZORVANE_PRIMITIVES_SCRIPT_IDS_H
