/*
 * Checks that an address object turns a key or script hash into checksummed base58 text and back
 * without loss. Destinations go in through the constructor or Set, come out as text, and are
 * parsed again so that validity, destination, index key and key id can be compared with the input.
 * Refused input is checked for its side effects too: output arguments and earlier contents must
 * stay as they were. The parameterised tests get their network from the shared fixture, while the
 * plain ones must call SelectParams themselves.
 */
#include "textforms/base58_address.h"

#include "chainparams/chainparams.h"
#include "network_fixture.h"
#include "textforms/base58.h"
#include "util/random.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace {
// Each byte equals its own index, 0 to 19, so a reversed or shifted copy would give a different
// id.
uint160 Counting()
{
    uint160 id;
    for (unsigned char i = 0; i < 20; ++i) id.begin()[i] = i;
    return id;
}

uint160 RandomId()
{
    uint160 id;
    GetRandBytes(id.begin(), static_cast<int>(id.size()));
    return id;
}

// Checksummed text of a version byte and a payload, bypassing the address class.
std::string Text(unsigned char version, std::vector<unsigned char> payload)
{
    payload.insert(payload.begin(), version);
    return EncodeBase58Check(payload);
}

using AddressPerNetwork = PerNetwork;
// The alias gives this file its own suite name on the shared fixture, so each TEST_P below runs
// once for main, once for test and once for regtest.
ZORVANE_INSTANTIATE_PER_NETWORK(AddressPerNetwork);

TEST_P(AddressPerNetwork, KnownTexts)
{
    // Every network uses 30 and 5; the texts were worked out independently.
    EXPECT_EQ(CFerroxAddress(CKeyID(Counting())).ToString(), "D597kHXGdkwkryF9oGhz9Bp1ypTpD1u99Z");
    EXPECT_EQ(CFerroxAddress(CScriptID(Counting())).ToString(), "31h38a54tFMrR8kzBnP2241MFD2EUHtGha");
}

TEST_P(AddressPerNetwork, RoundTripsKeyAndScriptDestinations)
{
    for (int i = 0; i < 50; ++i) {
        const uint160 raw = RandomId();
        // The same 20 bytes serve as key id and as script id, so only the version byte can tell
        // the two destinations apart.
        for (const CTxDestination& dest : {CTxDestination(CKeyID(raw)), CTxDestination(CScriptID(raw))}) {
            const bool isScript = std::holds_alternative<CScriptID>(dest);
            const CFerroxAddress addr(dest);
            const std::string text = addr.ToString();
            // One version byte, 20 hash bytes and 4 checksum bytes make 25 bytes; with a leading 5
            // or 30 that number always takes 34 base58 digits.
            EXPECT_EQ(text.size(), 34u) << text;
            EXPECT_EQ(text[0], isScript ? '3' : 'D') << text;

            CFerroxAddress parsed(text);
            ASSERT_TRUE(parsed.IsValid()) << text;
            EXPECT_TRUE(parsed.IsValidFor(Params()));
            EXPECT_EQ(parsed, addr);
            EXPECT_TRUE(parsed.Get() == dest);
            EXPECT_EQ(parsed.IsScript(), isScript);

            uint160 hashBytes;
            int type = 0;
            ASSERT_TRUE(parsed.GetIndexKey(hashBytes, type));
            EXPECT_EQ(hashBytes, raw);
            EXPECT_EQ(type, isScript ? ADDRESS_INDEX_SCRIPT_HASH : ADDRESS_INDEX_KEY_HASH);

            CKeyID keyID;
            EXPECT_EQ(parsed.GetKeyID(keyID), !isScript);
            // For a script address the refused GetKeyID must leave keyID at its default value.
            EXPECT_EQ(keyID, isScript ? CKeyID() : CKeyID(raw));
        }
    }
}

TEST_P(AddressPerNetwork, DecodableButInvalidTexts)
{
    const std::vector<unsigned char> id20(20, 0x42);
    // The first three have a known version but 19, 21 or 0 payload bytes; the last three have the
    // right 20 bytes under a version that is neither 30 nor 5.
    const std::string cases[] = {
        Text(30, std::vector<unsigned char>(19, 0x42)),
        Text(30, std::vector<unsigned char>(21, 0x42)),
        Text(5, {}),
        Text(0, id20),
        Text(128, id20),
        Text(31, id20),
    };
    for (const auto& text : cases) {
        CFerroxAddress addr;
        // SetString succeeds because the checksum is right; length and version are judged only by
        // IsValid.
        ASSERT_TRUE(addr.SetString(text)) << text;
        EXPECT_FALSE(addr.IsValid()) << text;
        EXPECT_TRUE(std::holds_alternative<CNoDestination>(addr.Get())) << text;
        EXPECT_FALSE(addr.IsScript()) << text;

        CKeyID keyID(Counting());
        EXPECT_FALSE(addr.GetKeyID(keyID));
        EXPECT_EQ(keyID, CKeyID(Counting()));
        uint160 hashBytes = Counting();
        // 7 is a marker: finding it again below proves that the refused call wrote nothing.
        int type = 7;
        EXPECT_FALSE(addr.GetIndexKey(hashBytes, type));
        EXPECT_EQ(hashBytes, Counting());
        EXPECT_EQ(type, 7);
    }
    // A text that does not decode at all is not an address either.
    EXPECT_FALSE(CFerroxAddress("D597kHXGdkwkryF9oGhz9Bp1ypTpD1u99Y").IsValid());
}

TEST_P(AddressPerNetwork, NoDestinationLeavesTheAddressAsItWas)
{
    CFerroxAddress addr{CKeyID(Counting())};
    const std::string before = addr.ToString();
    EXPECT_FALSE(addr.Set(CTxDestination(CNoDestination())));
    EXPECT_EQ(addr.ToString(), before);

    CFerroxAddress empty{CTxDestination(CNoDestination())};
    EXPECT_EQ(empty, CFerroxAddress());
    EXPECT_FALSE(empty.IsValid());
}

TEST(Address, ValidityFollowsTheGivenParameters)
{
    SelectParams("main");
    const CFerroxAddress addr{CKeyID(Counting())};
    // The address is built under main, then judged by the parameters passed in, and all three
    // networks accept version 30.
    for (const char* chain : {"main", "test", "regtest"}) EXPECT_TRUE(addr.IsValidFor(Params(chain))) << chain;
}

TEST(Address, OrdersAsMapKeys)
{
    SelectParams("main");
    uint160 low, high;
    low.begin()[19] = 1;
    high.begin()[0] = 1;
    const CFerroxAddress keyLow{CKeyID(low)}, keyHigh{CKeyID(high)}, script{CScriptID(low)};
    // Version 5 sorts before version 30 whatever the payload; then payload bytes in order.
    EXPECT_LT(script, keyLow);
    // Bytes are compared from begin() onwards: keyLow starts with 0 and keyHigh with 1, so the 1
    // in keyLow's last byte is not reached.
    EXPECT_LT(keyLow, keyHigh);
    CFerroxAddress prefix;
    ASSERT_TRUE(prefix.SetString(Text(30, std::vector<unsigned char>(19, 0))));
    // The 19 zero bytes equal the first 19 of keyLow's 20, so the shorter payload sorts first.
    EXPECT_LT(prefix, keyLow);
}
} // namespace
