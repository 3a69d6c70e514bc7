/*
 * Exercises the base class that holds a version and a payload as separate byte strings and
 * converts the pair to and from checksummed base58. A small subclass opens the protected fields,
 * because the text alone does not show where the version ends. The tests cover filling the fields,
 * splitting decoded text at a caller-given version length, clearing both fields on failure, and
 * the ordering that lets such objects be map keys.
 */
#include "textforms/base58_data.h"

#include "textforms/base58.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {
// Exposes the fields so the tests can see exactly what SetString kept.
class Data : public CBase58Data
{
public:
    Data() = default;
    // Goes through SetData, so the tests fill the fields the same way as other callers do.
    Data(std::vector<unsigned char> version, std::vector<unsigned char> payload)
    {
        SetData(version, payload.data(), payload.size());
    }
    const std::vector<unsigned char>& Version() const { return vchVersion; }
    // Copies into a plain vector, so the expected values can be written as ordinary vectors
    // whatever container the base class uses.
    std::vector<unsigned char> Payload() const { return {vchData.begin(), vchData.end()}; }
};

TEST(Base58Data, DefaultIsEmptyAndSetDataFormsAgree)
{
    Data empty;
    EXPECT_TRUE(empty.Version().empty());
    EXPECT_TRUE(empty.Payload().empty());
    // With both fields empty the text still encodes the checksum of no bytes, so it is not an
    // empty string.
    EXPECT_EQ(empty.ToString(), EncodeBase58Check({}));

    const unsigned char bytes[] = {9, 8, 7};
    Data a, b;
    a.SetData({30}, bytes, sizeof(bytes));
    b.SetData({30}, std::begin(bytes), std::end(bytes));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Payload(), (std::vector<unsigned char>{9, 8, 7}));
    // The typed size_t{0} selects the pointer-and-length form; a bare 0 is also a null pointer
    // constant and could match the begin-and-end form. The new call must replace the three old
    // bytes, not add to them.
    a.SetData({5}, nullptr, size_t{0});
    EXPECT_TRUE(a.Payload().empty());
    EXPECT_EQ(a.Version(), std::vector<unsigned char>{5});
}

TEST(Base58Data, SetStringSplitsVersionAndPayload)
{
    const Data original({0x04, 0x88}, {1, 2, 3, 4, 5});
    const std::string text = original.ToString();
    EXPECT_EQ(text, EncodeBase58Check({0x04, 0x88, 1, 2, 3, 4, 5}));

    Data two;
    // The text does not record the version length, so the caller has to pass 2 to get the original
    // split back.
    ASSERT_TRUE(two.SetString(text.c_str(), 2));
    EXPECT_EQ(two, original);

    Data one;
    // Without a count one byte is taken as version, so 0x88 moves to the front of the payload.
    ASSERT_TRUE(one.SetString(text));
    EXPECT_EQ(one.Version(), std::vector<unsigned char>{0x04});
    EXPECT_EQ(one.Payload(), (std::vector<unsigned char>{0x88, 1, 2, 3, 4, 5}));

    // All bytes as version: an empty payload is fine.
    Data all;
    // The text holds seven bytes before its checksum: two of version and five of payload.
    ASSERT_TRUE(all.SetString(text.c_str(), 7));
    EXPECT_TRUE(all.Payload().empty());
}

TEST(Base58Data, FailedSetStringEmptiesBothFields)
{
    // The checksum of this text is right and two bytes decode, so asking for a three-byte version
    // is the only reason to refuse it.
    const std::string shortText = EncodeBase58Check({0x01, 0x02});
    for (const auto& [text, versionBytes] : std::vector<std::pair<std::string, unsigned int>>{
             {"D597kHXGdkwkryF9oGhz9Bp1ypTpD1u99Y", 1}, // checksum
             {"0OIl", 1},                               // alphabet
             {"", 1},                                   // too short for a checksum
             {shortText, 3}}) {                         // too short for the version
        // The object starts with data in both fields, so the checks below prove clearing and not
        // just an untouched default.
        Data d({30}, {1, 2, 3});
        EXPECT_FALSE(d.SetString(text.c_str(), versionBytes)) << text;
        EXPECT_TRUE(d.Version().empty()) << text;
        EXPECT_TRUE(d.Payload().empty()) << text;
    }
}

TEST(Base58Data, OrdersByVersionThenPayloadBytes)
{
    // Sorted ascending: versions decide first, bytes compare unsigned, a prefix sorts first.
    const std::vector<Data> ordered = {
        Data({}, {0xff}),
        Data({5}, {}),
        Data({5}, {0x00}),
        Data({5}, {0x01, 0x00}),
        Data({5}, {0x7f}),
        Data({5}, {0x80}),
        Data({5}, {0xff, 0xff}),
        Data({5, 0}, {0x00}),
        Data({30}, {0x00}),
        Data({0x80}, {0x00}),
    };
    // Each pair is compared in both directions and with itself, which also catches an operator
    // that disagrees with CompareTo. The result must be exactly -1, 0 or 1, not just the right
    // sign.
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(ordered[i].CompareTo(ordered[j]), expected) << i << " vs " << j;
            EXPECT_EQ(ordered[i] == ordered[j], i == j);
            EXPECT_EQ(ordered[i] != ordered[j], i != j);
            EXPECT_EQ(ordered[i] < ordered[j], i < j);
            EXPECT_EQ(ordered[i] <= ordered[j], i <= j);
            EXPECT_EQ(ordered[i] > ordered[j], i > j);
            EXPECT_EQ(ordered[i] >= ordered[j], i >= j);
        }
    }
    std::map<Data, size_t> byValue;
    // Inserting from the last index down makes the ascending order below the map's own work. If
    // two values compared as equal, the lower index would be dropped and leave a gap in the count.
    for (size_t i = ordered.size(); i-- > 0;) byValue.emplace(ordered[i], i);
    size_t expected = 0;
    for (const auto& entry : byValue) EXPECT_EQ(entry.second, expected++);
}
} // namespace
