/*
 * Turns key bytes and signatures into curve library objects, runs the curve operation and turns
 * the result back into key bytes. Keys are parsed afresh on each call, so no parsed point is kept,
 * and resulting points go back through SerializeKey into CPubKey::Set. The curve calls share one
 * global context, which a live ECCVerifyHandle must have created beforehand. CExtPubKey adds the
 * tree position around a key and leaves the child computation to CPubKey::Derive.
 */
#include "key/pubkey.h"

#include "compat/endian.h"
#include "crypto/hash.h"
#include "key/signature_der.h"
#include "primitives/hash_writer.h"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cassert>

namespace {
// Created by the first ECCVerifyHandle, destroyed by the last; only read in between.
secp256k1_context* secp256k1_context_verify = nullptr;
// Live handles. With two of them, the first destructor only lowers this to 1 and the context
// stays.
int ecc_verify_handle_count = 0;

bool ParseKey(const CPubKey& key, secp256k1_pubkey* out)
{
    // An invalid key has size 0, which the library rejects by length, so this fails cleanly even
    // without an IsValid test.
    return secp256k1_ec_pubkey_parse(secp256k1_context_verify, out, key.data(), key.size()) != 0;
}

void SerializeKey(const secp256k1_pubkey& point, bool fCompressed, CPubKey& out)
{
    unsigned char buf[CPubKey::PUBLIC_KEY_SIZE];
    // In and out: goes in as the capacity 65 and comes back as 33 or 65, so Set receives exactly
    // the bytes written.
    size_t len = sizeof(buf);
    secp256k1_ec_pubkey_serialize(secp256k1_context_verify, buf, &len, &point,
                                  fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    out.Set(buf, buf + len);
}
} // namespace

CKeyID CPubKey::GetID() const
{
    return CKeyID(Hash160(begin(), end()));
}

bool CPubKey::Verify(const uint256& hash, const std::vector<unsigned char>& vchSig) const
{
    if (!IsValid()) return false;
    secp256k1_pubkey pubkey;
    if (!ParseKey(*this, &pubkey)) return false;
    if (vchSig.empty()) return false;
    secp256k1_ecdsa_signature sig;
    // Passing this is not enough: an R or S out of range still parses, as the all-zero signature,
    // and is refused by the verify call below.
    if (!ecdsa_signature_parse_der_lax(secp256k1_context_verify, &sig, vchSig.data(), vchSig.size())) return false;
    // The library verifies only low-S signatures; the chain accepts both forms alike.
    secp256k1_ecdsa_signature_normalize(secp256k1_context_verify, &sig, &sig);
    return secp256k1_ecdsa_verify(secp256k1_context_verify, &sig, hash.begin(), &pubkey) != 0;
}

bool CPubKey::CheckLowS(const std::vector<unsigned char>& vchSig)
{
    secp256k1_ecdsa_signature sig;
    if (!ecdsa_signature_parse_der_lax(secp256k1_context_verify, &sig, vchSig.data(), vchSig.size())) return false;
    // Normalize returns 1 when S was high, hence the negation; the null output asks for the test
    // alone.
    return !secp256k1_ecdsa_signature_normalize(secp256k1_context_verify, nullptr, &sig);
}

bool CPubKey::RecoverCompact(const uint256& hash, const std::vector<unsigned char>& vchSig)
{
    if (vchSig.size() != 65) return false;
    // Example: header byte 32 gives 5, so recid is 5 & 3 = 1 and the bit of value 4 marks a
    // compressed key. The mask keeps recid within the 0 to 3 that the library requires.
    const int header = vchSig[0] - 27;
    const int recid = header & 3;
    const bool fComp = (header & 4) != 0;
    secp256k1_ecdsa_recoverable_signature sig;
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(secp256k1_context_verify, &sig, &vchSig[1], recid))
        return false;
    secp256k1_pubkey pubkey;
    if (!secp256k1_ecdsa_recover(secp256k1_context_verify, &pubkey, &sig, hash.begin())) return false;
    SerializeKey(pubkey, fComp, *this);
    return true;
}

bool CPubKey::IsFullyValid() const
{
    if (!IsValid()) return false;
    secp256k1_pubkey pubkey;
    return ParseKey(*this, &pubkey);
}

bool CPubKey::Decompress()
{
    if (!IsValid()) return false;
    secp256k1_pubkey pubkey;
    if (!ParseKey(*this, &pubkey)) return false;
    SerializeKey(pubkey, false, *this);
    return true;
}

bool CPubKey::Derive(CPubKey& pubkeyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const
{
    assert(IsValid());
    assert((nChild >> 31) == 0);
    assert(begin() + 33 == end());
    unsigned char out[64];
    BIP32Hash(cc.begin(), nChild, *begin(), begin() + 1, out);
    // The hash splits in two: the first 32 bytes are the tweak added to the parent point, the last
    // 32 the child's chain code. A failure below leaves ccChild changed but pubkeyChild untouched.
    std::memcpy(ccChild.begin(), out + 32, 32);
    secp256k1_pubkey pubkey;
    if (!ParseKey(*this, &pubkey)) return false;
    if (!secp256k1_ec_pubkey_tweak_add(secp256k1_context_verify, &pubkey, out)) return false;
    SerializeKey(pubkey, true, pubkeyChild);
    return true;
}

void CExtPubKey::Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const
{
    code[0] = nDepth;
    std::memcpy(code + 1, vchFingerprint, 4);
    WriteBE32(code + 5, nChild);
    std::memcpy(code + 9, chaincode.begin(), 32);
    assert(pubkey.size() == 33);
    std::memcpy(code + 41, pubkey.begin(), 33);
}

void CExtPubKey::Decode(const unsigned char code[BIP32_EXTKEY_SIZE])
{
    nDepth = code[0];
    std::memcpy(vchFingerprint, code + 1, 4);
    nChild = ReadBE32(code + 5);
    std::memcpy(chaincode.begin(), code + 9, 32);
    // Exactly 33 bytes are passed, so a first byte of 4, which implies 65, also makes the key
    // invalid.
    pubkey.Set(code + 41, code + BIP32_EXTKEY_SIZE);
}

bool CExtPubKey::Derive(CExtPubKey& out, unsigned int nChildIn) const
{
    out.nDepth = static_cast<unsigned char>(nDepth + 1);
    const CKeyID id = pubkey.GetID();
    // The fingerprint is the first 4 bytes of the parent's key hash. It is written before the
    // derivation, so out is partly filled when this returns false.
    std::memcpy(out.vchFingerprint, id.begin(), 4);
    out.nChild = nChildIn;
    return pubkey.Derive(out.pubkey, out.chaincode, nChildIn, chaincode);
}

ECCVerifyHandle::ECCVerifyHandle()
{
    if (ecc_verify_handle_count == 0) {
        assert(secp256k1_context_verify == NULL);
        // Verification needs no blinding: the library's flag-less context serves every call here.
        secp256k1_context_verify = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        assert(secp256k1_context_verify != NULL);
    }
    ecc_verify_handle_count++;
}

ECCVerifyHandle::~ECCVerifyHandle()
{
    ecc_verify_handle_count--;
    if (ecc_verify_handle_count == 0) {
        assert(secp256k1_context_verify != NULL);
        secp256k1_context_destroy(secp256k1_context_verify);
        // Back to null so that a later first handle passes its assertion and creates a new
        // context.
        secp256k1_context_verify = NULL;
    }
}
