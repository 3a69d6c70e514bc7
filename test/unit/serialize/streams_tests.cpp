/*
 * Exercises the three stream classes of the serializer: CDataStream over memory, CAutoFile over a
 * C file handle, and CBufferedFile, which keeps a window of recent bytes so that a reader can step
 * back. Expected errors go through FailureOf, which turns a thrown ios_base::failure into text,
 * and IoError, which builds the text to compare with. File tests get their input from TempFileWith
 * or TempPath, and Counting supplies contents whose offsets can be told apart. The last test
 * drives CBufferedFile with random operations next to a simple model of its position.
 */
#include "serialize/streams.h"
#include "serialize/test_hex.h"
#include "serialize/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using testhex::Bytes;
using testhex::Hex;

namespace {

// Runs f and returns the text of the failure it threw. An empty result means that nothing was
// thrown; exceptions of other types pass through and fail the test.
template <typename F>
std::string FailureOf(F f)
{
    try {
        f();
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "";
}

// The standard library appends the text of the error code to the message, so comparisons with
// FailureOf need the suffix too.
std::string IoError(const std::string& message)
{
    return message + ": iostream error";
}

TEST(StreamErrorTest, WhatIsTheMessageThenIostreamError)
{
    // Callers and logs rely on this shape; pin what the standard library makes of the message.
    const std::ios_base::failure failure("CDataStream::read(): end of data");
    EXPECT_STREQ(failure.what(), "CDataStream::read(): end of data: iostream error");
    EXPECT_EQ(failure.code(), std::io_errc::stream);
}

TEST(DataStreamTest, ReadingToTheEndEmptiesTheStream)
{
    CDataStream ds(Bytes("0102030405"), SER_NETWORK, PROTOCOL_VERSION);
    char buf[5];
    ds.read(buf, 2);
    EXPECT_EQ(ds.size(), 3u);
    EXPECT_EQ(Hex(ds), "030405");

    // One byte more than remains: refused, nothing consumed.
    EXPECT_EQ(FailureOf([&] { ds.read(buf, 4); }), IoError("CDataStream::read(): end of data"));
    EXPECT_EQ(Hex(ds), "030405");
    // A refused rewind must leave the position alone: the Rewind(2) that follows still finds its
    // two bytes, and the stream is back to five.
    EXPECT_FALSE(ds.Rewind(3)); // only two bytes lie before the read position
    EXPECT_TRUE(ds.Rewind(2));
    ds.read(buf, 2);

    // Exactly the rest: empty, and the read position is back at the buffer's start.
    ds.read(buf, 3);
    EXPECT_EQ(Hex(std::string(buf, 3)), "030405");
    EXPECT_TRUE(ds.empty());
    EXPECT_FALSE(ds.Rewind(1));
    ds.read(nullptr, 0); // a read of nothing never throws, even when empty
    // The emptied stream takes new data at its front, so the written byte is the only content and
    // there is nothing before it to rewind to.
    ds << uint8_t{0xaa};
    EXPECT_EQ(Hex(ds), "aa");
    EXPECT_FALSE(ds.Rewind(1));
}

TEST(DataStreamTest, Ignore)
{
    CDataStream ds(Bytes("010203"), SER_NETWORK, PROTOCOL_VERSION);
    // A negative size has its own message, distinct from running past the end. Neither refusal
    // consumes anything, as the size of 3 afterwards shows.
    EXPECT_EQ(FailureOf([&] { ds.ignore(-1); }), IoError("CDataStream::ignore(): nSize negative"));
    EXPECT_EQ(FailureOf([&] { ds.ignore(4); }), IoError("CDataStream::ignore(): end of data"));
    EXPECT_EQ(ds.size(), 3u);
    ds.ignore(0);
    ds.ignore(1);
    EXPECT_EQ(Hex(ds), "0203");
    // Skipping the last bytes resets the stream just as reading them does, so the skipped bytes
    // can't be brought back.
    ds.ignore(2);
    EXPECT_TRUE(ds.empty());
    EXPECT_FALSE(ds.Rewind(1));
}

TEST(DataStreamTest, InsertAtTheReadPositionReusesTheReadArea)
{
    // These letters differ from the filler 0x30, the character '0', so "wxyz0" below shows the
    // inserted text followed directly by unread filler.
    const std::vector<char> four{'w', 'x', 'y', 'z'};
    std::vector<char> buf(10);

    CDataStream ds(std::vector<unsigned char>(20, 0x30), SER_NETWORK, PROTOCOL_VERSION);
    ds.read(buf.data(), 10);
    // Ten bytes have been read, so the four fit into the space before the read position, at
    // offsets 6 to 9. The size becomes 10 + 4 = 14.
    ds.insert(ds.begin(), four.begin(), four.end());
    EXPECT_EQ(ds.size(), 14u);
    EXPECT_EQ(ds.str().substr(0, 5), "wxyz0");
    EXPECT_TRUE(ds.Rewind(6)); // the read position moved back to 6 within the same buffer
    EXPECT_FALSE(ds.Rewind(1));

    CDataStream ds2(std::vector<unsigned char>(20, 0x30), SER_NETWORK, PROTOCOL_VERSION);
    ds2.read(buf.data(), 2);
    // Only two read bytes lie in front, too few for four, so the buffer itself has to grow: 18
    // unread bytes plus 4 make 22.
    ds2.insert(ds2.begin(), four.begin(), four.end());
    EXPECT_EQ(ds2.size(), 22u);
    EXPECT_EQ(ds2.str().substr(0, 5), "wxyz0");
    EXPECT_TRUE(ds2.Rewind(2)); // inserted into the buffer: the read position stays at 2
    EXPECT_FALSE(ds2.Rewind(1));

    ds2.insert(ds2.end(), four.begin(), four.begin()); // an empty range inserts nothing
    // Still 24, which is the 22 from before plus the two bytes regained by Rewind(2).
    EXPECT_EQ(ds2.size(), 24u);
}

TEST(DataStreamTest, XorRepeatsTheKey)
{
    CDataStream ds(Bytes("00ff00ff00"), SER_DISK, CLIENT_VERSION);
    ds.Xor({});
    EXPECT_EQ(Hex(ds), "00ff00ff00");
    // The two-byte key runs over five bytes as 01 02 01 02 01, so 00 becomes 01 and ff becomes fd.
    // Applying the same key again restores the data.
    ds.Xor({0x01, 0x02});
    EXPECT_EQ(Hex(ds), "01fd01fd01");
    ds.Xor({0x01, 0x02});
    EXPECT_EQ(Hex(ds), "00ff00ff00");
}

TEST(DataStreamTest, BufferIsWipedWhenFreed)
{
    // The allocator type is checked at compile time, because swapping it for the default one would
    // change no visible stream behaviour. The run-time part checks that a copy carries the bytes,
    // the type and the version.
    static_assert(std::is_same<CDataStream::vector_type::allocator_type, ZeroAfterFreeAllocator<char>>::value,
                  "serialization buffers must be wiped when freed");
    CDataStream a(SER_NETWORK, PROTOCOL_VERSION);
    a << std::string("payload") << uint32_t{7};
    CDataStream b = a; // copied whole
    EXPECT_EQ(b.str(), a.str());
    EXPECT_EQ(b.GetType(), SER_NETWORK);
    EXPECT_EQ(b.GetVersion(), PROTOCOL_VERSION);
}

// A temporary file holding the given bytes, positioned at its start.
FILE* TempFileWith(const std::vector<unsigned char>& bytes)
{
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    // data() of an empty vector may be null, which must not be handed to fwrite.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    // Besides moving to the start, this is the positioning call that C requires between writing to
    // a stream and reading from it.
    std::rewind(f);
    return f;
}

// Creates an empty file and returns its name, for tests that must choose the open mode themselves;
// tmpfile always opens for both reading and writing. mkstemp fills in the X characters in place,
// hence the writable array. The caller removes the file.
std::string TempPath()
{
    char path[] = "/tmp/zorvane-streams-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    return path;
}

TEST(AutoFileTest, NullFileErrors)
{
    CAutoFile file(nullptr, SER_DISK, CLIENT_VERSION);
    EXPECT_TRUE(file.IsNull());
    char buf[1];
    // The operators report under their own names, not those of read or write, so the handle has to
    // be checked before serialization begins.
    EXPECT_EQ(FailureOf([&] { file << uint8_t{1}; }), IoError("CAutoFile::operator<<: file handle is NULL"));
    CDataStream ds(Bytes("01"), SER_DISK, CLIENT_VERSION);
    EXPECT_EQ(FailureOf([&] { file << ds; }), IoError("CAutoFile::operator<<: file handle is NULL"));
    uint8_t v;
    EXPECT_EQ(FailureOf([&] { file >> v; }), IoError("CAutoFile::operator>>: file handle is NULL"));
    EXPECT_EQ(FailureOf([&] { file.read(buf, 1); }), IoError("CAutoFile::read: file handle is NULL"));
    EXPECT_EQ(FailureOf([&] { file.write(buf, 1); }), IoError("CAutoFile::write: file handle is NULL"));
}

TEST(AutoFileTest, WritesReadsAndReportsShortReads)
{
    CAutoFile file(std::tmpfile(), SER_DISK, CLIENT_VERSION);
    ASSERT_FALSE(file.IsNull());
    CDataStream ds(SER_DISK, CLIENT_VERSION);
    ds << std::string("abc");
    unsigned char magic[4] = {0xbf, 0x0c, 0x6b, 0xbd};
    file << magic << ds << uint32_t{5};
    // Four raw bytes of the array, four from ds (a length byte and "abc") and four for the integer
    // make 12. The stream's contents go out without a length of their own, which is why the string
    // can be read back directly below.
    EXPECT_EQ(std::ftell(file.Get()), 12);
    std::rewind(file.Get());

    unsigned char magic_back[4];
    std::string s;
    uint32_t n;
    file >> magic_back >> s >> n;
    EXPECT_EQ(Hex(magic_back), "bf0c6bbd");
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(n, 5u);

    std::rewind(file.Get());
    char buf[32];
    file.read(buf, 2);
    // Ten of the 12 bytes remain, so asking for 32 comes up short at the end of the file. That is
    // reported differently from a read error, which the next test provokes.
    EXPECT_EQ(FailureOf([&] { file.read(buf, 32); }), IoError("CAutoFile::read: end of file"));
    file.fclose();
    EXPECT_TRUE(file.IsNull());
}

TEST(AutoFileTest, FailedReadAndWriteOfTheSystem)
{
    const std::string path = TempPath();
    char buf[4] = {};
    {
        CAutoFile write_only(std::fopen(path.c_str(), "w"), SER_DISK, CLIENT_VERSION);
        ASSERT_FALSE(write_only.IsNull());
        // Reading a handle opened only for writing sets the error state and not the end-of-file
        // state, so the message must be the one for a failed fread.
        EXPECT_EQ(FailureOf([&] { write_only.read(buf, 4); }), IoError("CAutoFile::read: fread failed"));
    }
    {
        CAutoFile read_only(std::fopen(path.c_str(), "r"), SER_DISK, CLIENT_VERSION);
        ASSERT_FALSE(read_only.IsNull());
        EXPECT_EQ(FailureOf([&] { read_only.write(buf, 4); }), IoError("CAutoFile::write: write failed"));
    }
    std::remove(path.c_str());
}

// Test contents that depend on the offset. With i * 31 alone the bytes would repeat after 256; the
// i / 251 term shifts the pattern, so byte 256 is 1 where byte 0 is 0, and data taken from the
// wrong lap shows up.
std::vector<unsigned char> Counting(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + i / 251);
    return bytes;
}

TEST(BufferedFileTest, ReadSizeIsBoundedByBufferMinusRewind)
{
    const std::vector<unsigned char> data = Counting(2100000);
    CBufferedFile bf(TempFileWith(data), 4000000, 2000008, SER_DISK, CLIENT_VERSION);
    std::vector<char> buf(2000000);
    // The largest single read is 4000000 - 2000008 = 1999992 bytes, so one more is refused. The
    // refusal must not move the position, since the next read is expected to start at byte 0.
    EXPECT_EQ(FailureOf([&] { bf.read(buf.data(), 1999993); }), IoError("Read larger than buffer size"));
    bf.read(buf.data(), 1999992);
    EXPECT_EQ(bf.GetPos(), 1999992u);
    EXPECT_EQ(std::memcmp(buf.data(), data.data(), 1999992), 0);
}

TEST(BufferedFileTest, LimitRewindAndSearch)
{
    const std::vector<unsigned char> data = Counting(1000);
    CBufferedFile bf(TempFileWith(data), 64, 20, SER_DISK, CLIENT_VERSION);
    char buf[40];

    bf.SetLimit(30);
    bf.read(buf, 30);
    EXPECT_EQ(FailureOf([&] { bf.read(buf, 1); }), IoError("Read attempted past buffer limit"));
    // Called without an argument, this lifts the limit, so the later reads can go past 30.
    bf.SetLimit();

    // The first fill took 44 bytes (buffer minus rewind), so the window reaches back to 24.
    EXPECT_FALSE(bf.SetPos(23));
    // A move that can't be made exactly still moves, to the nearest position available, and
    // returns false.
    EXPECT_EQ(bf.GetPos(), 24u);
    EXPECT_TRUE(bf.SetPos(25));
    bf.read(buf, 5);
    EXPECT_EQ(std::memcmp(buf, &data[25], 5), 0);

    bf.read(buf, 40); // position 70; the file has been read beyond it
    EXPECT_FALSE(bf.SetPos(5)); // older than the window: the oldest kept byte
    EXPECT_GE(bf.GetPos(), 37u);
    // The exact window after several fills is left open here. Instead the byte read at the
    // reported position must equal the file's byte at that offset, which ties position and
    // contents together; the move past the end is checked in the same way.
    const uint64_t oldest = bf.GetPos();
    bf.read(buf, 1);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), data[oldest]);
    EXPECT_FALSE(bf.SetPos(100000)); // beyond what was taken from the file
    const uint64_t taken = bf.GetPos();
    EXPECT_GE(taken, 70u);
    bf.read(buf, 1);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), data[taken]);

    // The search stops on the byte, not after it. The same value may occur before offset 500, so
    // an earlier match is accepted too.
    bf.FindByte(static_cast<char>(data[500]));
    EXPECT_EQ(data[bf.GetPos()], data[500]);
    EXPECT_LE(bf.GetPos(), 500u);
}

