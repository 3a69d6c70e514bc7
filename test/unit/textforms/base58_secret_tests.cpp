/*
 * Checks the text form of private keys: a version byte, 32 secret bytes and, for compressed keys,
 * one extra byte of 1. Keys are encoded, parsed and read back on each network, then malformed
 * payloads are built by hand to see which ones SetString refuses. A refused object still holds its
 * decoded fields, which several tests rely on when they call GetKey or look at the sizes
 * afterwards. The death tests cover calls whose preconditions the caller has broken.
 */
#include "textforms/base58_secret.h"

#include "chainparams/chainparams.h"
#include "network_fixture.h"
#include "textforms/base58.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Bytes 1 to 32 in order: a fixed secret, so the expected texts can be written out as constants.
std::vector<unsigned char> CountingSecret()
{
    std::vector<unsigned char> s;
    for (unsigned char i = 1; i <= 32; ++i) s.push_back(i);
    return s;
}

// Both forms share the same secret bytes; only the compressed flag differs, and it decides whether
// the text carries the extra byte.
CKey MakeKey(bool fCompressed)
{
    const auto bytes = CountingSecret();
    CKey key;
    key.Set(bytes.begin(), bytes.end(), fCompressed);
    return key;
}

// Builds checksummed text from any version and payload, so the tests can produce texts that
// CFerroxSecret itself would not write.
std::string Text(unsigned char version, std::vector<unsigned char> payload)
{
    payload.insert(payload.begin(), version);
    return EncodeBase58Check(payload);
}

// Exposes the fields to check what a refused SetString kept.
class Secret : public CFerroxSecret
{
public:
    const std::vector<unsigned char>& Version() const { return vchVersion; }
    size_t PayloadSize() const { return vchData.size(); }
};

using SecretPerNetwork = PerNetwork;
ZORVANE_INSTANTIATE_PER_NETWORK(SecretPerNetwork);

TEST_P(SecretPerNetwork, LengthsLeadingCharactersAndRoundTrips)
{
    // Main and test expect the same leading characters, so only regtest needs its own branch.
    const bool regtest = GetParam() == "regtest";
    for (const bool fCompressed : {false, true}) {
        for (int i = 0; i < 20; ++i) {
            CKey key;
            key.MakeNewKey(fCompressed);
            const std::string text = CFerroxSecret(key).ToString();
            // Uncompressed is 1 + 32 + 4 = 37 bytes and gives 51 characters; the compression byte
            // makes it 38 bytes and 52 characters.
            ASSERT_EQ(text.size(), fCompressed ? 52u : 51u) << text;
            if (!fCompressed)
                EXPECT_EQ(text[0], regtest ? '9' : '5') << text;
            else if (regtest)
                EXPECT_EQ(text[0], 'c') << text;
            else
                EXPECT_TRUE(text[0] == 'K' || text[0] == 'L') << text;

            CFerroxSecret parsed;
            ASSERT_TRUE(parsed.SetString(text)) << text;
            const CKey back = parsed.GetKey();
            EXPECT_TRUE(back.IsValid());
            EXPECT_EQ(back.IsCompressed(), fCompressed);
            EXPECT_TRUE(back == key);
        }
    }
}

TEST_P(SecretPerNetwork, KnownTexts)
{
    const bool regtest = GetParam() == "regtest";
    EXPECT_EQ(CFerroxSecret(MakeKey(false)).ToString(),
              regtest ? "91bMubQfDW9tHTvHPwd5zhuvTavpvpHGwULQbJ98xFqvxsUsWbZ"
                      : "5HpjKrb7dH5kKQQzmbjB87Mxova7mek5bXUTWfndcX6tBoqUwzm");
    EXPECT_EQ(CFerroxSecret(MakeKey(true)).ToString(),
              regtest ? "cMcfH8sRgBgDMfpBNG6H3haaxLkaYXgqMRef8Nev6tWyBSNr6c3n"
                      : "KwFfpDsaF7yxCELuyrH9gP5XL7TAt5b9HPWC1xCQbmrxvhJgMQHb");
}

TEST_P(SecretPerNetwork, DecodableButInvalidSecretsKeepTheirFields)
{
    // Read from the network the fixture has selected, so the payload cases fail for their shape
    // and not for a wrong prefix.
    const unsigned char prefix = Params().Base58Prefix(CChainParams::SECRET_KEY)[0];
    const unsigned char otherPrefix = prefix == 128 ? 239 : 128;
    auto with = [](std::vector<unsigned char> v, std::vector<unsigned char> tail) {
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const auto secret = CountingSecret();
    // The payloads are 33 bytes ending in 0, 33 ending in 2, 34 ending in two 1s, 31 bytes, and
    // none. Only 32 bytes, or 33 with a final 1, would be accepted.
    const std::vector<std::vector<unsigned char>> payloads = {
        with(secret, {0}), with(secret, {2}), with(secret, {1, 1}), std::vector<unsigned char>(31, 7), {}};
    for (const auto& payload : payloads) {
        Secret s;
        EXPECT_FALSE(s.SetString(Text(prefix, payload))) << payload.size();
        EXPECT_EQ(s.Version(), std::vector<unsigned char>{prefix});
        EXPECT_EQ(s.PayloadSize(), payload.size());
    }
    // The other network's prefix, and an address prefix.
    for (const unsigned char version : {otherPrefix, static_cast<unsigned char>(30)}) {
        // The payload is a proper 32-byte secret here, so the version byte alone causes the
        // refusal.
        Secret s;
        EXPECT_FALSE(s.SetString(Text(version, secret)));
        EXPECT_FALSE(s.IsValid());
    }
    // A 33rd byte that is not 1 still yields the (uncompressed) key from the first 32 bytes.
    Secret odd;
    ASSERT_FALSE(odd.SetString(Text(prefix, with(secret, {2}))));
    EXPECT_FALSE(odd.GetKey().IsCompressed());
    EXPECT_TRUE(odd.GetKey() == MakeKey(false));
}

TEST(Secret, UnusableKeyBytesGiveAnInvalidKey)
{
    SelectParams("main");
    // A secp256k1 secret must lie between 1 and the group order minus 1; all zeros is below that
    // range and all 0xff above it.
    for (const auto& bytes :
         {std::vector<unsigned char>(32, 0x00), std::vector<unsigned char>(32, 0xff)}) {
        CFerroxSecret s;
        // The text form says nothing about the curve: it is valid, the key is not.
        ASSERT_TRUE(s.SetString(Text(128, bytes)));
        EXPECT_FALSE(s.GetKey().IsValid());
    }
}

TEST(SecretDeathTest, CallerMistakesStop)
{
    // The threadsafe style runs the test binary again for each death check instead of only
    // forking, so the child does not inherit a half-copied set of threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SelectParams("main");
    // The second argument is a regular expression matched against the error output, hence the
    // escaped parentheses.
    EXPECT_DEATH(CFerroxSecret{CKey()}, "vchSecret.IsValid\\(\\)");
    CFerroxSecret shortPayload;
    // The result is ignored on purpose: the text is refused, but its 31 bytes stay in the object,
    // one short of what GetKey demands.
    shortPayload.SetString(Text(128, std::vector<unsigned char>(31, 7)));
    EXPECT_DEATH(shortPayload.GetKey(), "vchData.size\\(\\) >= 32");
}
} // namespace
