// BIP32 derivation against the published test vectors. The master key text here is the node's own,
// so the vectors' master extended key is taken as given and every derivation step is checked from it.
#include "key/key.h"
#include "key/pubkey.h"
#include "util/strencodings.h"

#include "key_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t H = 0x80000000;

struct Step {
    uint32_t nChild; // child of the previous line
    const char* xpub;
    const char* xprv;
};

// Test vector 1 of BIP32, m, m/0H, m/0H/1, m/0H/1/2H, m/0H/1/2H/2, m/0H/1/2H/2/1000000000.
const Step kVector1[] = {
    {0, "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8",
     "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi"},
    {H | 0, "xpub68Gmy5EdvgibQVfPdqkBBCHxA5htiqg55crXYuXoQRKfDBFA1WEjWgP6LHhwBZeNK1VTsfTFUHCdrfp1bgwQ9xv5ski8PX9rL2dZXvgGDnw",
     "xprv9uHRZZhk6KAJC1avXpDAp4MDc3sQKNxDiPvvkX8Br5ngLNv1TxvUxt4cV1rGL5hj6KCesnDYUhd7oWgT11eZG7XnxHrnYeSvkzY7d2bhkJ7"},
    {1, "xpub6ASuArnXKPbfEwhqN6e3mwBcDTgzisQN1wXN9BJcM47sSikHjJf3UFHKkNAWbWMiGj7Wf5uMash7SyYq527Hqck2AxYysAA7xmALppuCkwQ",
     "xprv9wTYmMFdV23N2TdNG573QoEsfRrWKQgWeibmLntzniatZvR9BmLnvSxqu53Kw1UmYPxLgboyZQaXwTCg8MSY3H2EU4pWcQDnRnrVA1xe8fs"},
    {H | 2, "xpub6D4BDPcP2GT577Vvch3R8wDkScZWzQzMMUm3PWbmWvVJrZwQY4VUNgqFJPMM3No2dFDFGTsxxpG5uJh7n7epu4trkrX7x7DogT5Uv6fcLW5",
     "xprv9z4pot5VBttmtdRTWfWQmoH1taj2axGVzFqSb8C9xaxKymcFzXBDptWmT7FwuEzG3ryjH4ktypQSAewRiNMjANTtpgP4mLTj34bhnZX7UiM"},
    {2, "xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU8EqN3vDfZmbqBqaGJAyiLjTAwm6ZLRQUMv1ZACTj37sR62cfN7fe5JnJ7dh8zL4fiyLHV",
     "xprvA2JDeKCSNNZky6uBCviVfJSKyQ1mDYahRjijr5idH2WwLsEd4Hsb2Tyh8RfQMuPh7f7RtyzTtdrbdqqsunu5Mm3wDvUAKRHSC34sJ7in334"},
    {1000000000, "xpub6H1LXWLaKsWFhvm6RVpEL9P4KfRZSW7abD2ttkWP3SSQvnyA8FSVqNTEcYFgJS2UaFcxupHiYkro49S8yGasTvXEYBVPamhGW6cFJodrTHy",
     "xprvA41z7zogVVwxVSgdKUHDy1SKmdb533PjDz7J6N6mV6uS3ze1ai8FHa8kmHScGpWmj4WggLyQjgPie1rFSruoUihUZREPSL39UNdE3BBDu76"},
};

// The 74-byte encoding inside a 78-byte base58 extended key (after the 4 version bytes).
Bytes Payload(const char* text)
{
    const Bytes raw = keytest::DecodeBase58Check(text);
    EXPECT_EQ(raw.size(), 78u) << text;
    if (raw.size() != 78) return Bytes(BIP32_EXTKEY_SIZE, 0);
    return Bytes(raw.begin() + 4, raw.end());
}

