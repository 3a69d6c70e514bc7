/*
 * Encrypts and decrypts wallet secrets with AES-256-CBC through OpenSSL. Both the CCrypter methods
 * and the string-based EncryptAES256 and DecryptAES256 end in the same RunAes256Cbc core. A
 * CCrypter must first be given a key and IV, from a passphrase or directly, and refuses to work
 * until then. EncryptSecret and DecryptSecret build one for a single call, so their copy of the
 * master key goes away on return. DecryptKey adds a check of the recovered key against its public
 * key.
 */
#include "wallet/crypter.h"

#include "crypto/hash.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "serialize/uint256.h"
#include "support/cleanse.h"
#include "support/pagelocker.h"
#include "util/log.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs AES-256-CBC with PKCS#7 padding over [in, in + inLen) into out, which has room for
// inLen + 16 bytes; outLen is what was produced. The context is freed on every path (freeing
// also wipes its key schedule).
bool RunAes256Cbc(bool fEncrypt, const unsigned char* key, const unsigned char* iv, const unsigned char* in,
                  size_t inLen, unsigned char* out, size_t& outLen)
{
    outLen = 0;
    // OpenSSL takes lengths as int. The bound leaves room for one block of padding too, so neither
    // the cast below nor the output length can overflow.
    if (inLen > static_cast<size_t>(INT_MAX) - WALLET_CRYPTO_IV_SIZE) return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;

    int nLen = 0;
    int nFinalLen = 0;
    bool fOk;
    if (fEncrypt) {
        // Final writes the padded last block right behind what Update produced. Padding adds 1 to
        // 16 bytes: a 32-byte secret becomes 48 bytes, and empty input becomes 16.
        fOk = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
              EVP_EncryptUpdate(ctx.get(), out, &nLen, in, static_cast<int>(inLen)) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), out + nLen, &nFinalLen) == 1;
    } else {
        // Update holds the last block back until Final has checked its padding. Empty input or a
        // length that is not a multiple of 16 fails there. A wrong key usually does as well, but
        // random bytes pass as padding about once in 256 tries, so success alone does not prove
        // the key right.
        fOk = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out, &nLen, in, static_cast<int>(inLen)) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out + nLen, &nFinalLen) == 1;
    }
    if (!fOk) return false;
    outLen = static_cast<size_t>(nLen) + static_cast<size_t>(nFinalLen);
    return true;
}

// The cipher over a whole container into another; out is sized for the cipher, zero-filled, and
// cut to what it produced (emptied on failure).
template <typename In, typename Out>
bool RunAes256Cbc(bool fEncrypt, const unsigned char* key, const unsigned char* iv, const In& in, Out& out)
{
    // The extra block also means that out[0] exists when the input is empty.
    out.assign(in.size() + WALLET_CRYPTO_IV_SIZE, 0);
    size_t nOutLen = 0;
    const bool fOk = RunAes256Cbc(fEncrypt, key, iv, reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                  reinterpret_cast<unsigned char*>(&out[0]), nOutLen);
    out.resize(fOk ? nOutLen : 0);
    return fOk;
}

} // namespace

CCrypter::CCrypter()
{
    LockObject(chKey);
    LockObject(chIV);
}

CCrypter::~CCrypter()
{
    // UnlockObject wipes each array before it releases the pages.
    fKeySet = false;
    UnlockObject(chKey);
    UnlockObject(chIV);
}

void CCrypter::Clear()
{
    CleanseMemory(chKey, sizeof(chKey));
    CleanseMemory(chIV, sizeof(chIV));
    fKeySet = false;
}

bool CCrypter::SetKeyFromPassphrase(const SecureString& strKeyData, const std::vector<unsigned char>& chSalt,
                                    unsigned int nRounds, unsigned int nDerivationMethod)
{
    // EVP_BytesToKey gets the salt as a bare pointer without a length, so its size must be checked
    // here. This return leaves an earlier key in place, while the failures below clear it.
    if (nRounds < 1 || chSalt.size() != WALLET_CRYPTO_SALT_SIZE) return false;
    if (nDerivationMethod != WALLET_DERIVATION_EVP_SHA512 || strKeyData.size() > static_cast<size_t>(INT_MAX)) {
        Clear();
        return false;
    }

    // One SHA-512 digest, rehashed nRounds times, gives 64 bytes: the first 32 become the key and
    // the next 16 the IV. The return value is the key length, or 0 on error.
    const int nKeyLen = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha512(), chSalt.data(),
                                       reinterpret_cast<const unsigned char*>(strKeyData.data()),
                                       static_cast<int>(strKeyData.size()), static_cast<int>(nRounds), chKey, chIV);
    if (nKeyLen != static_cast<int>(WALLET_CRYPTO_KEY_SIZE)) {
        Clear();
        return false;
    }
    fKeySet = true;
    return true;
}

