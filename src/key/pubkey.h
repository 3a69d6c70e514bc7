// Public keys on the secp256k1 curve: the CPubKey value, signature verification, recovery from
// compact signatures, public BIP32 child derivation (CExtPubKey) and the process-wide verification
// context that all of these use (ECCVerifyHandle).
//
// Every operation that touches the curve (Verify, CheckLowS, RecoverCompact, IsFullyValid,
// Decompress, Derive) needs a live ECCVerifyHandle somewhere in the process. GetID, comparison,
// the byte accessors, Encode/Decode and serialization do not. None of them allocates or logs.
#ifndef ZORVANE_KEY_PUBKEY_H
#define ZORVANE_KEY_PUBKEY_H

#include "primitives/script_ids.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

// A BIP32 chain code.
using ChainCode = uint256;

// The size of the BIP32 extended key encodings (CExtPubKey and CExtKey).
inline constexpr unsigned int BIP32_EXTKEY_SIZE = 74;

// A public key in compressed (33 bytes: 0x02/0x03, x), uncompressed (65 bytes: 0x04, x, y) or
// hybrid (65 bytes: 0x06/0x07, x, y) form. The length is never stored: it follows from the first
// byte, and any other first byte means an invalid key of length 0. IsValid says only that the
// length is known; IsFullyValid that the bytes are a point on the curve.
class CPubKey
{
public:
    static constexpr unsigned int PUBLIC_KEY_SIZE = 65;
    static constexpr unsigned int COMPRESSED_PUBLIC_KEY_SIZE = 33;

    // The key length that a first byte implies (0 for an invalid one).
    static constexpr unsigned int GetLen(unsigned char chHeader)
    {
        if (chHeader == 2 || chHeader == 3) return COMPRESSED_PUBLIC_KEY_SIZE;
        if (chHeader == 4 || chHeader == 6 || chHeader == 7) return PUBLIC_KEY_SIZE;
        return 0;
    }

    CPubKey() { Invalidate(); }

    // Copies [pbegin, pend) when its length is the one its first byte implies; otherwise the key
    // becomes invalid. The elements are bytes.
    template <typename T>
    void Set(const T pbegin, const T pend)
    {
        const size_t len = static_cast<size_t>(pend - pbegin);
        if (len > 0 && len == GetLen(static_cast<unsigned char>(pbegin[0])))
            std::memcpy(vch, &pbegin[0], len);
        else
            Invalidate();
    }
    template <typename T>
    CPubKey(const T pbegin, const T pend)
    {
        Set(pbegin, pend);
    }
    explicit CPubKey(const std::vector<unsigned char>& bytes) { Set(bytes.begin(), bytes.end()); }

    unsigned int size() const { return GetLen(vch[0]); }
    const unsigned char* data() const { return vch; }
    const unsigned char* begin() const { return vch; }
    const unsigned char* end() const { return vch + size(); }
    const unsigned char& operator[](unsigned int pos) const { return vch[pos]; }

    bool IsValid() const { return size() > 0; }
    bool IsCompressed() const { return size() == COMPRESSED_PUBLIC_KEY_SIZE; }

    // Equal when the first bytes agree and so do the key bytes; ordered by first byte, then bytes.
    friend bool operator==(const CPubKey& a, const CPubKey& b)
    {
        return a.vch[0] == b.vch[0] && std::memcmp(a.vch, b.vch, a.size()) == 0;
    }
    friend bool operator!=(const CPubKey& a, const CPubKey& b) { return !(a == b); }
    friend bool operator<(const CPubKey& a, const CPubKey& b)
    {
        return a.vch[0] < b.vch[0] || (a.vch[0] == b.vch[0] && std::memcmp(a.vch, b.vch, a.size()) < 0);
    }

    // Hash160 of the key bytes (of no bytes for an invalid key).
    CKeyID GetID() const;

    // True when the signature, read by the lenient DER parser and normalised to low S, is valid for
    // hash under this key. False for an invalid key, an unparsable key or signature, or an empty one.
    bool Verify(const uint256& hash, const std::vector<unsigned char>& vchSig) const;

    // True when the DER signature parses leniently and its S is at most half the curve order.
    static bool CheckLowS(const std::vector<unsigned char>& vchSig);