TEST(Bip32Test, PublishedVectorFromItsMasterKey)
{
    CExtKey xprv;
    xprv.Decode(Payload(kVector1[0].xprv).data());
    ASSERT_TRUE(xprv.key.IsValid());
    CExtPubKey xpub;
    xpub.Decode(Payload(kVector1[0].xpub).data());
    ASSERT_EQ(xprv.Neuter(), xpub);

    for (size_t i = 1; i < std::size(kVector1); ++i) {
        const Step& step = kVector1[i];
        CExtKey childPrv;
        ASSERT_TRUE(xprv.Derive(childPrv, step.nChild)) << i;
        unsigned char code[BIP32_EXTKEY_SIZE];
        childPrv.Encode(code);
        EXPECT_EQ(HexEncode(code, code + sizeof(code)), HexEncode(Payload(step.xprv))) << i;

        const CExtPubKey neutered = childPrv.Neuter();
        neutered.Encode(code);
        EXPECT_EQ(HexEncode(code, code + sizeof(code)), HexEncode(Payload(step.xpub))) << i;

        // Non-hardened steps: public derivation from the parent's public key agrees.
        if ((step.nChild & H) == 0) {
            CExtPubKey childPub;
            ASSERT_TRUE(xpub.Derive(childPub, step.nChild)) << i;
            EXPECT_EQ(childPub, neutered) << i;
        }

        // The decoded form round-trips.
        CExtKey decoded;
        decoded.Decode(Payload(step.xprv).data());
        EXPECT_EQ(decoded, childPrv) << i;

        xprv = childPrv;
        xpub = neutered;
    }
}

TEST(Bip32Test, MasterKeyShape)
{
    const Bytes seed = ParseHex("000102030405060708090a0b0c0d0e0f");
    CExtKey master;
    master.nDepth = 9;
    master.nChild = 9;
    master.vchFingerprint[0] = 9;
    master.SetMaster(seed.data(), seed.size());
    EXPECT_TRUE(master.key.IsValid());
    EXPECT_TRUE(master.key.IsCompressed());
    EXPECT_EQ(master.nDepth, 0);
    EXPECT_EQ(master.nChild, 0u);
    EXPECT_EQ(Bytes(master.vchFingerprint, master.vchFingerprint + 4), Bytes(4, 0));
    // The node's own master text: not the one of the published vectors.
    EXPECT_NE(HexEncode(Payload(kVector1[0].xprv)), [&] {
        unsigned char code[BIP32_EXTKEY_SIZE];
        master.Encode(code);
        return HexEncode(code, code + sizeof(code));
    }());
}

TEST(Bip32Test, HardenedUsesTheSecretAndDepthWraps)
{
    CExtKey master;
    const Bytes seed(32, 0x5a);
    master.SetMaster(seed.data(), seed.size());
    master.nDepth = 255;
    CExtKey hardened, normal;
    ASSERT_TRUE(master.Derive(hardened, 0x80000000));
    ASSERT_TRUE(master.Derive(normal, 0x7fffffff));
    EXPECT_EQ(hardened.nDepth, 0);
    EXPECT_TRUE(hardened.key.IsCompressed());
    EXPECT_TRUE(normal.key.IsCompressed());
    // Only the normal child can be reached from the public side.
    CExtPubKey pubChild;
    ASSERT_TRUE(master.Neuter().Derive(pubChild, 0x7fffffff));
    EXPECT_EQ(pubChild, normal.Neuter());
    EXPECT_NE(hardened.Neuter().pubkey, normal.Neuter().pubkey);
}

TEST(Bip32Test, DecodeIgnoresByte41AndRefusesAZeroSecret)
{
    Bytes code = Payload(kVector1[1].xprv);
    code[41] = 0x7f;
    CExtKey key;
    key.Decode(code.data());
    EXPECT_TRUE(key.key.IsValid());
    std::fill(code.begin() + 42, code.end(), 0);
    key.Decode(code.data());
    EXPECT_FALSE(key.key.IsValid());
}

// The chain code of an extended private key is a secret for the keys below it: it goes with the
// secret when the value is destroyed.
TEST(Bip32Test, ExtKeyWipesChainCodeAndSecretWhenDestroyed)
{
    const Bytes seed = ParseHex("fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a2");
    alignas(CExtKey) unsigned char storage[sizeof(CExtKey)];
    auto* key = new (storage) CExtKey();
    key->SetMaster(seed.data(), seed.size());
    ASSERT_TRUE(key->key.IsValid());
    const Bytes chaincode(key->chaincode.begin(), key->chaincode.end());
    const Bytes secret(key->key.begin(), key->key.end());
    const auto holds = [&](const Bytes& needle) {
        return std::search(storage, storage + sizeof(storage), needle.begin(), needle.end()) !=
               storage + sizeof(storage);
    };
    ASSERT_TRUE(holds(chaincode));
    ASSERT_TRUE(holds(secret));
    key->~CExtKey();
    EXPECT_FALSE(holds(chaincode));
    EXPECT_FALSE(holds(secret));
}

} // namespace
