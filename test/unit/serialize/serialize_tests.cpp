/*
 * Fixes the byte layout of the stream format: compact sizes, variable-length integers, fixed-width
 * numbers, containers and whole records. The layout tests write a value, compare the bytes with a
 * hex string, and in many cases read them back and check that the stream is used up. HexOf also
 * compares the computed size with the bytes written, so those checks cover size calculation too.
 * Malformed input goes through FailureOf, which turns the exception into text that can be
 * compared.
 */
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/test_hex.h"
#include "serialize/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

using testhex::Bytes;
using testhex::Hex;

namespace {

CDataStream StreamOf(const std::string& hex)
{
    return CDataStream(Bytes(hex), SER_NETWORK, PROTOCOL_VERSION);
}

template <typename T>
std::string HexOf(const T& value)
{
    CDataStream ds(SER_NETWORK, PROTOCOL_VERSION);
    ds << value;
    EXPECT_EQ(GetSerializeSize(value, SER_NETWORK, PROTOCOL_VERSION), ds.size());
    return Hex(ds);
}

template <typename T>
T ReadBack(const std::string& hex)
{
    CDataStream ds = StreamOf(hex);
    T value{};
    ds >> value;
    EXPECT_TRUE(ds.empty()) << hex;
    return value;
}

// Runs f and returns the what() of the std::ios_base::failure it throws ("" when none).
template <typename F>
std::string FailureOf(F f)
{
    // Only this exception type is caught; any other leaves the helper and fails the test.
    try {
        f();
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "";
}

std::string IoError(const std::string& message)
{
    // libstdc++ appends this suffix to the message of std::ios_base::failure, so the expected
    // texts are tied to that library.
    return message + ": iostream error";
}

TEST(CompactSizeTest, ByteTableAndSizes)
{
    struct Case {
        uint64_t value;
        const char* hex;
    };
    // Values up to 252 take one byte. Above that a marker fd, fe or ff announces 2, 4 or 8
    // little-endian bytes: 0x10000 becomes fe 00 00 01 00. The rows sit on both sides of each
    // change of width.
    const Case cases[] = {
        {0, "00"},
        {1, "01"},
        {252, "fc"},
        {253, "fdfd00"},
        {0xfffe, "fdfeff"},
        {0xffff, "fdffff"},
        {0x10000, "fe00000100"},
        {MAX_SIZE, "fe00000002"},
        {MAX_SIZE + 1, "fe01000002"},
        {0xffffffff, "feffffffff"},
        {0x100000000, "ff0000000001000000"},
        {std::numeric_limits<uint64_t>::max(), "ffffffffffffffffff"},
    };
    for (const Case& c : cases) {
        CDataStream ds(SER_NETWORK, PROTOCOL_VERSION);
        WriteCompactSize(ds, c.value);
        EXPECT_EQ(Hex(ds), c.hex) << c.value;
        EXPECT_EQ(GetSizeOfCompactSize(c.value), ds.size()) << c.value;
        CSizeComputer sc(SER_NETWORK, PROTOCOL_VERSION);
        sc.AddCompactSize(c.value);
        EXPECT_EQ(sc.size(), ds.size());
        // The limit applies to reading only: MAX_SIZE + 1 is written normally and refused when
        // read back.
        if (c.value <= MAX_SIZE) {
            EXPECT_EQ(ReadCompactSize(ds), c.value);
            EXPECT_TRUE(ds.empty());
        } else {
            EXPECT_EQ(FailureOf([&] { ReadCompactSize(ds); }), IoError("ReadCompactSize(): size too large"));
        }
    }
}

TEST(CompactSizeTest, RefusesNonCanonicalAndShortForms)
{
    struct Case {
        const char* hex;
        const char* message;
    };
    // Each count has exactly one accepted form, the shortest. In the two end-of-data rows, the
    // marker fd promises two bytes and gets one, and the empty stream lacks even a marker.
    const Case cases[] = {
        {"fdfc00", "non-canonical ReadCompactSize()"},           // 252 in three bytes
        {"fd0000", "non-canonical ReadCompactSize()"},           // 0 in three bytes
        {"feffff0000", "non-canonical ReadCompactSize()"},       // 65535 in five bytes
        {"ffffffffff00000000", "non-canonical ReadCompactSize()"}, // 4294967295 in nine bytes
        {"ff0000000000000000", "non-canonical ReadCompactSize()"}, // checked before the size
        {"fe01000002", "ReadCompactSize(): size too large"},     // MAX_SIZE + 1
        {"ff0000000001000000", "ReadCompactSize(): size too large"}, // 2^32
        {"fdfd", "CDataStream::read(): end of data"},
        {"", "CDataStream::read(): end of data"},
    };
    for (const Case& c : cases) {
        CDataStream ds = StreamOf(c.hex);
        EXPECT_EQ(FailureOf([&] { ReadCompactSize(ds); }), IoError(c.message)) << c.hex;
    }
}

TEST(VarIntTest, ByteTableRoundTripsInEveryWideEnoughType)
{
    struct Case {
        uint64_t value;
        const char* hex;
    };
    // Digits of 7 bits, highest first, with 0x80 set on each byte but the last. Each step up also
    // subtracts 1, which leaves no two encodings for one value. For 128 the last byte is 0 and the
    // rest is (128 >> 7) - 1 = 0, written as 0x80, giving 80 00; for 16383 the rest is 127 - 1 =
    // 126, giving fe 7f.
    const Case cases[] = {
        {0, "00"},
        {1, "01"},
        {127, "7f"},
        {128, "8000"},
        {255, "807f"},
        {256, "8100"},
        {16383, "fe7f"},
        {16384, "ff00"},
        {16511, "ff7f"},
        {65535, "82fe7f"},
        {4294967295u, "8efefefe7f"},
        {std::numeric_limits<uint64_t>::max(), "80fefefefefefefefe7f"},
    };
    for (const Case& c : cases) {
        CDataStream ds(SER_DISK, CLIENT_VERSION);
        WriteVarInt<CDataStream, uint64_t>(ds, c.value);
        EXPECT_EQ(Hex(ds), c.hex) << c.value;
        EXPECT_EQ(GetSizeOfVarInt(c.value), ds.size());
        EXPECT_EQ((ReadVarInt<CDataStream, uint64_t>(ds)), c.value);

        // A value that fits a narrower type must have the same bytes there, so a field can be
        // widened without changing the format.
        if (c.value <= std::numeric_limits<uint32_t>::max()) {
            uint32_t v32 = static_cast<uint32_t>(c.value);
            EXPECT_EQ(HexOf(VARINT(v32)), c.hex);
            CDataStream in = StreamOf(c.hex);
            uint32_t back = 0;
            in >> VARINT(back);
            EXPECT_EQ(back, v32);
        }
        if (c.value <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            int32_t s32 = static_cast<int32_t>(c.value);
            EXPECT_EQ(HexOf(VARINT(s32)), c.hex);
            CDataStream in = StreamOf(c.hex);
            int32_t back = -1;
            in >> VARINT(back);
            EXPECT_EQ(back, s32);
        }
    }
}

TEST(VarIntTest, OverlongEncodingWrapsInTheTargetType)
{
    // 2^40 + 5 needs six digits; a 32-bit target keeps reading and returns the value modulo 2^32.
    CDataStream ds(SER_DISK, CLIENT_VERSION);
    WriteVarInt<CDataStream, uint64_t>(ds, (uint64_t{1} << 40) + 5);
    EXPECT_GT(ds.size(), 5u);
    EXPECT_EQ((ReadVarInt<CDataStream, uint32_t>(ds)), 5u);
    EXPECT_TRUE(ds.empty());

    // A run of continuation bytes ends only at the end of data.
    CDataStream endless = StreamOf("ffffffffffffffffffffffffffff");
    EXPECT_EQ(FailureOf([&] { ReadVarInt<CDataStream, uint32_t>(endless); }),
              IoError("CDataStream::read(): end of data"));
}

TEST(VarIntTest, NegativeValuesRoundTripThroughTheirBitPattern)
{
    for (int32_t v : {-1, -128, std::numeric_limits<int32_t>::min()}) {
        CDataStream ds(SER_DISK, CLIENT_VERSION);
        ds << VARINT(v);
        // -1 has the bit pattern of 4294967295, which takes five bytes. Sign extension to 64 bits
        // would need ten.
        EXPECT_LE(ds.size(), 5u);
        int32_t back = 0;
        ds >> VARINT(back);
        EXPECT_EQ(back, v);
    }
}

TEST(SerializeTest, FixedWidthLayouts)
{
    EXPECT_EQ(HexOf(uint8_t{0xab}), "ab");
    EXPECT_EQ(HexOf(int16_t{-2}), "feff");
    EXPECT_EQ(HexOf(uint16_t{0x0102}), "0201");
    EXPECT_EQ(HexOf(uint32_t{0x01020304}), "04030201");
    EXPECT_EQ(HexOf(int32_t{-1}), "ffffffff");
    EXPECT_EQ(HexOf(int64_t{-2}), "feffffffffffffff");
    EXPECT_EQ(HexOf(uint64_t{0x0102030405060708}), "0807060504030201");
    EXPECT_EQ(HexOf(true), "01");
    EXPECT_EQ(HexOf(false), "00");
    EXPECT_EQ(HexOf(1.0), "000000000000f03f");
    EXPECT_EQ(HexOf('a'), "61");

    EXPECT_EQ(ReadBack<int16_t>("feff"), -2);
    EXPECT_EQ(ReadBack<uint32_t>("04030201"), 0x01020304u);
    EXPECT_EQ(ReadBack<int64_t>("feffffffffffffff"), -2);
    EXPECT_EQ(ReadBack<double>("000000000000f03f"), 1.0);
    EXPECT_TRUE(ReadBack<bool>("02")); // any non-zero byte is true
    EXPECT_FALSE(ReadBack<bool>("00"));

    // The length of an array is part of its type, so reader and writer both know it without a
    // count.
    unsigned char magic[4] = {0xbf, 0x0c, 0x6b, 0xbd};
    EXPECT_EQ(HexOf(magic), "bf0c6bbd"); // raw, no length
    unsigned char back[4] = {};
    CDataStream ds = StreamOf("01020304");
    ds >> back;
    EXPECT_EQ(Hex(back), "01020304");
}

TEST(SerializeTest, ContainerLayoutsRoundTrip)
{
    // Containers are a compact-size count followed by the elements in iteration order. For a map
    // that is key order, so listing 2 before 1 still writes the entry for 1 first.
    EXPECT_EQ(HexOf(std::string()), "00");
    EXPECT_EQ(HexOf(std::string("abc")), "03616263");
    EXPECT_EQ(HexOf(std::vector<unsigned char>{}), "00");
    EXPECT_EQ(HexOf(std::vector<unsigned char>{1, 2, 3}), "03010203");
    EXPECT_EQ(HexOf(std::vector<uint16_t>{1, 0x0203}), "0201000302");
    EXPECT_EQ(HexOf(std::make_pair(uint8_t{7}, std::string("x"))), "070178");
    EXPECT_EQ(HexOf(std::map<int32_t, std::string>{}), "00");
    EXPECT_EQ(HexOf(std::map<uint8_t, std::string>{{2, "b"}, {1, "a"}}), "02" "01" "0161" "02" "0162");
    EXPECT_EQ(HexOf(std::set<uint16_t>{5, 1}), "02" "0100" "0500");
    EXPECT_EQ(HexOf(InlineVector<28, unsigned char>{0xaa, 0xbb}), "02aabb");

    // A 300-byte string takes the three-byte count.
    EXPECT_EQ(HexOf(std::string(300, 'z')).substr(0, 6), "fd2c01");

    using Nested = std::map<std::string, std::vector<std::vector<uint32_t>>>;
    const Nested nested{{"k", {{1, 2}, {}, {0xffffffff}}}, {"", {}}};
    CDataStream ds(SER_DISK, CLIENT_VERSION);
    ds << nested;
    Nested back;
    ds >> back;
    EXPECT_EQ(back, nested);
    EXPECT_TRUE(ds.empty());

    // 5,600,000 bytes of payload, against a step of 5,000,000 bytes or 625,000 elements, so the
    // read has to join two steps.
    std::vector<int64_t> big(700000); // more than one reading step of 8-byte numbers
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int64_t>(i * 7919) - 3;
    ds << big;
    std::vector<int64_t> big_back{42};
    ds >> big_back;
    EXPECT_EQ(big_back, big);
}

TEST(SerializeTest, MapAndSetKeepTheFirstOfRepeatedKeys)
{
    // Three entries, the key 1 twice: the first value stays, and no error is reported.
    CDataStream ds = StreamOf("03" "01" "0161" "02" "0162" "01" "017a");
    // The old entry must vanish, since reading replaces the map. The third record is still read in
    // full although its value is dropped, so the stream ends empty.
    std::map<uint8_t, std::string> m{{9, "old"}};
    ds >> m;
    EXPECT_EQ(m, (std::map<uint8_t, std::string>{{1, "a"}, {2, "b"}}));
    EXPECT_TRUE(ds.empty());

    CDataStream ds2 = StreamOf("03" "05" "05" "01");
    std::set<uint8_t> s;
    ds2 >> s;
    EXPECT_EQ(s, (std::set<uint8_t>{1, 5}));
}

TEST(SerializeTest, LimitedStringChecksTheCountBeforeTheText)
{
    std::string text(256, 'q');
    CDataStream ds(SER_NETWORK, PROTOCOL_VERSION);
    ds << LIMITED_STRING(text, 256);
    EXPECT_EQ(Hex(ds).substr(0, 6), "fd0001");
    std::string back;
    ds >> LIMITED_STRING(back, 256);
    EXPECT_EQ(back, text);

    // 257 is refused from the count alone: the stream holds none of the text.
    CDataStream over = StreamOf("fd0101");
    EXPECT_EQ(FailureOf([&] { over >> LIMITED_STRING(back, 256); }), IoError("String length limit exceeded"));

    // Writing is unchecked.
    std::string longer(300, 'w');
    CDataStream out(SER_NETWORK, PROTOCOL_VERSION);
    out << LIMITED_STRING(longer, 12);
    EXPECT_EQ(out.size(), 303u);
}

// A forged count never buys an allocation of the claimed length: the target grows in steps of
// 5,000,000 bytes' worth of elements and the read fails at the end of the data.
TEST(SerializeTest, ForgedCountsFailAfterAtMostOneStep)
{
    const std::string ten_bytes = "00112233445566778899";
    const std::string end_of_data = IoError("CDataStream::read(): end of data");
    {
        // The count is below MAX_SIZE, so it is accepted and the vector grows by one full step.
        // The ten bytes present cannot fill it, and the read throws with the vector left at that
        // size.
        CDataStream ds = StreamOf("fe808d5b00" + ten_bytes); // 6,000,000
        std::vector<unsigned char> v;
        EXPECT_EQ(FailureOf([&] { ds >> v; }), end_of_data);
        EXPECT_EQ(v.size(), 5000000u);
    }
    {
        // The largest count that reading accepts, so the failure comes from the missing data and
        // not from the size limit.
        CDataStream ds = StreamOf("fe00000002" + ten_bytes); // MAX_SIZE
        std::string s;
        EXPECT_EQ(FailureOf([&] { ds >> s; }), end_of_data);
        EXPECT_LE(s.capacity(), 5000000u);
    }
    {
        CDataStream ds = StreamOf("fe00000002" + ten_bytes);
        std::string s;
        EXPECT_EQ(FailureOf([&] { ds >> LIMITED_STRING(s, MAX_SIZE); }), end_of_data);
        EXPECT_LE(s.capacity(), 5000000u);
    }
    {
        CDataStream ds = StreamOf("fe00000002" + ten_bytes);
        InlineVector<28, unsigned char> iv;
        EXPECT_EQ(FailureOf([&] { ds >> iv; }), end_of_data);
        EXPECT_LE(iv.capacity(), 5000000u);
    }
    {
        CDataStream ds = StreamOf("fe00000002" + ten_bytes);
        // The step is measured in bytes, so elements of 8 bytes get a smaller count per step. The
        // claim itself, 33,554,432 elements, would have been 256 MiB.
        std::vector<uint64_t> v;
        EXPECT_EQ(FailureOf([&] { ds >> v; }), end_of_data);
        EXPECT_EQ(v.size(), 625000u); // 5,000,000 / 8
        EXPECT_LE(v.capacity(), 625000u);
    }
}

// A record that names its fields once and consults the stream type, as locators do.
struct Record {
    int32_t nVersion = 0;
    uint32_t nHeight = 0;
    std::string strName;
    std::vector<unsigned char> vData;
    unsigned char hash[4] = {};
    bool fReadBack = false;

    // Generates the write, read and size methods, which all pass through SerializationOp, so the
    // field order is stated once and cannot differ between them.
    ADD_SERIALIZE_METHODS;

    // The version argument is left unnamed because the name nVersion would hide the member, and
    // READWRITE(nVersion) would then act on the stream's version.
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int /*nVersion*/)
    {
        // Hashing leaves the version out, so records that differ only in it give the same bytes.
        if (!(nType & SER_GETHASH)) READWRITE(nVersion);
        READWRITE(VARINT(nHeight), LIMITED_STRING(strName, 8), vData);
        READWRITE(FLATDATA(hash));
        if (ser_action.ForRead()) fReadBack = true;
    }
};

TEST(SerializationOpTest, RecordWritesReadsAndSizes)
{
    Record r;
    r.nVersion = 3;
    r.nHeight = 300;
    r.strName = "node";
    r.vData = {0xde, 0xad};
    r.hash[0] = 0x11;
    r.hash[3] = 0x44;
    // Version 3 in four bytes, height 300 as a varint, the name and the data each with a count,
    // then four raw bytes: 18 in all. For 300 the last digit is 300 & 0x7f = 0x2c and the rest is
    // 2 - 1 = 1, written as 0x81.
    const std::string expected = "03000000" "812c" "046e6f6465" "02dead" "11000044";

    CDataStream ds(SER_DISK, CLIENT_VERSION);
    ds << r;
    EXPECT_EQ(Hex(ds), expected);
    EXPECT_EQ(r.GetSerializeSize(SER_DISK, CLIENT_VERSION), ds.size());
    EXPECT_EQ(GetSerializeSize(r, SER_DISK, CLIENT_VERSION), ds.size());
    EXPECT_EQ(r.GetSerializeSize(SER_GETHASH, 0), ds.size() - 4);

    Record back;
    ds >> back;
    EXPECT_TRUE(back.fReadBack);
    EXPECT_EQ(back.nVersion, 3);
    EXPECT_EQ(back.nHeight, 300u);
    EXPECT_EQ(back.strName, "node");
    EXPECT_EQ(back.vData, r.vData);
    EXPECT_EQ(Hex(back.hash), "11000044");

    // The name is limited to 8 bytes on reading.
    CDataStream bad = StreamOf("03000000" "00" "09" "414141414141414141");
    EXPECT_EQ(FailureOf([&] { bad >> back; }), IoError("String length limit exceeded"));

    std::vector<Record> records(3, r);
    CDataStream many(SER_DISK, CLIENT_VERSION);
    many << records;
    EXPECT_EQ(GetSerializeSize(records, SER_DISK, CLIENT_VERSION), many.size());
    // One count byte and three records of 18 bytes, 55 in all; expected holds two hex digits per
    // byte.
    EXPECT_EQ(many.size(), 1 + 3 * expected.size() / 2);
}

} // namespace
