// The wallet's cipher: the passphrase derivation against a model built on the project's SHA-512,
// AES-256-CBC against the NIST SP 800-38A vectors, the refusals, the ciphertext sizes, and the
// secret helpers that decrypt private keys.
#include "chain/log_capture.h"

#include "crypto/hash.h"
#include "crypto/sha512.h"
#include "key/key.h"
#include "serialize/uint256.h"
#include "util/strencodings.h"
#include "wallet/crypter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

SecureVector Secure(const Bytes& bytes) { return SecureVector(bytes.begin(), bytes.end()); }

// The derivation written out: D = SHA-512(passphrase || salt), then D = SHA-512(D) rounds - 1
// times; the key is D[0, 32), the IV D[32, 48).
void ModelDerivation(const std::string& passphrase, const Bytes& salt, unsigned int rounds, SecureVector& key,
                     Bytes& iv)
{
    // SHA-512 gives 64 bytes, of which the derivation uses 48: bytes 0 to 31 for the key and 32 to
    // 47 for the IV. The last 16 are dropped.
    unsigned char digest[CSHA512::OUTPUT_SIZE];
    CSHA512()
        .Write(reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size())
        .Write(salt.data(), salt.size())
        .Finalize(digest);
    // The hash above is round one, so the loop starts at 1: 1 round adds no hash, 2 add one and
    // 25000 add 24999. Hashing in place works because Write takes in the old digest before
    // Finalize overwrites it.
    for (unsigned int i = 1; i < rounds; ++i) CSHA512().Write(digest, sizeof(digest)).Finalize(digest);
    key.assign(digest, digest + 32);
    // Only 16 bytes come from the digest, but SetKey refuses an IV of 16 bytes, so the result has
    // to be widened to 32 before a test can use it.
    iv.assign(digest + 32, digest + 48);
    iv.resize(32, 0); // the crypter's IV area; the cipher reads its first 16 bytes
}

