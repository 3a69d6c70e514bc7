/*
 * Checks the SHA-256 and SHA-512 MACs in three ways: against the RFC 4231 table, against the HMAC
 * formula rebuilt from the plain hashers, and with the message split over two Writes. MacHex
 * produces the MAC under test and DefinitionHex the independent expectation. The last two tests
 * build a MAC object inside a byte array they own, run its destructor by hand and then read the
 * array to see that nothing is left.
 */
#include "crypto/hmac_sha256.h"
#include "crypto/hmac_sha512.h"

#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <vector>

using hash_test::Bytes;
using hash_test::FromHex;
using hash_test::Hex;

namespace {

// One table row, with both expected MACs as hex. Their length decides how much is compared, so a
// shortened string is a valid entry.
struct Rfc4231Case {
    const char* name;
    std::vector<unsigned char> key;
    std::vector<unsigned char> data;
    const char* sha256;  // a truncated MAC compares only its prefix
    const char* sha512;
};

std::vector<Rfc4231Case> Rfc4231()
{
    // 131 bytes is more than either block size, 64 or 128, so both MACs have to hash this key
    // first.
    const std::vector<unsigned char> big_key(131, 0xaa);
    return {
        {"case 1", std::vector<unsigned char>(20, 0x0b), Bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
         "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {"case 2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {"case 3", std::vector<unsigned char>(20, 0xaa), std::vector<unsigned char>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
         "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {"case 4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<unsigned char>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
         "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {"case 5 (truncated to 128 bits)", std::vector<unsigned char>(20, 0x0c), Bytes("Test With Truncation"),
         "a3b6167473100ee06e0c796c2955552b", "415fad6271580a531d4179bc891d87a6"},
        {"case 6 (131-byte key)", big_key, Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {"case 7 (131-byte key, long data)", big_key,
         Bytes("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
               "to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
         "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
}

// The key goes in through the constructor and the message through one Write. The temporary MAC
// lives until the end of its statement, so out is filled before Hex reads it.
template <typename Mac>
std::string MacHex(const std::vector<unsigned char>& key, const std::vector<unsigned char>& data)
{
    unsigned char out[Mac::OUTPUT_SIZE];
    Mac(key.data(), key.size()).Write(data.data(), data.size()).Finalize(out);
    return Hex(out, sizeof(out));
}

// The MAC as the definition gives it, spelt out with the plain hasher: H(K^opad || H(K^ipad || m)).
template <typename Hasher, size_t BlockSize>
std::string DefinitionHex(std::vector<unsigned char> key, const std::vector<unsigned char>& data)
{
    // Strictly greater: a key of exactly BlockSize bytes is used as it is. With SHA-256, a 64-byte
    // key stays whole while a 65-byte key becomes its 32-byte digest.
    if (key.size() > BlockSize) {
        std::vector<unsigned char> digest(Hasher::OUTPUT_SIZE);
        Hasher().Write(key.data(), key.size()).Finalize(digest.data());
        key = digest;
    }
    // Zero-fills short keys and hashed ones alike, so a 32-byte digest grows to 64 bytes and an
    // empty key becomes a block of zeros. Both pads below then span exactly one block.
    key.resize(BlockSize, 0);
    std::vector<unsigned char> ipad = key, opad = key;
    for (auto& b : ipad) b ^= 0x36;
    for (auto& b : opad) b ^= 0x5c;
    unsigned char inner[Hasher::OUTPUT_SIZE], out[Hasher::OUTPUT_SIZE];
    Hasher().Write(ipad.data(), ipad.size()).Write(data.data(), data.size()).Finalize(inner);
    Hasher().Write(opad.data(), opad.size()).Write(inner, sizeof(inner)).Finalize(out);
    return Hex(out, sizeof(out));
}

TEST(Hmac, Rfc4231TestCases)
{
    for (const Rfc4231Case& c : Rfc4231()) {
        const std::string mac256 = MacHex<CHMAC_SHA256>(c.key, c.data);
        const std::string mac512 = MacHex<CHMAC_SHA512>(c.key, c.data);
        // Cuts the computed MAC to the length of the expected text. Case 5 lists 32 digits, so 16
        // bytes are compared; the other rows list the full 64 digits here and 128 for SHA-512.
        EXPECT_EQ(mac256.substr(0, std::string(c.sha256).size()), c.sha256) << c.name;
        EXPECT_EQ(mac512.substr(0, std::string(c.sha512).size()), c.sha512) << c.name;
    }
}

// Key lengths around the block size (used as is up to it, hashed beyond), the empty key and the
// empty message, against the definition.
TEST(Hmac, KeyLengthsAroundTheBlockSize)
{
    std::mt19937_64 rng(4231);
    const std::vector<unsigned char> message = hash_test::RandomBytes(rng, 77);
    // 63, 64 and 65 surround the SHA-256 block, 127, 128 and 129 the SHA-512 block. A length such
    // as 100 or 128 would be hashed by one MAC and used directly by the other.
    for (size_t len : {0, 1, 32, 63, 64, 65, 127, 128, 129, 200}) {
        const std::vector<unsigned char> key = hash_test::RandomBytes(rng, len);
        for (const auto& msg : {std::vector<unsigned char>{}, message}) {
            // The extra parentheses keep the comma in the template argument list from being taken
            // as a separator of macro arguments.
            EXPECT_EQ(MacHex<CHMAC_SHA256>(key, msg), (DefinitionHex<CSHA256, 64>(key, msg))) << "key length " << len;
            EXPECT_EQ(MacHex<CHMAC_SHA512>(key, msg), (DefinitionHex<CSHA512, 128>(key, msg))) << "key length " << len;
        }
    }
}

TEST(Hmac, AnySplitOfTheMessageGivesTheSameMac)
{
    // Index 6 is case 7. Both of its MACs are listed in full, so they can be compared without
    // cutting, and its 152-byte message is longer than either block.
    const Rfc4231Case c = Rfc4231()[6];
    // Splits run 0, 7, 14 and so on up to 147, so the first Write may be empty while the second
    // has at least 5 bytes.
    for (size_t split = 0; split <= c.data.size(); split += 7) {
        unsigned char out256[32], out512[64];
        CHMAC_SHA256(c.key.data(), c.key.size()).Write(c.data.data(), split).Write(c.data.data() + split, c.data.size() - split).Finalize(out256);
        CHMAC_SHA512(c.key.data(), c.key.size()).Write(c.data.data(), split).Write(c.data.data() + split, c.data.size() - split).Finalize(out512);
        EXPECT_EQ(Hex(out256, 32), c.sha256) << "split " << split;
        EXPECT_EQ(Hex(out512, 64), c.sha512) << "split " << split;
    }
}

} // namespace

namespace {

// Extended-key derivation feeds HMAC-SHA-512 a secret key as message (0x00, 32 secret bytes, the
// child number); the hashers keep the last block's bytes after Finalize, so the object must wipe
// itself when it goes.
TEST(Hmac, Sha512WipesItsStateWhenDestroyed)
{
    const std::vector<unsigned char> chaincode(32, 0xc3);
    std::vector<unsigned char> message(37, 0);
    // Bytes 1 to 32 become 0x41 to 0x60, a run of distinct nonzero values that is easy to
    // recognise in memory. Byte 0 and the last four stay zero.
    for (size_t i = 1; i < 33; ++i) message[i] = static_cast<unsigned char>(0x40 + i);
    const std::vector<unsigned char> secret(message.begin() + 1, message.begin() + 33);

    // The object is built in a local array so that its bytes can still be read after the
    // destructor has run. Raw bytes have no alignment of their own that would suit the class,
    // hence alignas.
    alignas(CHMAC_SHA512) unsigned char storage[sizeof(CHMAC_SHA512)];
    auto* hmac = new (storage) CHMAC_SHA512(chaincode.data(), chaincode.size());
    unsigned char mac[CHMAC_SHA512::OUTPUT_SIZE];
    hmac->Write(message.data(), message.size()).Finalize(mac);
    // Looks for the needle at every offset of the object, so the test needs no knowledge of the
    // member layout.
    const auto holds = [&](const std::vector<unsigned char>& needle) {
        return std::search(storage, storage + sizeof(storage), needle.begin(), needle.end()) !=
               storage + sizeof(storage);
    };
    // Without this check, the search after destruction could succeed merely because the secret was
    // never in the object in that form.
    ASSERT_TRUE(holds(secret)) << "the test no longer sees where the secret sits";
    // An object made by placement new is not destroyed when its storage goes out of scope, so this
    // explicit call is the one destruction it gets.
    hmac->~CHMAC_SHA512();
    EXPECT_FALSE(holds(secret));
    // Stricter than the search: the whole storage must be zero, not only the place where the
    // secret was.
    EXPECT_TRUE(std::all_of(storage, storage + sizeof(storage), [](unsigned char b) { return b == 0; }));
}

} // namespace

// The same arrangement for the SHA-256 MAC, this time with a key that takes the hashed-key path.
// Only the all-zero condition is checked.
TEST(Hmac, Sha256WipesItsStateWhenDestroyed)
{
    const std::vector<unsigned char> key(100, 0x5a);  // longer than a block: hashed first
    alignas(CHMAC_SHA256) unsigned char storage[sizeof(CHMAC_SHA256)];
    auto* hmac = new (storage) CHMAC_SHA256(key.data(), key.size());
    unsigned char mac[CHMAC_SHA256::OUTPUT_SIZE];
    hmac->Write(key.data(), 10).Finalize(mac);
    hmac->~CHMAC_SHA256();
    EXPECT_TRUE(std::all_of(storage, storage + sizeof(storage), [](unsigned char b) { return b == 0; }));
}
