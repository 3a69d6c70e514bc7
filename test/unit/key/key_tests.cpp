/*
 * Tests which 32-byte values CKey takes as secrets, how a secret passes through the DER private
 * key form and back, and what ordinary and compact signatures look like. KeyFromHex with the fixed
 * kSecretHex gives repeatable keys, while tests that need no known value call MakeNewKey. Some
 * results are checked by a second reader: OpenSSL parses the exported DER, and signatures go back
 * through CPubKey.
 */
#include "crypto/hash.h"
#include "key/key.h"
#include "key/privkey_der.h"
#include "util/strencodings.h"

#include "key_test_util.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const char* const kSecretHex = "e8fbcd77ff32d8be5dffe7cd951518340cae3a9a6acdbe9eeb7ee4f283f8348e";

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A DER private key whose secret field is 33 bytes. The lengths agree, 0x26 = 38 = 3 for the
// version + 2 for the tag and length + 33, so the refusal comes from the oversized secret.
Bytes Cat33()
{
    return Concat({0x30, 0x81, 0x26, 0x02, 0x01, 0x01, 0x04, 0x21}, Bytes(33, 0x01));
}

// A wrong length or an out-of-range secret gives an invalid key and no failure here, which
// SetChecksTheSecret relies on.
CKey KeyFromHex(const char* hex, bool fCompressed)
{
    const Bytes b = ParseHex(hex);
    CKey key;
    key.Set(b.begin(), b.end(), fCompressed);
    return key;
}

TEST(KeyTest, SetChecksTheSecret)
{
    // The valid range is 1 to n - 1, with n the secp256k1 group order; the rows sit on both sides
    // of each limit.
    const struct {
        const char* hex;
        bool valid;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", false},
        {"0000000000000000000000000000000000000000000000000000000000000001", true},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", true},  // n - 1
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", false}, // n
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
        {"01", false}, // wrong length
    };
    for (const auto& c : cases) {
        CKey key = KeyFromHex(c.hex, true);
        EXPECT_EQ(key.IsValid(), c.valid) << c.hex;
        EXPECT_EQ(key.size(), c.valid ? 32u : 0u);
    }
}

// The 214-byte DER form: fixed layout, read back by our importer and by OpenSSL.
TEST(KeyTest, PrivKeyDerForm)
{
    for (bool fCompressed : {true, false}) {
        const CKey key = KeyFromHex(kSecretHex, fCompressed);
        const CPrivKey der = key.GetPrivKey();
        ASSERT_EQ(der.size(), 214u);
        // 0xd3 is 211, the bytes after the three-byte header, which makes 214. Then come version 1
        // and the tag and length of a 32-byte secret, so the secret starts at offset 8.
        EXPECT_EQ(HexEncode(der.begin(), der.begin() + 8), "3081d30201010420");
        EXPECT_EQ(HexEncode(der.begin() + 8, der.begin() + 40), kSecretHex);
        // The DER holds the compressed public key whatever the compression of the exported key, so
        // the expected bytes come from a compressed twin. They fill offsets 181 to 213, the last
        // 33 bytes.
        CKey compressedTwin = KeyFromHex(kSecretHex, true);
        const CPubKey pub33 = compressedTwin.GetPubKey();
        EXPECT_EQ(Bytes(der.begin() + 181, der.end()), Bytes(pub33.begin(), pub33.end()));

        // Load with the stored public key restores the compression.
        CKey loaded;
        ASSERT_TRUE(loaded.Load(der, key.GetPubKey(), false));
        EXPECT_EQ(loaded.IsCompressed(), fCompressed);
        EXPECT_EQ(loaded, key);

        // OpenSSL reads the same bytes as an EC private key with explicit secp256k1 parameters.
        const unsigned char* p = der.data();
        EVP_PKEY* pkey = d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(pkey, nullptr);
        // d2i_PrivateKey moves p past what it read, so p at the end means that no byte was left
        // over.
        EXPECT_EQ(p, der.data() + der.size());
        // A null BIGNUM pointer makes OpenSSL allocate one, which this test then has to free.
        BIGNUM* priv = nullptr;
        ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &priv), 1);
        unsigned char out[32];
        // Padded to 32 bytes, since a secret with leading zero bytes would otherwise come out
        // shorter.
        ASSERT_EQ(BN_bn2binpad(priv, out, 32), 32);
        EXPECT_EQ(HexEncode(out, out + 32), kSecretHex);
        BN_clear_free(priv);
        EVP_PKEY_free(pkey);
    }
}