// Eight bytes is the salt length the crypter accepts; salts of 7 and 9 bytes are refused in a test
// below.
const Bytes SALT{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const SecureString PASSPHRASE = "correct horse battery staple";

SecureVector Filled(size_t n, unsigned char value) { return SecureVector(n, value); }

// A failed encryption is recorded with EXPECT_TRUE because the ASSERT macros return without a
// value and so do not compile in a function that returns one. The caller then goes on with
// whatever the ciphertext holds.
Bytes EncryptWith(const CCrypter& crypter, const SecureVector& plaintext)
{
    Bytes ciphertext;
    EXPECT_TRUE(crypter.Encrypt(plaintext, ciphertext));
    return ciphertext;
}

TEST(CrypterTest, PassphraseDerivationMatchesIteratedSha512)
{
    // The derived key and IV are compared through what they encrypt: the same plaintext gives the
    // same ciphertext only if both agree. 40 bytes are two full blocks and a half one, so chaining
    // and padding both take part.
    const SecureVector plaintext = Filled(40, 0xa5);
    for (const unsigned int rounds : {1u, 2u, 25000u}) {
        CCrypter derived;
        ASSERT_TRUE(derived.SetKeyFromPassphrase(PASSPHRASE, SALT, rounds, 0)) << rounds;

        SecureVector modelKey;
        Bytes modelIV;
        ModelDerivation(std::string(PASSPHRASE.begin(), PASSPHRASE.end()), SALT, rounds, modelKey, modelIV);
        CCrypter model;
        ASSERT_TRUE(model.SetKey(modelKey, modelIV));

        const Bytes ciphertext = EncryptWith(derived, plaintext);
        EXPECT_EQ(HexEncode(ciphertext), HexEncode(EncryptWith(model, plaintext))) << rounds;
        SecureVector decrypted;
        // The model's key opens what the derived key encrypted, so the two crypters are
        // interchangeable in both directions.
        ASSERT_TRUE(model.Decrypt(ciphertext, decrypted));
        EXPECT_EQ(decrypted, plaintext);
    }
}

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt): four blocks; the crypter adds a padding block.
TEST(CrypterTest, Aes256CbcMatchesNistVectors)
{
    const SecureVector key = Secure(ParseHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
    Bytes iv = ParseHex("000102030405060708090a0b0c0d0e0f");
    iv.resize(32, 0xee); // bytes past the first 16 must not matter
    const SecureVector plaintext = Secure(ParseHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                                   "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710"));
    const std::string expected = "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                 "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

    CCrypter crypter;
    ASSERT_TRUE(crypter.SetKey(key, iv));
    const Bytes ciphertext = EncryptWith(crypter, plaintext);
    ASSERT_EQ(ciphertext.size(), 80u);
    // The published vectors have no padding, so only the first 64 of the 80 bytes are compared. In
    // CBC a block depends on the blocks before it and not on later ones, so the added padding
    // block leaves these four unchanged.
    EXPECT_EQ(HexEncode(Bytes(ciphertext.begin(), ciphertext.begin() + 64)), expected);

    SecureVector decrypted;
    ASSERT_TRUE(crypter.Decrypt(ciphertext, decrypted));
    EXPECT_EQ(decrypted, plaintext);

    // The same vectors through the text form used for the password manager.
    const SecureString sKey(key.begin(), key.end());
    // The text form is given just the 16 bytes the cipher reads, not the 32-byte area that SetKey
    // requires.
    const std::string sIV(iv.begin(), iv.begin() + 16);
    std::string sCiphertext;
    ASSERT_TRUE(EncryptAES256(sKey, SecureString(plaintext.begin(), plaintext.end()), sIV, sCiphertext));
    // All 80 bytes are compared here, padding block included, so both forms must pad alike.
    EXPECT_EQ(sCiphertext, std::string(ciphertext.begin(), ciphertext.end()));
    SecureString sDecrypted;
    ASSERT_TRUE(DecryptAES256(sKey, sCiphertext, sIV, sDecrypted));
    EXPECT_EQ(sDecrypted, SecureString(plaintext.begin(), plaintext.end()));
}

TEST(CrypterTest, CiphertextSizes)
{
    CCrypter crypter;
    ASSERT_TRUE(crypter.SetKeyFromPassphrase(PASSPHRASE, SALT, 10, 0));
    const struct {
        size_t plain;
        // Padding adds 1 to 16 bytes, so the size is (plain / 16 + 1) * 16 with whole-number
        // division: 15 gives 16, while 16 already fills its block and gives 32. Empty input still
        // yields one block.
        size_t crypted;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 48}};
    for (const auto& c : cases) {
        const SecureVector plaintext = Filled(c.plain, 0x42);
        const Bytes ciphertext = EncryptWith(crypter, plaintext);
        EXPECT_EQ(ciphertext.size(), c.crypted) << c.plain;
        SecureVector decrypted;
        ASSERT_TRUE(crypter.Decrypt(ciphertext, decrypted)) << c.plain;
        EXPECT_EQ(decrypted, plaintext) << c.plain;
    }
}

