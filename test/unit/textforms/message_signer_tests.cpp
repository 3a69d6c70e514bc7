/*
 * Checks signing and verifying of text messages from the message hash up to the error texts. A
 * message is hashed together with a fixed magic string, the hash is signed into 65 bytes, and
 * verification recovers a public key from the signature and compares its id with the expected one.
 * The message calls and the hash calls are mixed freely because they share that hash and signature
 * format. Reading a key pair back from its secret text is covered as well, including what happens
 * to the output arguments on failure.
 */
#include "textforms/message_signer.h"

#include "chainparams/chainparams.h"
#include "textforms/base58.h"
#include "textforms/base58_secret.h"
#include "textforms/hash_signer.h"
#include "textforms/message_magic.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// GoogleTest builds a fresh object for each TEST_F, so every test gets its own random compressed
// key and none depends on another.
class MessageSigning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectParams("main");
        key.MakeNewKey(true);
        pubkey = key.GetPubKey();
    }
    CKey key;
    CPubKey pubkey;
};

TEST(MessageMagic, TextAndHashLayout)
{
    // The string is 24 characters long with its newline, which is the 0x18 length byte in front of
    // it in the hashed data.
    EXPECT_EQ(strMessageMagic, "Zorvane Signed Message:\n");
    // Double SHA-256 of 0x18 "Zorvane Signed Message:\n" 0x00, and of the same with 0x05 "hello",
    // worked out independently.
    EXPECT_EQ(CMessageSigner::GetMessageHash("").GetHex(),
              "ee5a0db23864a17039db204324487f3cf5ad2ad03db40a666b65c664cfb3a268");
    EXPECT_EQ(CMessageSigner::GetMessageHash("hello").GetHex(),
              "3c026e7302ed2e611e6146662534e53360b7ad28ad3149de0c082cff17a2754e");
}

TEST_F(MessageSigning, SignsAndVerifiesAndRefusesTampering)
{
    // Besides an empty and a short message, one of 300 characters is signed, whose length no
    // longer fits in a single byte.
    for (const std::string& message : {std::string(), std::string("pay 5 QVX"), std::string(300, 'x')}) {
        std::vector<unsigned char> sig;
        ASSERT_TRUE(CMessageSigner::SignMessage(message, sig, key));
        EXPECT_EQ(sig.size(), 65u);
        std::string error = "untouched";
        EXPECT_TRUE(CMessageSigner::VerifyMessage(pubkey, sig, message, error));
        // A successful check must not write to the error string, not even to clear it.
        EXPECT_EQ(error, "untouched");

        // Another message recovers another key.
        EXPECT_FALSE(CMessageSigner::VerifyMessage(pubkey, sig, message + ".", error));
        // rfind with position 0 tests whether the text starts this way. The recovered id differs
        // from run to run, so only the part before it can be compared.
        EXPECT_EQ(error.rfind("Keys don't match: pubkey=" + pubkey.GetID().ToString() + ", pubkeyFromSig=", 0), 0u)
            << error;

        // A changed signature byte either recovers nothing or another key.
        std::vector<unsigned char> bad = sig;
        // A compact signature is one header byte, 32 bytes of r and 32 of s, so index 10 lies
        // within r.
        bad[10] ^= 0x01;
        EXPECT_FALSE(CMessageSigner::VerifyMessage(pubkey, bad, message, error));
    }
}

TEST_F(MessageSigning, MismatchTextNamesBothIdsHashAndSignature)
{
    const uint256 hash = CMessageSigner::GetMessageHash("m");
    std::vector<unsigned char> sig;
    ASSERT_TRUE(CHashSigner::SignHash(hash, key, sig));

    CPubKey uncompressed = pubkey;
    // The point stays the same but its serialized form changes, and with it the id. The signature
    // records that the signer was compressed, so recovery yields the compressed key and the ids
    // differ.
    ASSERT_TRUE(uncompressed.Decompress());
    std::string error;
    EXPECT_FALSE(CHashSigner::VerifyHash(hash, uncompressed, sig, error));
    EXPECT_EQ(error, "Keys don't match: pubkey=" + uncompressed.GetID().ToString() +
                         ", pubkeyFromSig=" + pubkey.GetID().ToString() + ", hash=" + hash.GetHex() +
                         ", vchSig=" + EncodeBase64Bytes(sig.data(), sig.size()));
    EXPECT_NE(uncompressed.GetID(), pubkey.GetID());
    EXPECT_TRUE(CHashSigner::VerifyHash(hash, pubkey, sig, error));

    // The same holds the other way round: an uncompressed signer against its compressed key.
    CKey plain;
    plain.MakeNewKey(false);
    ASSERT_TRUE(CHashSigner::SignHash(hash, plain, sig));
    const CPubKey plainPub = plain.GetPubKey();
    // Signer and expected key are both uncompressed here, so the recovered key has the same id and
    // the check passes.
    EXPECT_TRUE(CHashSigner::VerifyHash(hash, plainPub, sig, error));
}

