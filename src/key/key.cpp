/*
 * Puts private-key work on top of libsecp256k1: creating, importing, signing with and deriving
 * secrets. A secret arrives from random bytes, DER data, a seed hash or a decoded extended key,
 * and the library's range check decides whether it is marked valid; signing and public-key code
 * then test that flag. Those operations share one signing context, so ECC_Start must come before
 * them and ECC_Stop after the last, while range checks and DER import use the library's static
 * context and need no start-up. Extended keys wrap the plain child derivation and add depth,
 * fingerprint and chain code.
 */
#include "key/key.h"

#include "compat/endian.h"
#include "crypto/hash.h"
#include "crypto/hmac_sha512.h"
#include "key/privkey_der.h"
#include "primitives/hash_writer.h"
#include "util/random.h"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cassert>

namespace {
// Written only by ECC_Start / ECC_Stop; only read in between, so signing needs no lock.
secp256k1_context* secp256k1_context_sign = nullptr;

// The library's public key of a valid secret.
secp256k1_pubkey CreatePubKey(const unsigned char* secret)
{
    secp256k1_pubkey pubkey;
    // Creation fails only for a secret outside the curve's range, so the assert holds as long as
    // callers test fValid first.
    int ret = secp256k1_ec_pubkey_create(secp256k1_context_sign, &pubkey, secret);
    assert(ret);
    return pubkey;
}

const char kVerificationText[] = "Ferrox key verification\n";
// Keys the HMAC in SetMaster: changing one byte would give every seed a different key tree.
const char kMasterKeyText[] = "Ferrox seed";
} // namespace

bool CKey::Check(const unsigned char* vch)
{
    return secp256k1_ec_seckey_verify(secp256k1_context_static, vch) != 0;
}

// Redraws until Check accepts the bytes. Almost every 32-byte value is below the curve order, so a
// second pass is extremely rare.
void CKey::MakeNewKey(bool fCompressedIn)
{
    RandAddSeedPerfmon();
    do {
        GetRandBytes(keydata, sizeof(keydata));
    } while (!Check(keydata));
    fValid = true;
    fCompressed = fCompressedIn;
}

// The import stops reading at the secret and never looks at the DER public key, so the caller must
// say which compression applies.
bool CKey::SetPrivKey(const CPrivKey& privkey, bool fCompressedIn)
{
    if (!ec_privkey_import_der(secp256k1_context_static, keydata, privkey.data(), privkey.size())) {
        fValid = false;
        return false;
    }
    fCompressed = fCompressedIn;
    fValid = true;
    return true;
}

bool CKey::Load(const CPrivKey& privkey, const CPubKey& vchPubKey, bool fSkipCheck)
{
    if (!ec_privkey_import_der(secp256k1_context_static, keydata, privkey.data(), privkey.size())) {
        fValid = false;
        return false;
    }
    fCompressed = vchPubKey.IsCompressed();
    fValid = true;
    if (fSkipCheck) return true;
    // A mismatched pair returns false but leaves the secret loaded and fValid true, so callers
    // must go by this result and not by IsValid().
    return VerifyPubKey(vchPubKey);
}

CPrivKey CKey::GetPrivKey() const
{
    assert(fValid);
    const secp256k1_pubkey pubkey = CreatePubKey(keydata);
    unsigned char pub33[CPubKey::COMPRESSED_PUBLIC_KEY_SIZE];
    size_t publen = sizeof(pub33);
    secp256k1_ec_pubkey_serialize(secp256k1_context_sign, pub33, &publen, &pubkey, SECP256K1_EC_COMPRESSED);
    CPrivKey privkey(PRIVATE_KEY_DER_SIZE);
    ec_privkey_export_der(keydata, pub33, privkey.data());
    return privkey;
}