TEST(BufferedFileTest, EndOfFileAndEof)
{
    CBufferedFile bf(TempFileWith(Bytes("0102030405")), 16, 4, SER_DISK, CLIENT_VERSION);
    char buf[5];
    bf.read(buf, 2);
    EXPECT_FALSE(bf.eof()); // buffered bytes remain even though the file may be at its end
    // The match is the last byte, at offset 4, and it stays unread, so eof() must still be false
    // until the next read takes it.
    bf.FindByte(0x05);
    EXPECT_EQ(bf.GetPos(), 4u);
    EXPECT_FALSE(bf.eof());
    bf.read(buf, 1);
    EXPECT_EQ(FailureOf([&] { bf.read(buf, 1); }), IoError("CBufferedFile::Fill: end of file"));
    EXPECT_TRUE(bf.eof());
    EXPECT_EQ(FailureOf([&] { bf.FindByte(0x07); }), IoError("CBufferedFile::Fill: end of file"));

    CBufferedFile missing(TempFileWith(Bytes("0102")), 16, 4, SER_DISK, CLIENT_VERSION);
    // A search for an absent byte ends with the end-of-file exception; there is no "not found"
    // result to test for.
    EXPECT_EQ(FailureOf([&] { missing.FindByte(0x09); }), IoError("CBufferedFile::Fill: end of file"));

    const std::string path = TempPath();
    CBufferedFile write_only(std::fopen(path.c_str(), "w"), 16, 4, SER_DISK, CLIENT_VERSION);
    EXPECT_EQ(FailureOf([&] { write_only.read(buf, 1); }), IoError("CBufferedFile::Fill: fread failed"));
    std::remove(path.c_str());

    // A rewind area as large as the buffer would leave 16 - 16 = 0 bytes for reading, so the
    // constructor refuses equality as well.
    EXPECT_EQ(FailureOf([&] { CBufferedFile bad(std::tmpfile(), 16, 16, SER_DISK, CLIENT_VERSION); }),
              IoError("Rewind limit must be less than buffer size"));
}

