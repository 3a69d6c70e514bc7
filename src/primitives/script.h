// CScript: a script's bytes, kept in an InlineVector with 28 bytes inside the object (the
// standard key-hash and script-hash scripts need no heap block), with the operations that read
// it one instruction at a time, build it from opcodes, numbers and data, and answer the
// structural questions of validation and policy. The interpreter lives in script/.
//
// A script serializes as a byte vector: its length as a compact size, then the bytes.
#ifndef ZORVANE_PRIMITIVES_SCRIPT_H
#define ZORVANE_PRIMITIVES_SCRIPT_H

#include "primitives/opcodes.h"
#include "primitives/script_num.h"
#include "serialize/inline_vector.h"
#include "serialize/serialize.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

using CScriptBase = InlineVector<28, unsigned char>;

class CScript : public CScriptBase
{
public:
    CScript() = default;
    // The bytes of a range (pointers or iterators over bytes), taken as they are.
    template <typename InputIt, typename = typename std::iterator_traits<InputIt>::iterator_category>
    CScript(InputIt pbegin, InputIt pend) : CScriptBase(pbegin, pend)
    {
    }

    explicit CScript(int64_t b) { operator<<(b); }
    explicit CScript(opcodetype b) { operator<<(b); }
    explicit CScript(const CScriptNum& b) { operator<<(b); }
    explicit CScript(const std::vector<unsigned char>& b) { operator<<(b); }

    // -1 and 1..16 as OP_1NEGATE and OP_1..OP_16, 0 as OP_0, anything else as the data push of
    // its script-number bytes.
    CScript& operator<<(int64_t b);
    // One byte. Throws std::runtime_error "CScript::operator<<(): invalid opcode" for a value
    // outside 0..255.
    CScript& operator<<(opcodetype opcode);
    // Always the data push of the number's bytes, also for 0..16.
    CScript& operator<<(const CScriptNum& b);
    // One data push (PushData).
    CScript& operator<<(const std::vector<unsigned char>& b) { return PushData(b.data(), b.size()); }

    // Appends one data push in the shortest length form: up to 75 bytes as one length byte (an
    // empty push is the byte 00), then OP_PUSHDATA1/2/4 with a 1-, 2- or 4-byte little-endian
    // length; then the bytes.
    CScript& PushData(const unsigned char* data, size_t len);
    CScript& PushData(const std::vector<unsigned char>& b) { return PushData(b.data(), b.size()); }

    // Reads the instruction at pc and moves pc past it. On success opcodeRet is the opcode and
    // vchRet (when given) the pushed data. Returns false at the end of the script or when a
    // length field or the data runs past the end; opcodeRet is then OP_INVALIDOPCODE. Does not
    // test whether a push uses its shortest form. pc must point into this script (or at its end).
    bool GetOp(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet) const
    {
        return GetScriptOp(pc, end(), opcodeRet, &vchRet);
    }
    bool GetOp(const_iterator& pc, opcodetype& opcodeRet) const { return GetScriptOp(pc, end(), opcodeRet, nullptr); }
    bool GetOp(iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet)
    {
        const_iterator pc2 = pc;
        const bool fRet = GetScriptOp(pc2, end(), opcodeRet, &vchRet);
        pc = begin() + (pc2 - begin());
        return fRet;
    }
    bool GetOp(iterator& pc, opcodetype& opcodeRet)
    {
        const_iterator pc2 = pc;
        const bool fRet = GetScriptOp(pc2, end(), opcodeRet, nullptr);
        pc = begin() + (pc2 - begin());
        return fRet;
    }

    // The reader behind GetOp, over any byte range [pc, pend).
    static bool GetScriptOp(const_iterator& pc, const_iterator pend, opcodetype& opcodeRet,
                            std::vector<unsigned char>* pvchRet);

    // OP_0 and OP_1..OP_16 as 0..16; any other opcode is a programming error.
    static int DecodeOP_N(opcodetype opcode)
    {
        if (opcode == OP_0) return 0;
        assert(opcode >= OP_1 && opcode <= OP_16);
        return static_cast<int>(opcode) - static_cast<int>(OP_1 - 1);
    }
    // 0..16 as OP_0 and OP_1..OP_16; any other value is a programming error.
    static opcodetype EncodeOP_N(int n)
    {
        assert(n >= 0 && n <= 16);
        if (n == 0) return OP_0;
        return static_cast<opcodetype>(OP_1 + n - 1);
    }

    // Signature operations of this script. CHECKSIG(VERIFY) counts 1; CHECKMULTISIG(VERIFY) counts
    // the key count of an OP_1..OP_16 just before it when fAccurate, else 20. Stops at the first
    // failed read with the count so far.
    unsigned int GetSigOpCount(bool fAccurate) const;
    // For an output script spent by scriptSig: a pay-to-script-hash output counts the accurate
    // sigops of the redeem script (the last push of scriptSig; 0 when scriptSig is not push-only
    // or fails to read), any other output its own accurate count.
    unsigned int GetSigOpCount(const CScript& scriptSig) const;

    // A9 14 <20 bytes> 87, exactly 23 bytes.
    bool IsPayToScriptHash() const;
    // 76 A9 14 <20 bytes> 88 AC, exactly 25 bytes.
    bool IsPayToPublicKeyHash() const;

    // Every instruction from pc to the end reads and is at most OP_16 (OP_RESERVED included).
    bool IsPushOnly(const_iterator pc) const;
    bool IsPushOnly() const { return IsPushOnly(begin()); }

    // Starts with OP_RETURN or is longer than MAX_SCRIPT_SIZE: no input can ever spend it.
    bool IsUnspendable() const
    {
        return (size() > 0 && (*this)[0] == OP_RETURN) || size() > static_cast<size_type>(MAX_SCRIPT_SIZE);
    }

    // Removes every occurrence of b that starts where an instruction starts (several in a row
    // included), never inside pushed data; returns how many were removed. An empty b removes
    // nothing.
    int FindAndDelete(const CScript& b);

    // Scripts order by length first, then by their bytes as unsigned values (maps keyed by
    // script rely on it); equality is the same length and the same bytes.
    friend bool operator<(const CScript& a, const CScript& b)
    {
        if (a.size() != b.size()) return a.size() < b.size();
        return a.size() != 0 && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
    friend bool operator>(const CScript& a, const CScript& b) { return b < a; }
    friend bool operator<=(const CScript& a, const CScript& b) { return !(b < a); }
    friend bool operator>=(const CScript& a, const CScript& b) { return !(a < b); }

    // Empties the script and gives back its heap block.
    void clear()
    {
        CScriptBase empty;
        swap(empty);
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeByteContainer(s, *this);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        UnserializeByteContainer(s, *this);
    }
    uint64_t GetSerializeSize(int /*nType*/, int /*nVersion*/) const { return GetSizeOfCompactSize(size()) + size(); }
};

#endif // ZORVANE_PRIMITIVES_SCRIPT_H