bool CCrypter::SetKey(const SecureVector& chNewKey, const std::vector<unsigned char>& chNewIV)
{
    // The IV is expected at key length, 32 bytes, which is what a uint256 supplies. Only its first
    // sizeof(chIV) bytes are copied. A refusal leaves the current key and IV as they were.
    if (chNewKey.size() != WALLET_CRYPTO_KEY_SIZE || chNewIV.size() != WALLET_CRYPTO_KEY_SIZE) return false;
    std::memcpy(chKey, chNewKey.data(), sizeof(chKey));
    std::memcpy(chIV, chNewIV.data(), sizeof(chIV));
    fKeySet = true;
    return true;
}

bool CCrypter::Encrypt(const SecureVector& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const
{
    // Without a key the output is left untouched, whereas a cipher failure empties it.
    if (!fKeySet) return false;
    return RunAes256Cbc(true, chKey, chIV, vchPlaintext, vchCiphertext);
}

bool CCrypter::Decrypt(const std::vector<unsigned char>& vchCiphertext, SecureVector& vchPlaintext) const
{
    if (!fKeySet) return false;
    return RunAes256Cbc(false, chKey, chIV, vchCiphertext, vchPlaintext);
}

namespace {
bool SetMasterKey(CCrypter& crypter, const SecureVector& vMasterKey, const uint256& nIV)
{
    return crypter.SetKey(vMasterKey, std::vector<unsigned char>(nIV.begin(), nIV.end()));
}
} // namespace

bool EncryptSecret(const SecureVector& vMasterKey, const SecureVector& vchPlaintext, const uint256& nIV,
                   std::vector<unsigned char>& vchCiphertext)
{
    CCrypter crypter;
    return SetMasterKey(crypter, vMasterKey, nIV) && crypter.Encrypt(vchPlaintext, vchCiphertext);
}

bool DecryptSecret(const SecureVector& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                   const uint256& nIV, SecureVector& vchPlaintext)
{
    CCrypter crypter;
    return SetMasterKey(crypter, vMasterKey, nIV) && crypter.Decrypt(vchCiphertext, vchPlaintext);
}

// Derived from the public key, the IV needs no storage of its own, but decryption works only with
// the same public key that gave the IV for encryption.
uint256 CryptedKeyIV(const CPubKey& vchPubKey) { return Hash(vchPubKey.begin(), vchPubKey.end()); }

bool DecryptKey(const SecureVector& vMasterKey, const std::vector<unsigned char>& vchCryptedSecret,
                const CPubKey& vchPubKey, CKey& key)
{
    SecureVector vchSecret;
    if (!DecryptSecret(vMasterKey, vchCryptedSecret, CryptedKeyIV(vchPubKey), vchSecret)) return false;
    // A 48-byte ciphertext yields the 32 bytes expected here.
    if (vchSecret.size() != 32) return false;
    key.Set(vchSecret.begin(), vchSecret.end(), vchPubKey.IsCompressed());
    // A wrong public key means a wrong IV, which in CBC garbles just the first 16 bytes and leaves
    // the padding intact. The cipher and the size check would both pass, so this comparison is
    // what catches it.
    return key.IsValid() && key.VerifyPubKey(vchPubKey);
}

namespace {
bool ValidAes256Sizes(const SecureString& sKey, const std::string& sIV)
{
    // The cipher reads 32 key bytes and 16 IV bytes through raw pointers whatever the strings
    // hold, so a shorter one would be read past its end.
    return sKey.size() == WALLET_CRYPTO_KEY_SIZE && sIV.size() == WALLET_CRYPTO_IV_SIZE;
}

const unsigned char* Bytes(const SecureString& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
} // namespace

bool EncryptAES256(const SecureString& sKey, const SecureString& sPlaintext, const std::string& sIV,
                   std::string& sCiphertext)
{
    if (!ValidAes256Sizes(sKey, sIV)) {
        LogPrintf("crypter EncryptAES256 - Invalid key or block size: Key: %d sIV:%d\n", sKey.size(), sIV.size());
        return false;
    }
    return RunAes256Cbc(true, Bytes(sKey), Bytes(sIV), sPlaintext, sCiphertext);
}

bool DecryptAES256(const SecureString& sKey, const std::string& sCiphertext, const std::string& sIV,
                   SecureString& sPlaintext)
{
    if (!ValidAes256Sizes(sKey, sIV)) {
        LogPrintf("crypter DecryptAES256 - Invalid key or block size\n");
        return false;
    }
    return RunAes256Cbc(false, Bytes(sKey), Bytes(sIV), sCiphertext, sPlaintext);
}