TEST(KeyTest, PrivKeyImportRules)
{
    const CKey key = KeyFromHex(kSecretHex, true);
    const CPrivKey der = key.GetPrivKey();
    const Bytes secret = ParseHex(kSecretHex);
    const auto import = [](const Bytes& b, unsigned char out[32]) {
        return ec_privkey_import_der(secp256k1_context_static, out, b.data(), b.size());
    };
    unsigned char out[32];

    // A minimal form with a short octet string: the secret is right-aligned.
    Bytes shortForm = {0x30, 0x81, 0x06, 0x02, 0x01, 0x01, 0x04, 0x01, 0x05};
    // The sequence length 6 covers three bytes of version and three of octet string; the single
    // secret byte 05 ends up in out[31].
    ASSERT_EQ(import(shortForm, out), 1);
    EXPECT_EQ(HexEncode(out, out + 32), "0000000000000000000000000000000000000000000000000000000000000005");
    Bytes twoByteLength = {0x30, 0x82, 0x00, 0x06, 0x02, 0x01, 0x01, 0x04, 0x01, 0x05};
    EXPECT_EQ(import(twoByteLength, out), 1);

    // Here no public key or curve parameters follow the secret: 0x25 = 37 = 3 + 2 + 32.
    Bytes withSecret = {0x30, 0x81, 0x25, 0x02, 0x01, 0x01, 0x04, 0x20};
    withSecret.insert(withSecret.end(), secret.begin(), secret.end());
    const struct {
        const char* name;
        Bytes der;
    } refused[] = {
        {"empty", {}},
        {"short-form sequence length", {0x30, 0x06, 0x02, 0x01, 0x01, 0x04, 0x01, 0x05}},
        {"three length bytes", {0x30, 0x83, 0x00, 0x00, 0x06, 0x02, 0x01, 0x01, 0x04, 0x01, 0x05}},
        {"sequence longer than the input", {0x30, 0x81, 0x07, 0x02, 0x01, 0x01, 0x04, 0x01, 0x05}},
        {"version 0", {0x30, 0x81, 0x06, 0x02, 0x01, 0x00, 0x04, 0x01, 0x05}},
        {"octet string of 33 bytes", Cat33()},
        {"octet string beyond the input", {0x30, 0x81, 0x06, 0x02, 0x01, 0x01, 0x04, 0x02, 0x05}},
        {"zero secret", {0x30, 0x81, 0x06, 0x02, 0x01, 0x01, 0x04, 0x01, 0x00}},
        {"secret equal to the order",
         Concat({0x30, 0x81, 0x25, 0x02, 0x01, 0x01, 0x04, 0x20},
                ParseHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"))},
    };
    for (const auto& c : refused) {
        // Filled with a non-zero pattern so that the zeros expected next prove that a refused
        // import clears the output.
        std::fill(out, out + 32, 0xAA);
        EXPECT_EQ(import(c.der, out), 0) << c.name;
        EXPECT_EQ(Bytes(out, out + 32), Bytes(32, 0)) << c.name;
        CKey k;
        EXPECT_FALSE(k.SetPrivKey(CPrivKey(c.der.begin(), c.der.end()), true)) << c.name;
        EXPECT_FALSE(k.IsValid());
    }
    CKey k;
    // These bytes say nothing about compression, so the key takes it from the flag.
    ASSERT_TRUE(k.SetPrivKey(CPrivKey(withSecret.begin(), withSecret.end()), false));
    EXPECT_EQ(k, KeyFromHex(kSecretHex, false));
}

TEST(KeyTest, SignaturesAreDeterministicLowSAndVerify)
{
    const CKey key = KeyFromHex(kSecretHex, true);
    const CPubKey pubkey = key.GetPubKey();
    // Sixteen one-byte messages, 0x00 to 0x0f, so that the low-S rule is tried on more than one S
    // value.
    for (int i = 0; i < 16; ++i) {
        const unsigned char seed = static_cast<unsigned char>(i);
        const uint256 hash = Hash(&seed, &seed + 1);
        Bytes sig1, sig2, other;
        ASSERT_TRUE(key.Sign(hash, sig1));
        ASSERT_TRUE(key.Sign(hash, sig2));
        EXPECT_EQ(sig1, sig2);
        // Six bytes of tags and lengths plus two integers of at most 33 bytes give 72.
        EXPECT_LE(sig1.size(), 72u);
        EXPECT_TRUE(CPubKey::CheckLowS(sig1));
        EXPECT_TRUE(pubkey.Verify(hash, sig1));
        // A test-case word changes the nonce, not the validity.
        ASSERT_TRUE(key.Sign(hash, other, 1));
        EXPECT_NE(other, sig1);
        EXPECT_TRUE(pubkey.Verify(hash, other));
        // Another hash does not verify.
        const uint256 wrong = Hash(sig1.begin(), sig1.end());
        EXPECT_FALSE(pubkey.Verify(wrong, sig1));
    }
}

TEST(KeyTest, InvalidKeyDoesNotSign)
{
    CKey key;
    // Preset so that the last check can tell that failed signing leaves the output alone.
    Bytes sig = {1, 2, 3};
    EXPECT_FALSE(key.Sign(uint256(), sig));
    EXPECT_FALSE(key.SignCompact(uint256(), sig));
    EXPECT_EQ(sig, (Bytes{1, 2, 3}));
}

TEST(KeyTest, CompactSignatureHeaders)
{
    for (bool fCompressed : {false, true}) {
        CKey key;
        key.MakeNewKey(fCompressed);
        const uint256 hash = Hash(key.begin(), key.begin() + 1);
        Bytes sig;
        ASSERT_TRUE(key.SignCompact(hash, sig));
        ASSERT_EQ(sig.size(), 65u);
        // The header is 27 plus a recovery id of 0 to 3, plus 4 for a compressed key: 27 to 30 or
        // 31 to 34.
        EXPECT_GE(sig[0], fCompressed ? 31 : 27);
        EXPECT_LE(sig[0], fCompressed ? 34 : 30);
        CPubKey recovered;
        ASSERT_TRUE(recovered.RecoverCompact(hash, sig));
        EXPECT_EQ(recovered, key.GetPubKey());
    }
}

TEST(KeyTest, VerifyPubKeyNeedsTheSameCompression)
{
    CKey key;
    key.MakeNewKey(true);
    CPubKey pubkey = key.GetPubKey();
    EXPECT_TRUE(key.VerifyPubKey(pubkey));
    CPubKey full = pubkey;
    // This is the same point in its 65-byte form, which a compressed key does not match.
    ASSERT_TRUE(full.Decompress());
    EXPECT_FALSE(key.VerifyPubKey(full));
    CKey other;
    other.MakeNewKey(true);
    EXPECT_FALSE(key.VerifyPubKey(other.GetPubKey()));
    // Load refuses a record whose public key belongs to another secret, unless told to skip.
    CKey loaded;
    EXPECT_FALSE(loaded.Load(key.GetPrivKey(), other.GetPubKey(), false));
    CKey skipped;
    EXPECT_TRUE(skipped.Load(key.GetPrivKey(), other.GetPubKey(), true));
    EXPECT_TRUE(ECC_InitSanityCheck());
}

TEST(KeyTest, CopiesAreIndependent)
{
    CKey a;
    a.MakeNewKey(true);
    CKey b(a);
    EXPECT_EQ(a, b);
    CKey c;
    c = a;
    EXPECT_EQ(c, a);
    // Replacing the secret in a must not reach b; with a shared buffer the two hex strings would
    // be equal.
    a.MakeNewKey(true);
    EXPECT_NE(HexEncode(a.begin(), a.end()), HexEncode(b.begin(), b.end()));
}

} // namespace