TEST(CrypterTest, RefusedDerivationsLeaveOrWipeTheKey)
{
    const SecureVector plaintext = Filled(32, 0x01);
    CCrypter reference;
    ASSERT_TRUE(reference.SetKeyFromPassphrase(PASSPHRASE, SALT, 5, 0));
    // With a fixed key and IV the encryption is repeatable, so this ciphertext serves as a
    // fingerprint of the key from 5 rounds.
    const Bytes expected = EncryptWith(reference, plaintext);

    // Bad parameters: false, and the key set before still works.
    const struct {
        Bytes salt;
        unsigned int rounds;
        const char* what;
    } kept[] = {{SALT, 0, "0 rounds"}, {Bytes(7, 1), 5, "7-byte salt"}, {Bytes(9, 1), 5, "9-byte salt"}};
    for (const auto& c : kept) {
        CCrypter crypter;
        ASSERT_TRUE(crypter.SetKeyFromPassphrase(PASSPHRASE, SALT, 5, 0));
        // The passphrase differs from the first one on purpose: had the refused call replaced the
        // key anyway, the ciphertext compared next would change.
        EXPECT_FALSE(crypter.SetKeyFromPassphrase("other", c.salt, c.rounds, 0)) << c.what;
        EXPECT_EQ(EncryptWith(crypter, plaintext), expected) << c.what;
    }

    // An unknown method: false, and the key set before is gone.
    CCrypter crypter;
    ASSERT_TRUE(crypter.SetKeyFromPassphrase(PASSPHRASE, SALT, 5, 0));
    // The last argument selects the derivation method. Passphrase, salt and rounds are the ones
    // just accepted, so method 1 alone causes the refusal.
    EXPECT_FALSE(crypter.SetKeyFromPassphrase(PASSPHRASE, SALT, 5, 1));
    Bytes ciphertext;
    EXPECT_FALSE(crypter.Encrypt(plaintext, ciphertext));
    SecureVector decrypted;
    // This ciphertext was made under the key that was set before, so it would decrypt if that key
    // had survived.
    EXPECT_FALSE(crypter.Decrypt(expected, decrypted));
}

TEST(CrypterTest, KeysOfTheWrongSizeAndMissingKeysAreRefused)
{
    const SecureVector plaintext = Filled(16, 0x07);
    Bytes ciphertext;
    SecureVector decrypted;
    CCrypter unset;
    EXPECT_FALSE(unset.Encrypt(plaintext, ciphertext));
    EXPECT_FALSE(unset.Decrypt(Bytes(32, 0), decrypted));

    CCrypter crypter;
    EXPECT_FALSE(crypter.SetKey(Filled(31, 1), Bytes(32, 0)));
    // The key is valid here and the IV is too short, the reverse of the call above.
    EXPECT_FALSE(crypter.SetKey(Filled(32, 1), Bytes(16, 0)));
    // Neither refused SetKey call may leave the crypter usable, not even the one whose key had the
    // right size.
    EXPECT_FALSE(crypter.Encrypt(plaintext, ciphertext));

    // A locked store has an empty master key: nothing encrypts or decrypts under it.
    EXPECT_FALSE(EncryptSecret(SecureVector(), plaintext, uint256(), ciphertext));
    EXPECT_FALSE(DecryptSecret(SecureVector(), Bytes(32, 0), uint256(), decrypted));
}

TEST(CrypterTest, DamagedCiphertextOrWrongKeyFailsToDecrypt)
{
    const SecureVector master = Filled(32, 0x5a);
    const uint256 iv = uint256S("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const SecureVector secret = Filled(32, 0x33);
    Bytes ciphertext;
    ASSERT_TRUE(EncryptSecret(master, secret, iv, ciphertext));

    SecureVector decrypted;
    // A wrong key turns the last block into noise, which the padding check rejects in all but
    // about 1 of 256 cases. Key, IV and secret are fixed here, so the outcome is the same on each
    // run.
    EXPECT_FALSE(DecryptSecret(Filled(32, 0x5b), ciphertext, iv, decrypted));
    // The 32-byte secret encrypts to 48 bytes; 47 are no whole number of blocks.
    Bytes cut(ciphertext.begin(), ciphertext.end() - 1);
    EXPECT_FALSE(DecryptSecret(master, cut, iv, decrypted));
    EXPECT_FALSE(DecryptSecret(master, Bytes(), iv, decrypted));
    // The untouched ciphertext still opens under the right key, so the refusals above come from
    // the changed inputs.
    ASSERT_TRUE(DecryptSecret(master, ciphertext, iv, decrypted));
    EXPECT_EQ(decrypted, secret);
}

// Gives each test a fresh compressed key pair and a fixed master key to encrypt secrets under.
class DecryptKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        key.MakeNewKey(true);
        pubkey = key.GetPubKey();
    }

    // Encrypts any secret under the IV of this key's public key, even one that does not belong to
    // it. DecryptKey then gets past the cipher and has to judge the secret itself.
    Bytes Crypted(const SecureVector& secret) const
    {
        Bytes crypted;
        EXPECT_TRUE(EncryptSecret(master, secret, CryptedKeyIV(pubkey), crypted));
        return crypted;
    }

    const SecureVector master = Filled(32, 0x77);
    CKey key;
    CPubKey pubkey;
};

