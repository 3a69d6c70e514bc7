/*
 * Builds scripts, decodes them and answers questions about their shape. The stream operators and
 * PushData append operations, and GetScriptOp reads back the same length prefixes that PushData
 * writes. The counting, push-only and deleting methods walk a script one operation at a time and
 * stop at the first one that cannot be decoded; what that means for the result differs between
 * them.
 */
#include "primitives/script.h"

#include "compat/endian.h"

#include <algorithm>
#include <cstring>

CScript& CScript::operator<<(int64_t b)
{
    // OP_1 - 1 is 0x50, so 5 becomes 0x55 and -1 becomes 0x4f, which is OP_1NEGATE. Zero needs its
    // own branch, since 0x50 is OP_RESERVED.
    if (b == -1 || (b >= 1 && b <= 16)) {
        push_back(static_cast<unsigned char>(b + (OP_1 - 1)));
    } else if (b == 0) {
        push_back(OP_0);
    } else {
        *this << CScriptNum::serialize(b);
    }
    return *this;
}

CScript& CScript::operator<<(opcodetype opcode)
{
    // Guards the narrowing cast below, which would otherwise drop the high bits and append a
    // different opcode.
    if (opcode < 0 || opcode > 0xff) throw std::runtime_error("CScript::operator<<(): invalid opcode");
    push_back(static_cast<unsigned char>(opcode));
    return *this;
}

CScript& CScript::operator<<(const CScriptNum& b) { return PushData(b.getvch()); }

CScript& CScript::PushData(const unsigned char* data, size_t len)
{
    unsigned char prefix[5];
    size_t nPrefix;
    // Picks the shortest prefix for the length: 75 bytes take 4b, 76 take 4c 4c, and 256 take 4d
    // 00 01. The choice ignores the content, so the single byte 05 is pushed as 01 05, not as
    // OP_5.
    if (len < OP_PUSHDATA1) {
        prefix[0] = static_cast<unsigned char>(len);
        nPrefix = 1;
    } else if (len <= 0xff) {
        prefix[0] = OP_PUSHDATA1;
        prefix[1] = static_cast<unsigned char>(len);
        nPrefix = 2;
    } else if (len <= 0xffff) {
        prefix[0] = OP_PUSHDATA2;
        WriteLE16(prefix + 1, static_cast<uint16_t>(len));
        nPrefix = 3;
    } else {
        prefix[0] = OP_PUSHDATA4;
        WriteLE32(prefix + 1, static_cast<uint32_t>(len));
        nPrefix = 5;
    }
    insert(end(), prefix, prefix + nPrefix);
    if (len) insert(end(), data, data + len);
    return *this;
}

bool CScript::GetScriptOp(const_iterator& pc, const_iterator pend, opcodetype& opcodeRet,
                          std::vector<unsigned char>* pvchRet)
{
    // Set to the failure values first, so that the early returns below report them. On a truncated
    // push pc has already moved past the opcode, so it no longer marks the start of the operation.
    opcodeRet = OP_INVALIDOPCODE;
    if (pvchRet) pvchRet->clear();
    if (pc >= pend) return false;

    const unsigned int opcode = *pc++;
    if (opcode <= OP_PUSHDATA4) {
        uint32_t nSize = 0;
        // Below OP_PUSHDATA1 the opcode is itself the length; OP_0 is thus a push of no bytes.
        if (opcode < OP_PUSHDATA1) {
            nSize = opcode;
        } else {
            const size_t nLenBytes = opcode == OP_PUSHDATA1 ? 1 : opcode == OP_PUSHDATA2 ? 2 : 4;
            if (static_cast<size_t>(pend - pc) < nLenBytes) return false;
            nSize = nLenBytes == 1 ? *pc : nLenBytes == 2 ? ReadLE16(pc) : ReadLE32(pc);
            pc += nLenBytes;
        }
        // Compared as sizes, never by forming a pointer past the end.
        if (static_cast<size_t>(pend - pc) < nSize) return false;
        if (pvchRet) pvchRet->assign(pc, pc + nSize);
        pc += nSize;
    }
    opcodeRet = static_cast<opcodetype>(opcode);
    return true;
}