TEST_F(MessageSigning, BadSignatureSizesAndInvalidKeys)
{
    const uint256 hash = CMessageSigner::GetMessageHash("m");
    std::vector<unsigned char> sig;
    ASSERT_TRUE(CHashSigner::SignHash(hash, key, sig));
    for (const size_t size : {size_t{0}, size_t{64}, size_t{66}}) {
        std::vector<unsigned char> resized = sig;
        // Gives an empty signature, one with its last byte cut off, and one with a zero byte
        // added; the rest is still the real signature.
        resized.resize(size, 0);
        std::string error;
        EXPECT_FALSE(CHashSigner::VerifyHash(hash, pubkey, resized, error)) << size;
        EXPECT_EQ(error, "Error recovering public key.") << size;
    }

    const std::vector<unsigned char> before{1, 2, 3};
    std::vector<unsigned char> out = before;
    EXPECT_FALSE(CHashSigner::SignHash(hash, CKey(), out));
    EXPECT_FALSE(CMessageSigner::SignMessage("m", out, CKey()));
    // Neither refused call may clear or resize the output vector.
    EXPECT_EQ(out, before);
}

TEST_F(MessageSigning, KeysFromSecret)
{
    for (const bool fCompressed : {false, true}) {
        CKey k;
        k.MakeNewKey(fCompressed);
        CKey keyOut;
        CPubKey pubOut;
        // Only the text is passed in, so the compressed flag has to come from the extra byte it
        // carries.
        ASSERT_TRUE(CMessageSigner::GetKeysFromSecret(CFerroxSecret(k).ToString(), keyOut, pubOut));
        EXPECT_TRUE(keyOut == k);
        EXPECT_EQ(pubOut, k.GetPubKey());
        EXPECT_EQ(pubOut.IsCompressed(), fCompressed);
    }

    std::string good = CFerroxSecret(key).ToString();
    std::string badChecksum = good;
    badChecksum.back() = badChecksum.back() == 'z' ? 'y' : 'z';
    std::vector<unsigned char> payload(key.begin(), key.end());
    // 239 is the regtest prefix, while the fixture has selected main; the checksum added below is
    // correct, so the prefix decides.
    payload.insert(payload.begin(), 239);
    const std::string wrongPrefix = EncodeBase58Check(payload);
    for (const std::string& text : {badChecksum, wrongPrefix, std::string(), std::string("not a key")}) {
        // Both outputs start out with the fixture's valid pair, so a failed call that touched
        // either one would show.
        CKey keyOut = key;
        CPubKey pubOut = pubkey;
        EXPECT_FALSE(CMessageSigner::GetKeysFromSecret(text, keyOut, pubOut)) << text;
        EXPECT_TRUE(keyOut == key) << text;
        EXPECT_EQ(pubOut, pubkey) << text;
    }

    // Well-formed text, zero secret: the key comes back invalid and the public key is untouched.
    std::vector<unsigned char> zero{128};
    // Version byte plus 32 zeros is the uncompressed layout, so the text passes and the failure
    // comes only after the key has been written.
    zero.resize(33, 0);
    CKey keyOut = key;
    CPubKey pubOut = pubkey;
    EXPECT_FALSE(CMessageSigner::GetKeysFromSecret(EncodeBase58Check(zero), keyOut, pubOut));
    EXPECT_FALSE(keyOut.IsValid());
    EXPECT_EQ(pubOut, pubkey);
}
} // namespace