CPubKey CKey::GetPubKey() const
{
    assert(fValid);
    const secp256k1_pubkey pubkey = CreatePubKey(keydata);
    // Sized for the longer form; the library sets clen to 33 or 65, and only those bytes are used.
    unsigned char buf[CPubKey::PUBLIC_KEY_SIZE];
    size_t clen = sizeof(buf);
    secp256k1_ec_pubkey_serialize(secp256k1_context_sign, buf, &clen, &pubkey,
                                  fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    CPubKey result(buf, buf + clen);
    assert(result.size() == clen);
    assert(result.IsValid());
    return result;
}

bool CKey::Sign(const uint256& hash, std::vector<unsigned char>& vchSig, uint32_t test_case) const
{
    if (!fValid) return false;
    unsigned char extra_entropy[32] = {0};
    WriteLE32(extra_entropy, test_case);
    secp256k1_ecdsa_signature sig;
    // With test_case 0 the null pointer gives the plain RFC 6979 nonce, so one key and hash repeat
    // the same signature. A test_case of 1 passes 01 00 00 00 and 28 zero bytes, which changes the
    // nonce.
    int ret = secp256k1_ecdsa_sign(secp256k1_context_sign, &sig, hash.begin(), keydata,
                                   secp256k1_nonce_function_rfc6979, test_case ? extra_entropy : nullptr);
    assert(ret);
    // The DER length varies with r and s, so the buffer starts at an upper bound and shrinks to
    // what was written.
    vchSig.resize(72);
    size_t nSigLen = vchSig.size();
    secp256k1_ecdsa_signature_serialize_der(secp256k1_context_sign, vchSig.data(), &nSigLen, &sig);
    vchSig.resize(nSigLen);
    return true;
}

bool CKey::SignCompact(const uint256& hash, std::vector<unsigned char>& vchSig) const
{
    if (!fValid) return false;
    secp256k1_ecdsa_recoverable_signature sig;
    int ret = secp256k1_ecdsa_sign_recoverable(secp256k1_context_sign, &sig, hash.begin(), keydata,
                                               secp256k1_nonce_function_rfc6979, nullptr);
    assert(ret);
    vchSig.resize(65);
    int rec = -1;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(secp256k1_context_sign, &vchSig[1], &rec, &sig);
    assert(rec != -1);
    // rec is 0 to 3, so the header runs from 27 to 34: rec 1 with a compressed key gives 27 + 1 +
    // 4 = 32.
    vchSig[0] = static_cast<unsigned char>(27 + rec + (fCompressed ? 4 : 0));
    return true;
}

bool CKey::VerifyPubKey(const CPubKey& pubkey) const
{
    // Compared first because a signature check cannot tell the two encodings of one point apart.
    if (pubkey.IsCompressed() != fCompressed) return false;
    // 24 text bytes without the terminating NUL, plus 8 random ones, make a 32-byte message.
    unsigned char msg[sizeof(kVerificationText) - 1 + 8];
    std::memcpy(msg, kVerificationText, sizeof(kVerificationText) - 1);
    GetRandBytes(msg + sizeof(kVerificationText) - 1, 8);
    const uint256 hash = Hash(msg, msg + sizeof(msg));
    std::vector<unsigned char> vchSig;
    Sign(hash, vchSig);
    return pubkey.Verify(hash, vchSig);
}

bool CKey::Derive(CKey& keyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const
{
    assert(IsValid());
    assert(IsCompressed());
    unsigned char vout[64];
    LockObject(vout);
    // Children below 2^31 hash the public key, so a holder of the extended public key can derive
    // them too. Hardened ones, such as 0x8000002C for 44', hash a zero byte and the secret
    // instead.
    if ((nChild >> 31) == 0) {
        const CPubKey pubkey = GetPubKey();
        assert(pubkey.begin() + 33 == pubkey.end());
        BIP32Hash(cc.begin(), nChild, *pubkey.begin(), pubkey.begin() + 1, vout);
    } else {
        BIP32Hash(cc.begin(), nChild, 0, keydata, vout);
    }
    std::memcpy(ccChild.begin(), vout + 32, 32);
    // The parent secret has already been hashed, and memmove tolerates overlap, so keyChild may be
    // this very key. The left half of vout is then added to it modulo the curve order.
    std::memmove(keyChild.keydata, keydata, sizeof(keydata));
    const bool ret = secp256k1_ec_seckey_tweak_add(secp256k1_context_sign, keyChild.keydata, vout) != 0;
    UnlockObject(vout);
    keyChild.fCompressed = true;
    keyChild.fValid = ret;
    return ret;
}

void CExtKey::Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const
{
    code[0] = nDepth;
    std::memcpy(code + 1, vchFingerprint, 4);
    WriteBE32(code + 5, nChild);
    std::memcpy(code + 9, chaincode.begin(), 32);
    // The zero widens the secret to 33 bytes, the size of a compressed public key, giving 1 + 4 +
    // 4 + 32 + 1 + 32 = 74.
    code[41] = 0;
    assert(key.size() == 32);
    std::memcpy(code + 42, key.begin(), 32);
}

void CExtKey::Decode(const unsigned char code[BIP32_EXTKEY_SIZE])
{
    nDepth = code[0];
    std::memcpy(vchFingerprint, code + 1, 4);
    nChild = ReadBE32(code + 5);
    std::memcpy(chaincode.begin(), code + 9, 32);
    key.Set(code + 42, code + BIP32_EXTKEY_SIZE, true);
}

bool CExtKey::Derive(CExtKey& out, unsigned int nChildIn) const
{
    out.nDepth = static_cast<unsigned char>(nDepth + 1);
    // Taken before key.Derive writes out.key, so out may be this object.
    const CKeyID id = key.GetPubKey().GetID();
    std::memcpy(out.vchFingerprint, id.begin(), 4);
    out.nChild = nChildIn;
    return key.Derive(out.key, out.chaincode, nChildIn, chaincode);
}

CExtPubKey CExtKey::Neuter() const
{
    CExtPubKey ret;
    ret.nDepth = nDepth;
    std::memcpy(ret.vchFingerprint, vchFingerprint, 4);
    ret.nChild = nChild;
    ret.chaincode = chaincode;
    ret.pubkey = key.GetPubKey();
    return ret;
}

void CExtKey::SetMaster(const unsigned char* seed, unsigned int nSeedLen)
{
    unsigned char vout[64];
    LockObject(vout);
    CHMAC_SHA512(reinterpret_cast<const unsigned char*>(kMasterKeyText), sizeof(kMasterKeyText) - 1)
        .Write(seed, nSeedLen)
        .Finalize(vout);
    // The left half becomes the secret, subject to Set's range check, and the right half the chain
    // code.
    key.Set(vout, vout + 32, true);
    std::memcpy(chaincode.begin(), vout + 32, 32);
    UnlockObject(vout);
    nDepth = 0;
    nChild = 0;
    std::memset(vchFingerprint, 0, sizeof(vchFingerprint));
}

void ECC_Start()
{
    assert(secp256k1_context_sign == NULL);
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    assert(ctx != NULL);
    {
        // Blinds the signing operations against side channels.
        unsigned char seed[32];
        LockObject(seed);
        GetRandBytes(seed, sizeof(seed));
        int ret = secp256k1_context_randomize(ctx, seed);
        assert(ret);
        UnlockObject(seed);
    }
    // Published only once blinded, so no signature uses an unblinded context.
    secp256k1_context_sign = ctx;
}

void ECC_Stop()
{
    secp256k1_context* ctx = secp256k1_context_sign;
    // Cleared before the destroy so the global never points at freed memory; a second call finds
    // null and does nothing.
    secp256k1_context_sign = NULL;
    if (ctx) secp256k1_context_destroy(ctx);
}

bool ECC_InitSanityCheck()
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    return key.VerifyPubKey(pubkey);
}
