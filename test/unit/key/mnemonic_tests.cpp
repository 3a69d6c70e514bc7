/*
 * Checks the mnemonic code stage by stage: the word list, entropy to words, words to seed, and the
 * refusal of malformed phrases. Expected values come from published data, so a change to the list,
 * the checksum or the key stretching shows up as a mismatch. FromData also supplies phrases of
 * lengths that it can make but Check turns down. The two tests of refused phrases check a valid
 * one as well, so a Check that refused everything would not pass.
 */
#include "key/mnemonic.h"
#include "key/wordlist_english.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

namespace {

SecureVector Entropy(const std::string& hex)
{
    const auto b = ParseHex(hex);
    return SecureVector(b.begin(), b.end());
}

// Each copy is followed by a space, so an empty last word leaves the phrase ending in one: two
// copies of zoo and nothing else give "zoo zoo ".
std::string Repeat(const std::string& word, int n, const std::string& last)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += word + " ";
    return s + last;
}

TEST(WordListTest, IsTheStandardEnglishList)
{
    EXPECT_STREQ(BIP39_WORDLIST_ENGLISH[0], "abandon");
    EXPECT_STREQ(BIP39_WORDLIST_ENGLISH[BIP39_WORD_COUNT - 1], "zoo");
    // The table has one entry more than the word count, a null that ends it.
    EXPECT_EQ(BIP39_WORDLIST_ENGLISH[BIP39_WORD_COUNT], nullptr);
    // SHA-256 of the list as published, one word a line.
    std::string text;
    // The last word gets its newline too, and the digest depends on it.
    for (int i = 0; i < BIP39_WORD_COUNT; ++i) text += std::string(BIP39_WORDLIST_ENGLISH[i]) + "\n";
    unsigned char digest[32];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    EXPECT_EQ(HexEncode(digest, digest + 32), "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
}

// The published English vectors of BIP39: entropy, words, and the seed under the passphrase they use.
TEST(MnemonicTest, PublishedVectors)
{
    // 16 bytes are 128 bits plus 4 checksum bits, and 132 / 11 = 12 words; 32 bytes give 264 / 11
    // = 24.
    const struct {
        const char* entropy;
        std::string words;
        const char* seed;
    } cases[] = {
        {"00000000000000000000000000000000", Repeat("abandon", 11, "about"),
         "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c81b2f001698e7463b04"},
        {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f", "legal winner thank year wave sausage worth useful legal winner thank yellow",
         "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a3c80937a1c1069be3a3a5bd381ee6260e8d9739fce1f607"},
        {"80808080808080808080808080808080", "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
         "d71de856f81a8acc65e6fc851a38d4d7ec216fd0796d0a6827a3ad6ed5511a30fa280f12eb2e47ed2ac03b5c462a0358d18d69fe4f985ec81778c1b370b652a8"},
        {"ffffffffffffffffffffffffffffffff", Repeat("zoo", 11, "wrong"),
         "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f15b11c61dee327651a14c34e18231052e48c069"},
        {"9e885d952ad362caeb4efe34a8e91bd2", "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
         "274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c91689f9c8a54fd55bd38606aa6a8595ad213d4c9c9f9aca3fb217069a41028"},
        {"0000000000000000000000000000000000000000000000000000000000000000", Repeat("abandon", 23, "art"),
         "bda85446c68413707090a52022edd26a1c9462295029f2e60cd7c4f2bbd3097170af7a4d73245cafa9c3cca8d561a7c3de6f5d4a10be8ed2a5e608d68f92fcc8"},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", Repeat("zoo", 23, "vote"),
         "dd48c104698c30cfe2b6142103248622fb7bb0ff692eebb00089b32d22484e1613912f0a5b694407be899ffd31ed3992c456cdf60f5d4564b8ba3f05a69890ad"},
    };
    for (const auto& c : cases) {
        const SecureVector entropy = Entropy(c.entropy);
        const SecureString words = CMnemonic::FromData(entropy, static_cast<int>(entropy.size()));
        EXPECT_EQ(std::string(words.begin(), words.end()), c.words);
        EXPECT_TRUE(CMnemonic::Check(words)) << c.words;
        SecureVector seed;
        // The passphrase enters the seed alone; FromData and Check do not take one.
        CMnemonic::ToSeed(words, "TREZOR", seed);
        EXPECT_EQ(HexEncode(seed), c.seed) << c.words;
    }
}

