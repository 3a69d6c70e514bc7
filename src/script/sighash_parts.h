// Pieces of the signature-hash serialization shared by the plain hash and the per-transaction
// cache, so that both write exactly the same bytes.
#ifndef ZORVANE_SCRIPT_SIGHASH_PARTS_H
#define ZORVANE_SCRIPT_SIGHASH_PARTS_H

#include "primitives/script.h"
#include "script/script_flags.h"
#include "script/sighash.h"
#include "serialize/serialize.h"

#include <cstddef>
#include <cstdint>

namespace sighash_parts {

template <typename Stream>
void WriteBytes(Stream& s, CScript::const_iterator from, CScript::const_iterator to)
{
    if (to > from) s.write(reinterpret_cast<const char*>(&*from), static_cast<size_t>(to - from));
}

// The script code as hashed: its length less the OP_CODESEPARATOR count, then the bytes between
// the separators. Both walks stop at the first instruction that fails to read, so the bytes of a
// truncated push are counted in the length but not written; that mismatch is part of the digest
// every node computes and must stay.
template <typename Stream>
void WriteScriptCode(Stream& s, const CScript& scriptCode)
{
    opcodetype opcode;
    unsigned int nSeparators = 0;
    CScript::const_iterator it = scriptCode.begin();
    while (scriptCode.GetOp(it, opcode)) {
        if (opcode == OP_CODESEPARATOR) ++nSeparators;
    }
    WriteCompactSize(s, scriptCode.size() - nSeparators);

    it = scriptCode.begin();
    CScript::const_iterator itBegin = it;
    while (scriptCode.GetOp(it, opcode)) {
        if (opcode == OP_CODESEPARATOR) {
            WriteBytes(s, itBegin, it - 1);
            itBegin = it;
        }
    }
    if (itBegin != scriptCode.end()) WriteBytes(s, itBegin, it);
}

// The hash type as it ends the hashed data: the fork id mixed in for a fork-id type under the flag.
inline uint32_t SerializedHashType(int nHashType, int flags)
{
    uint32_t nSerializedType = static_cast<uint32_t>(nHashType);
    if ((static_cast<unsigned int>(flags) & SCRIPT_ENABLE_SIGHASH_FORKID) && (nHashType & SIGHASH_FORKID))
        nSerializedType |= SIGHASH_FORKID_MIXIN;
    return nSerializedType;
}

} // namespace sighash_parts

#endif // ZORVANE_SCRIPT_SIGHASH_PARTS_H
