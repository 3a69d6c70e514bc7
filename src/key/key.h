// Private keys on the secp256k1 curve: the CKey value (a 32-byte secret in pinned memory), its DER
// form, DER and compact recoverable signatures, BIP32 child derivation and the extended private key
// CExtKey; and the process-wide signing context (ECC_Start / ECC_Stop).
//
// Every operation that signs or computes a public key needs a started signing context; Verify-side
// checks of the produced keys also need a live ECCVerifyHandle (key/pubkey.h). Failures are
// reported by the boolean result or an invalid key; caller obligations are assertions. Nothing here
// logs, and no secret ever reaches a text.
#ifndef ZORVANE_KEY_KEY_H
#define ZORVANE_KEY_KEY_H

#include "key/pubkey.h"
#include "serialize/uint256.h"
#include "support/allocators.h"
#include "support/pagelocker.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A DER-encoded private key (key/privkey_der.h), wiped when released.
using CPrivKey = std::vector<unsigned char, SecureAllocator<unsigned char>>;

class CKey
{
public:
    CKey() { LockObject(keydata); }
    CKey(const CKey& other) : fValid(other.fValid), fCompressed(other.fCompressed)
    {
        LockObject(keydata);
        std::memcpy(keydata, other.keydata, sizeof(keydata));
    }
    CKey& operator=(const CKey& other)
    {
        fValid = other.fValid;
        fCompressed = other.fCompressed;
        std::memmove(keydata, other.keydata, sizeof(keydata));
        return *this;
    }
    ~CKey() { UnlockObject(keydata); }

    friend bool operator==(const CKey& a, const CKey& b)
    {
        return a.fCompressed == b.fCompressed && a.size() == b.size() &&
               std::memcmp(a.keydata, b.keydata, a.size()) == 0;
    }

    // Takes a 32-byte big-endian secret. Any other length, or a secret that fails Check, leaves the
    // key invalid (its bytes untouched).
    template <typename T>
    void Set(const T pbegin, const T pend, bool fCompressedIn)
    {
        if (static_cast<size_t>(pend - pbegin) != sizeof(keydata) || !Check(&pbegin[0])) {
            fValid = false;
            return;
        }
        std::memcpy(keydata, &pbegin[0], sizeof(keydata));
        fValid = true;
        fCompressed = fCompressedIn;
    }

    unsigned int size() const { return fValid ? sizeof(keydata) : 0; }
    const unsigned char* begin() const { return keydata; }
    const unsigned char* end() const { return keydata + size(); }
    bool IsValid() const { return fValid; }
    bool IsCompressed() const { return fCompressed; }

    // True when the 32 bytes are a usable secret: not zero and below the curve order. Needs no
    // context.
    static bool Check(const unsigned char* vch);

    // A fresh random secret.
    void MakeNewKey(bool fCompressed);

    // Imports a DER private key into this (fresh) key. False, the key invalid with a zero secret,
    // when the form or the secret is refused.
    bool SetPrivKey(const CPrivKey& vchPrivKey, bool fCompressed);

    // Imports a DER private key whose public key is stored beside it; the compression is taken from
    // vchPubKey. Unless fSkipCheck, the result is whether the two form a pair (VerifyPubKey).
    bool Load(const CPrivKey& privkey, const CPubKey& vchPubKey, bool fSkipCheck);

    // The 214-byte DER form (with the compressed public key, whatever fCompressed says). Requires a
    // valid key (asserted).
    CPrivKey GetPrivKey() const;

    // The public key, compressed or not as fCompressed says. Requires a valid key (asserted).
    CPubKey GetPubKey() const;

    // Deterministic (RFC 6979) low-S DER signature of hash, at most 72 bytes. test_case != 0 mixes
    // that word into the nonce. False, vchSig untouched, for an invalid key.
    bool Sign(const uint256& hash, std::vector<unsigned char>& vchSig, uint32_t test_case = 0) const;

    // 65-byte compact recoverable signature: header 27 + recovery id (+ 4 when compressed), r, s.
    // False, vchSig untouched, for an invalid key.
    bool SignCompact(const uint256& hash, std::vector<unsigned char>& vchSig) const;

    // True when pubkey is this key's public key in the same compression: signs a random hash and
    // verifies it (needs a live ECCVerifyHandle).
    bool VerifyPubKey(const CPubKey& pubkey) const;

    // BIP32 child nChild (hardened when bit 31 is set). Requires a valid compressed key (asserted).
    // The child is compressed; false (child invalid) when the tweak is not below the curve order or
    // the sum is zero.
    bool Derive(CKey& keyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const;

private:
    bool fValid = false;
    bool fCompressed = false;
    unsigned char keydata[32] = {};
};

// A BIP32 extended private key; key is always compressed. The chain code is as secret as the key
// for the keys below it (with it, one leaked non-hardened child secret gives away the parent's),
// so it is wiped with the key when the value goes.
struct CExtKey {
    unsigned char nDepth = 0;
    unsigned char vchFingerprint[4] = {};
    unsigned int nChild = 0;
    ChainCode chaincode;
    CKey key;

    CExtKey() = default;
    CExtKey(const CExtKey&) = default;
    CExtKey& operator=(const CExtKey&) = default;
    ~CExtKey() { CleanseMemory(chaincode.begin(), chaincode.size()); }

    friend bool operator==(const CExtKey& a, const CExtKey& b)
    {
        return a.nDepth == b.nDepth && std::memcmp(a.vchFingerprint, b.vchFingerprint, 4) == 0 &&
               a.nChild == b.nChild && a.chaincode == b.chaincode && a.key == b.key;
    }

    // The 74-byte form: depth, fingerprint, child (big-endian), chain code, 0x00, secret. Encode
    // requires a valid key (asserted); Decode ignores byte 41 and leaves key invalid for a secret
    // that fails CKey::Check.
    void Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const;
    void Decode(const unsigned char code[BIP32_EXTKEY_SIZE]);

    // Child nChild of this key, depth + 1 (wrapping at 256), this key's fingerprint; the result of
    // CKey::Derive.
    bool Derive(CExtKey& out, unsigned int nChild) const;

    // The matching extended public key. Requires a valid key (asserted).
    CExtPubKey Neuter() const;

    // The master key of a seed: HMAC-SHA512 keyed with "Ferrox seed". A left half that is not a
    // valid secret leaves key invalid (odds about 2^-127); nothing reports it.
    void SetMaster(const unsigned char* seed, unsigned int nSeedLen);
};

// Creates and blinds the signing context. Must not be called twice without ECC_Stop (asserted).
void ECC_Start();
// Destroys the signing context, if any.
void ECC_Stop();
// Start-up self-test: a fresh key signs and verifies against its own public key.
bool ECC_InitSanityCheck();

#endif // ZORVANE_KEY_KEY_H