TEST(MnemonicTest, EmptyPassphraseSaltsWithTheWordAlone)
{
    // PBKDF2-HMAC-SHA512(phrase, "mnemonic", 2048) of the all-zero 12-word phrase.
    const SecureString words(Repeat("abandon", 11, "about").c_str());
    // The words are those of the first published vector, but the seed differs because the
    // passphrase goes into the salt.
    SecureVector seed;
    CMnemonic::ToSeed(words, "", seed);
    EXPECT_EQ(HexEncode(seed),
              "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086206dec8aa6c4"
              "3daea6690f20ad3d8d48b2d2ce9e38e4");
}

TEST(MnemonicTest, LengthsAndStrengths)
{
    const SecureVector zeros(32, 0);
    for (int len : {16, 20, 24, 28, 32}) {
        const SecureString words = CMnemonic::FromData(zeros, len);
        // Four bytes of entropy bring one checksum bit, which makes 33 bits or three words, so 20
        // bytes give 15.
        EXPECT_EQ(std::count(words.begin(), words.end(), ' ') + 1, len * 3 / 4) << len;
    }
    // 12 is a multiple of four but too short, 15 and 17 are not multiples, and 36 is too long.
    for (int len : {0, 12, 15, 17, 36}) EXPECT_TRUE(CMnemonic::FromData(zeros, len).empty()) << len;
    // A length beyond the data given is refused, not read past.
    EXPECT_TRUE(CMnemonic::FromData(SecureVector(16, 0), 20).empty());

    for (int strength : {128, 160, 192, 224, 256}) {
        const SecureString words = CMnemonic::Generate(strength);
        EXPECT_EQ(std::count(words.begin(), words.end(), ' ') + 1, strength / 32 * 3) << strength;
    }
    // 18 words pass. Strengths 160 and 224 give 15 and 21 words, which can be generated but which
    // Check refuses, as the next test shows.
    EXPECT_TRUE(CMnemonic::Check(CMnemonic::Generate(192)));
    for (int strength : {0, 100, 127, 288, -128}) EXPECT_TRUE(CMnemonic::Generate(strength).empty()) << strength;
}

TEST(MnemonicTest, CheckRefuses)
{
    const std::string good = Repeat("abandon", 11, "about");
    const SecureVector e20(20, 0), e28(28, 0);
    // The rows with a leading and a double space hold 11 words but still have 11 spaces, so
    // counting spaces would take them for 12 words; the empty word has to be refused. In the last
    // row the checksum bits are 0000, where "about", index 3, ends in the required 0011.
    const struct {
        const char* name;
        std::string phrase;
    } cases[] = {
        {"empty", ""},
        {"15 valid words", std::string(CMnemonic::FromData(e20, 20).c_str())},
        {"21 valid words", std::string(CMnemonic::FromData(e28, 28).c_str())},
        {"trailing space", good + " "},
        {"leading space", " " + Repeat("abandon", 10, "about")},
        {"double space", Repeat("abandon", 10, "") + " about"},
        {"upper case letter", Repeat("abandon", 11, "About")},
        {"word not in the list", Repeat("abandon", 11, "abou")},
        {"overlong word", Repeat("abandon", 11, "aboutaboutabout")},
        // "abandon" is index 0; "able" (index 2) keeps the first 7 bits of the last word's 11 but
        // changes its checksum bits.
        {"wrong checksum", Repeat("abandon", 11, "able")},
        {"12 words of 11 zero bits", Repeat("abandon", 11, "abandon")},
    };
    for (const auto& c : cases) EXPECT_FALSE(CMnemonic::Check(SecureString(c.phrase.c_str()))) << c.name;
    EXPECT_TRUE(CMnemonic::Check(SecureString(good.c_str())));
}

// A phrase is user input and may carry NUL bytes; a word is its bytes, never a C string, and the
// search must not read past a list entry (the last word "zoo" is the one nearest the table's end).
TEST(MnemonicTest, CheckRefusesWordsWithNulBytes)
{
    const std::string valid = Repeat("zoo", 23, "vote");
    ASSERT_TRUE(CMnemonic::Check(SecureString(valid.c_str())));
    // The explicit lengths keep the NUL bytes, since a string built from a literal alone would
    // stop at the first one. The four phrases still have 24 words when split at spaces, so the
    // word count does not give them away.
    const std::string cases[] = {
        Repeat("zoo", 23, std::string("vote\0", 5)),
        Repeat("zoo", 22, std::string("zoo\0\0\0\0", 7) + " vote"),
        std::string("zoo\0 ", 5) + Repeat("zoo", 22, "vote"),
        Repeat("zoo", 23, std::string("vo\0te", 5)),
    };
    for (const std::string& phrase : cases) {
        // data() and size() carry the NUL bytes into the SecureString, and the hex in the message
        // makes them visible.
        EXPECT_FALSE(CMnemonic::Check(SecureString(phrase.data(), phrase.size()))) << HexEncode(phrase);
    }
}

} // namespace