TEST_F(DecryptKeyTest, TheRightSecretGivesTheKey)
{
    CKey decrypted;
    ASSERT_TRUE(DecryptKey(master, Crypted(SecureVector(key.begin(), key.end())), pubkey, decrypted));
    EXPECT_TRUE(decrypted == key);
    // The 32 secret bytes do not tell whether the key is compressed; the public key passed along
    // does.
    EXPECT_TRUE(decrypted.IsCompressed());
    // The IV of a key's secret is the double SHA-256 of its public key.
    EXPECT_EQ(CryptedKeyIV(pubkey), Hash(pubkey.begin(), pubkey.end()));
}

TEST_F(DecryptKeyTest, SecretsThatAreNotThisKeyAreRefused)
{
    CKey other;
    other.MakeNewKey(true);
    SecureVector secret31(key.begin(), key.end() - 1);
    SecureVector secret33(key.begin(), key.end());
    secret33.push_back(0);
    const struct {
        SecureVector secret;
        // The other key's secret has the right length and is a valid key, so only a comparison
        // with the public key can expose it.
        const char* what;
    } cases[] = {{secret31, "31 bytes"},
                 {secret33, "33 bytes"},
                 {SecureVector(other.begin(), other.end()), "another key's secret"},
                 {SecureVector(32, 0), "no valid secret"}};
    for (const auto& c : cases) {
        CKey decrypted;
        EXPECT_FALSE(DecryptKey(master, Crypted(c.secret), pubkey, decrypted)) << c.what;
    }

    // Under another key the ciphertext does not decrypt to a fitting secret.
    CKey decrypted;
    // The key pair is new on each run, so wrong decryption can now and then end in valid padding
    // by chance. The call must still fail then, because the result has to be 32 bytes long and
    // match the public key.
    EXPECT_FALSE(DecryptKey(Filled(32, 0x78), Crypted(SecureVector(key.begin(), key.end())), pubkey, decrypted));
}

TEST(CrypterTest, TextCipherRefusesBadSizesWithItsLogLine)
{
    const SecureString key31(31, 'k');
    const std::string iv16(16, 'i');
    std::string ciphertext;
    SecureString plaintext;
    {
        LogCapture log;
        // The IV has its proper 16 bytes, so the key of 31 is the only fault, and the log line
        // reports both sizes.
        EXPECT_FALSE(EncryptAES256(key31, "secret", iv16, ciphertext));
        EXPECT_NE(log.Take().find("crypter EncryptAES256 - Invalid key or block size: Key: 31 sIV:16\n"),
                  std::string::npos);
    }
    {
        LogCapture log;
        // Key and ciphertext have valid sizes here and the IV is one byte short. Unlike the
        // encrypting side, this log line names no sizes.
        EXPECT_FALSE(DecryptAES256(SecureString(32, 'k'), std::string(16, 'c'), std::string(15, 'i'), plaintext));
        EXPECT_NE(log.Take().find("crypter DecryptAES256 - Invalid key or block size\n"), std::string::npos);
    }

    // A wrong key shows as bad padding.
    ASSERT_TRUE(EncryptAES256(SecureString(32, 'k'), "secret", iv16, ciphertext));
    // "secret" is padded from 6 bytes to one block. All inputs are fixed, so the failure under the
    // wrong key is repeatable and not a matter of chance.
    EXPECT_FALSE(DecryptAES256(SecureString(32, 'j'), ciphertext, iv16, plaintext));
}

} // namespace