unsigned int CScript::GetSigOpCount(bool fAccurate) const
{
    unsigned int n = 0;
    const_iterator pc = begin();
    opcodetype lastOpcode = OP_INVALIDOPCODE;
    while (pc < end()) {
        opcodetype opcode;
        // A malformed tail ends the count, but what was counted before it stands.
        if (!GetOp(pc, opcode)) break;
        if (opcode == OP_CHECKSIG || opcode == OP_CHECKSIGVERIFY) {
            n++;
        } else if (opcode == OP_CHECKMULTISIG || opcode == OP_CHECKMULTISIGVERIFY) {
            // The opcode just before the multisig gives the number of keys: after OP_3 the
            // accurate count adds 3, the other adds 20. With no small number there, both add 20.
            if (fAccurate && lastOpcode >= OP_1 && lastOpcode <= OP_16) {
                n += DecodeOP_N(lastOpcode);
            } else {
                n += MAX_PUBKEYS_PER_MULTISIG;
            }
        }
        lastOpcode = opcode;
    }
    return n;
}

unsigned int CScript::GetSigOpCount(const CScript& scriptSig) const
{
    if (!IsPayToScriptHash()) return GetSigOpCount(true);

    // The redeem script is the data of the last push of scriptSig.
    const_iterator pc = scriptSig.begin();
    std::vector<unsigned char> vData;
    while (pc < scriptSig.end()) {
        opcodetype opcode;
        if (!scriptSig.GetOp(pc, opcode, vData)) return 0;
        // OP_16 is the highest opcode that pushes a value; anything above it makes the count 0.
        if (opcode > OP_16) return 0;
    }
    const CScript subscript(vData.begin(), vData.end());
    return subscript.GetSigOpCount(true);
}

bool CScript::IsPayToScriptHash() const
{
    return size() == 23 && (*this)[0] == OP_HASH160 && (*this)[1] == 0x14 && (*this)[22] == OP_EQUAL;
}

bool CScript::IsPayToPublicKeyHash() const
{
    return size() == 25 && (*this)[0] == OP_DUP && (*this)[1] == OP_HASH160 && (*this)[2] == 0x14 &&
           (*this)[23] == OP_EQUALVERIFY && (*this)[24] == OP_CHECKSIG;
}

bool CScript::IsPushOnly(const_iterator pc) const
{
    // Nothing left to read counts as push-only, so an empty script gives true.
    while (pc < end()) {
        opcodetype opcode;
        if (!GetOp(pc, opcode)) return false;
        if (opcode > OP_16) return false;
    }
    return true;
}

int CScript::FindAndDelete(const CScript& b)
{
    int nFound = 0;
    // An empty pattern would match at the same place forever in the inner loop below.
    if (b.empty()) return nFound;

    CScript result;
    const const_iterator pend = end();
    const_iterator pc = begin();
    const_iterator pc2 = begin();
    const size_t nPattern = b.size();
    opcodetype opcode;
    do {
        // Keeps the operation just stepped over, from pc2 to pc; on the first pass this is empty.
        // Matches are tried at operation boundaries, so the pattern's bytes inside pushed data are
        // left alone.
        result.insert(result.end(), pc2, pc);
        while (static_cast<size_t>(pend - pc) >= nPattern && std::memcmp(pc, b.begin(), nPattern) == 0) {
            pc += nPattern;
            ++nFound;
        }
        pc2 = pc;
    } while (GetOp(pc, opcode));

    if (nFound > 0) {
        // Keeps the bytes from the last boundary on, which are there when decoding stopped at a
        // malformed operation.
        result.insert(result.end(), pc2, pend);
        *this = result;
    }
    return nFound;
}