    // Recovers the signer's key from a 65-byte compact signature (header 27 + recovery id, plus 4
    // for a compressed key, then r and s). On success this key holds it, in the form the header
    // names; on failure the key is left as it was.
    bool RecoverCompact(const uint256& hash, const std::vector<unsigned char>& vchSig);

    // True when the key is valid and its bytes are a point on the curve.
    bool IsFullyValid() const;

    // Rewrites the key in its 65-byte uncompressed form (a hybrid key becomes an ordinary one).
    // False, the key unchanged, when it does not parse.
    bool Decompress();

    // Non-hardened BIP32 child. The caller guarantees a valid compressed key and nChild < 2^31
    // (asserted). ccChild is written first; false when the tweak is not below the curve order or
    // the child is the point at infinity.
    bool Derive(CPubKey& pubkeyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const;

    // Compact size and key bytes. Reading a size above 65 consumes and drops that many bytes and
    // leaves the key invalid; otherwise the bytes land at the start of the buffer and the length is
    // whatever their new first byte implies (a size of 0 reads nothing and changes nothing).
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        const unsigned int len = size();
        WriteCompactSize(s, len);
        if (len > 0) s.write(reinterpret_cast<const char*>(vch), len);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        uint64_t len = ReadCompactSize(s);
        if (len <= PUBLIC_KEY_SIZE) {
            if (len > 0) s.read(reinterpret_cast<char*>(vch), static_cast<size_t>(len));
            return;
        }
        char dummy[PUBLIC_KEY_SIZE];
        while (len > 0) {
            const size_t chunk = len < sizeof(dummy) ? static_cast<size_t>(len) : sizeof(dummy);
            s.read(dummy, chunk);
            len -= chunk;
        }
        Invalidate();
    }

private:
    void Invalidate() { vch[0] = 0xFF; }

    unsigned char vch[PUBLIC_KEY_SIZE] = {};
};

// A BIP32 extended public key.
struct CExtPubKey {
    unsigned char nDepth = 0;
    unsigned char vchFingerprint[4] = {};
    unsigned int nChild = 0;
    ChainCode chaincode;
    CPubKey pubkey;

    friend bool operator==(const CExtPubKey& a, const CExtPubKey& b)
    {
        return a.nDepth == b.nDepth && std::memcmp(a.vchFingerprint, b.vchFingerprint, 4) == 0 &&
               a.nChild == b.nChild && a.chaincode == b.chaincode && a.pubkey == b.pubkey;
    }

    // The 74-byte form: depth, fingerprint, child (big-endian), chain code, compressed key.
    // Encode requires a compressed key (asserted); Decode leaves pubkey invalid when byte 41 is not
    // 0x02 or 0x03.
    void Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const;
    void Decode(const unsigned char code[BIP32_EXTKEY_SIZE]);

    // Non-hardened child nChild (< 2^31, asserted) with depth + 1 (wrapping at 256) and this key's
    // fingerprint; the result of CPubKey::Derive.
    bool Derive(CExtPubKey& out, unsigned int nChild) const;

    // Compact size 74 and the encoding. Any other size throws std::runtime_error
    // "Invalid extended key size\n".
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        unsigned char code[BIP32_EXTKEY_SIZE];
        Encode(code);
        WriteCompactSize(s, BIP32_EXTKEY_SIZE);
        s.write(reinterpret_cast<const char*>(code), sizeof(code));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        if (ReadCompactSize(s) != BIP32_EXTKEY_SIZE) throw std::runtime_error("Invalid extended key size\n");
        unsigned char code[BIP32_EXTKEY_SIZE];
        s.read(reinterpret_cast<char*>(code), sizeof(code));
        Decode(code);
    }
};

// Keeps the process-wide verification context alive. The first live handle creates it, the last
// one destroys it. Handles are made and dropped on one thread (start-up and shutdown); the count is
// not synchronised.
class ECCVerifyHandle
{
public:
    ECCVerifyHandle();
    ~ECCVerifyHandle();
    ECCVerifyHandle(const ECCVerifyHandle&) = delete;
    ECCVerifyHandle& operator=(const ECCVerifyHandle&) = delete;
};

#endif // ZORVANE_KEY_PUBKEY_H