// Random reads, position moves and searches, checked against the plain bytes of the file.
TEST(BufferedFileTest, MatchesTheFileOnRandomOperations)
{
    // The fixed seed makes each run repeat the same operations, so a failure can be reproduced.
    std::mt19937 rng(20240517);
    for (int round = 0; round < 20; ++round) {
        const std::vector<unsigned char> data = Counting(500 + rng() % 3000);
        const uint64_t buf_size = 8 + rng() % 200;
        // The remainder keeps the rewind below the buffer size, as the constructor demands.
        // Buffers have at most 207 bytes, so the reads below fit into their 256-byte array.
        const uint64_t rewind = rng() % buf_size;
        CBufferedFile bf(TempFileWith(data), buf_size, rewind, SER_DISK, CLIENT_VERSION);
        uint64_t pos = 0;     // the model's read position
        uint64_t taken = 0;   // the model's bytes taken from the file (at least what was read)
        for (int op = 0; op < 300; ++op) {
            const int kind = rng() % 3;
            if (kind == 0) {
                const size_t n = rng() % (buf_size - rewind + 1);
                char buf[256];
                // Such a read would throw at the end of the file, so the round ends here.
                if (pos + n > data.size()) break;
                bf.read(buf, n);
                ASSERT_EQ(std::memcmp(buf, &data[pos], n), 0);
                pos += n;
                taken = std::max(taken, bf.GetPos());
            } else if (kind == 1) {
                // Mostly near the read position, where the window decides.
                const uint64_t target = rng() % 4 == 0 ? rng() % (data.size() + 1)
                                                        : std::max<int64_t>(0, int64_t(pos) - int64_t(rng() % (rewind + 8)));
                // The target may lie outside the window. The return value must then agree with
                // where the file really stopped, and the model takes over that position.
                const bool exact = bf.SetPos(target);
                EXPECT_EQ(exact, bf.GetPos() == target);
                pos = bf.GetPos();
                EXPECT_LE(pos, std::max<uint64_t>(taken, data.size()));
            } else {
                // Nothing is left to search for, and the remainder below would divide by zero.
                if (pos >= data.size()) continue;
                const unsigned char c = data[pos + rng() % std::min<size_t>(50, data.size() - pos)];
                // The byte was picked from those ahead, so the search must succeed, but an earlier
                // equal byte, even the one at pos, is the right answer.
                const size_t expected = std::find(data.begin() + pos, data.end(), c) - data.begin();
                bf.FindByte(static_cast<char>(c));
                ASSERT_EQ(bf.GetPos(), expected);
                pos = expected;
            }
            ASSERT_EQ(bf.GetPos(), pos);
        }
    }
}

} // namespace
