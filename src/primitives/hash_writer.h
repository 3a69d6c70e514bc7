// Hashing through the serialization framework: CHashWriter (a sink whose result is the double
// SHA-256 of everything written), SerializeHash (the one-call form), CHashVerifier (a source that
// hashes what it reads from another stream), and BIP32Hash, the HMAC-SHA512 step of extended-key
// derivation. Nothing here fails of its own; none of it takes locks.
#ifndef ZORVANE_PRIMITIVES_HASH_WRITER_H
#define ZORVANE_PRIMITIVES_HASH_WRITER_H

#include "crypto/sha256.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "serialize/version.h"

#include <cstddef>
#include <cstdint>

// Hashes as it goes: nothing is buffered beyond SHA-256's block buffer. One writer serves one
// hash: GetHash is called once, after the last write.
class CHashWriter
{
public:
    CHashWriter(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}

    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    void write(const char* pch, size_t size) { ctx.Write(reinterpret_cast<const unsigned char*>(pch), size); }

    // SHA-256 of the SHA-256 of everything written.
    uint256 GetHash()
    {
        unsigned char first[CSHA256::OUTPUT_SIZE];
        ctx.Finalize(first);
        uint256 result;
        ctx.Reset().Write(first, sizeof(first)).Finalize(result.begin());
        return result;
    }

    template <typename T>
    CHashWriter& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }

private:
    CSHA256 ctx;
    const int nType;
    const int nVersion;
};

// Reads from *source (not owned; it must outlive the verifier) and hashes every byte read, so
// that compact sizes and VARINTs are hashed exactly as they were stored. The source's read
// failures pass through unchanged.
template <typename Source>
class CHashVerifier : public CHashWriter
{
public:
    explicit CHashVerifier(Source* sourceIn)
        : CHashWriter(sourceIn->GetType(), sourceIn->GetVersion()), source(sourceIn)
    {
    }

    void read(char* pch, size_t nSize)
    {
        source->read(pch, nSize);
        write(pch, nSize);
    }

    template <typename T>
    CHashVerifier<Source>& operator>>(T&& obj)
    {
        Unserialize(*this, obj);
        return *this;
    }

private:
    Source* source;
};

// The double SHA-256 of obj serialized with this type and version.
template <typename T>
uint256 SerializeHash(const T& obj, int nType = SER_GETHASH, int nVersion = PROTOCOL_VERSION)
{
    CHashWriter ss(nType, nVersion);
    ss << obj;
    return ss.GetHash();
}

// HMAC-SHA512 keyed with the 32-byte chain code over header, the 32 data bytes and nChild as 4
// big-endian bytes, into output[0..63].
void BIP32Hash(const unsigned char chainCode[32], uint32_t nChild, unsigned char header,
               const unsigned char data[32], unsigned char output[64]);

#endif // ZORVANE_PRIMITIVES_HASH_WRITER_H
