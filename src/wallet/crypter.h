// The wallet's cipher: AES-256-CBC with PKCS#7 padding, under a key and IV that are derived from a
// passphrase (EVP_BytesToKey over SHA-512) or given directly, and the helpers that encrypt and
// decrypt single secrets (private keys, HD chain secrets) under the wallet's master key.
//
// Nothing here logs a secret or puts one in a text. Every failure is a false result; the outputs of
// a failed call are not to be used.
#ifndef ZORVANE_WALLET_CRYPTER_H
#define ZORVANE_WALLET_CRYPTER_H

#include "key/mnemonic.h"
#include "support/allocators.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CKey;
class CPubKey;
class uint256;

inline constexpr size_t WALLET_CRYPTO_KEY_SIZE = 32;
inline constexpr size_t WALLET_CRYPTO_SALT_SIZE = 8;
// The IV of AES-256-CBC; CCrypter keeps room for 32 bytes and uses the first 16.
inline constexpr size_t WALLET_CRYPTO_IV_SIZE = 16;

// The only passphrase derivation there is: EVP_BytesToKey over SHA-512.
inline constexpr unsigned int WALLET_DERIVATION_EVP_SHA512 = 0;

// One key and IV, used for one operation and dropped. The two arrays are pinned in memory for the
// object's lifetime and wiped when it goes. Not shared between threads.
class CCrypter
{
public:
    CCrypter();
    ~CCrypter();
    CCrypter(const CCrypter&) = delete;
    CCrypter& operator=(const CCrypter&) = delete;

    // Key and IV from the passphrase: D = SHA-512(passphrase || salt), then nRounds - 1 times
    // D = SHA-512(D); the key is D's first 32 bytes, the IV the next 16. False, the crypter as it
    // was, for 0 rounds or a salt that is not 8 bytes; false, with any key set before wiped and
    // unset, for a method other than WALLET_DERIVATION_EVP_SHA512 or a failed derivation.
    bool SetKeyFromPassphrase(const SecureString& strKeyData, const std::vector<unsigned char>& chSalt,
                              unsigned int nRounds, unsigned int nDerivationMethod);
    // Takes a 32-byte key and a 32-byte IV area (the cipher uses its first 16 bytes). False,
    // nothing changed, for other sizes.
    bool SetKey(const SecureVector& chNewKey, const std::vector<unsigned char>& chNewIV);

    // The ciphertext: the plaintext's length rounded up to the next multiple of 16 (a whole extra
    // block when it is one already). False without a key or when the cipher fails.
    bool Encrypt(const SecureVector& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const;
    // False without a key, or when the padding does not check out (a wrong key, damaged bytes).
    bool Decrypt(const std::vector<unsigned char>& vchCiphertext, SecureVector& vchPlaintext) const;

private:
    // Wipes both arrays and marks the crypter as having no key.
    void Clear();

    unsigned char chKey[WALLET_CRYPTO_KEY_SIZE] = {};
    unsigned char chIV[WALLET_CRYPTO_KEY_SIZE] = {};
    bool fKeySet = false;
};

// A secret encrypted (decrypted) under the 32-byte master key, with the first 16 bytes of nIV as
// the IV. Both fail for a master key of any other size, an empty (locked) one included.
bool EncryptSecret(const SecureVector& vMasterKey, const SecureVector& vchPlaintext, const uint256& nIV,
                   std::vector<unsigned char>& vchCiphertext);
bool DecryptSecret(const SecureVector& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                   const uint256& nIV, SecureVector& vchPlaintext);

// The IV of an encrypted private key: the double SHA-256 of the public key's bytes.
uint256 CryptedKeyIV(const CPubKey& vchPubKey);

// The private key of vchPubKey from its encrypted secret: the secret must decrypt to exactly 32
// bytes that form a valid key, compressed as the public key is, and that key must prove it belongs
// to the public key (needs a started signing context). False otherwise.
bool DecryptKey(const SecureVector& vMasterKey, const std::vector<unsigned char>& vchCryptedSecret,
                const CPubKey& vchPubKey, CKey& key);

// AES-256-CBC over texts with a 32-byte key and a 16-byte IV. Other sizes log
// "crypter EncryptAES256 - Invalid key or block size: Key: %d sIV:%d" (or "crypter DecryptAES256 -
// Invalid key or block size") and give false; so does a cipher failure or bad padding.
bool EncryptAES256(const SecureString& sKey, const SecureString& sPlaintext, const std::string& sIV,
                   std::string& sCiphertext);
bool DecryptAES256(const SecureString& sKey, const std::string& sCiphertext, const std::string& sIV,
                   SecureString& sPlaintext);

#endif // ZORVANE_WALLET_CRYPTER_H
