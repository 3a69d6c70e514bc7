/*
 * Checks the hash functions and hashing stream wrappers against values from outside the code under
 * test, or against the same digest reached by a second route. The MurmurHash3 and SipHash tests
 * read their cases from a text file through VectorLines and pick the columns by position. The
 * double SHA-256, verifier and BIP32 tests lay out the expected input bytes by hand and hash them
 * directly, so a change in framing or byte order shows up as a different digest. The tests share
 * the helpers but no mutable state.
 */
#include "crypto/hash.h"
#include "crypto/hmac_sha512.h"
#include "primitives/hash_writer.h"
#include "primitives/short_hashes.h"
#include "serialize/streams.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The lines of the short-hash vectors whose first word is `kind`, split into words.
std::vector<std::vector<std::string>> VectorLines(const std::string& kind)
{
    // If the file cannot be opened, the EXPECT records a failure but the function still returns,
    // with no lines. Callers therefore check the line count or the found strings before relying on
    // the vectors.
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/short-hashes.txt");
    EXPECT_TRUE(in.good());
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // A blank line yields no words, so emptiness has to be tested before w[0] is read.
        if (!w.empty() && w[0] == kind) lines.push_back(w);
    }
    return lines;
}

// Columns are split on whitespace, so an empty message cannot be an empty column; the file writes
// it as "-".
Bytes MessageBytes(const std::string& hex) { return hex == "-" ? Bytes() : ParseHex(hex); }

// The two halves of the key 00 01 02 ... 0f, each read as a little-endian 64-bit word: byte 00 is
// the lowest byte of kK0 and byte 08 the lowest of kK1.
constexpr uint64_t kK0 = 0x0706050403020100ULL;
constexpr uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

TEST(MurmurHash3, PublishedVectors)
{
    const auto lines = VectorLines("murmur3_x86_32");
    ASSERT_GE(lines.size(), 60u);
    for (const auto& w : lines) {
        // Columns after the kind: seed in decimal, message in hex, digest in hex. For siphash24
        // the second column is the message length instead.
        const uint32_t seed = static_cast<uint32_t>(std::stoul(w[1]));
        const uint32_t expected = static_cast<uint32_t>(std::stoul(w[3], nullptr, 16));
        EXPECT_EQ(MurmurHash3(seed, MessageBytes(w[2])), expected) << seed << " " << w[2];
    }
}

TEST(SipHash, WholeWordMessagesMatchTheVectors)
{
    const auto lines = VectorLines("siphash24");
    ASSERT_EQ(lines.size(), 64u);
    int checked = 0;
    // Fed one word per checked line and never restarted, so it matches only if the lines come in
    // ascending length, starting from 0.
    CSipHasher running(kK0, kK1);
    for (const auto& w : lines) {
        const size_t len = std::stoul(w[1]);
        // Write is given whole 64-bit words here, so lengths that would leave a partial word are
        // passed over.
        if (len % 8 != 0) continue;
        const Bytes msg = MessageBytes(w[2]);
        CSipHasher hasher(kK0, kK1);
        for (size_t i = 0; i < len; i += 8) hasher.Write(ReadLE64(msg.data() + i));
        const uint64_t expected = std::stoull(w[3], nullptr, 16);
        EXPECT_EQ(hasher.Finalize(), expected) << len;
        // Finalize leaves the state alone: one hasher finalized after every word agrees too.
        EXPECT_EQ(running.Finalize(), expected) << len;
        // The next word of the 00 01 02 ... message.
        unsigned char next[8];
        // With len 8 this builds 08 09 ... 0f, which extends the running message to the 16 bytes
        // that the next checked line expects.
        for (size_t i = 0; i < 8; ++i) next[i] = static_cast<unsigned char>(len + i);
        running.Write(ReadLE64(next));
        ++checked;
    }
    // Lengths 0, 8, ... 56 make eight; the count catches a file whose lengths would make the loop
    // skip more than intended.
    EXPECT_EQ(checked, 8);
}

TEST(SipHash, Uint256FormsMatchThe32And36ByteVectors)
{
    std::string hex32, hex36;
    for (const auto& w : VectorLines("siphash24")) {
        if (w[1] == "32") hex32 = w[3];
        if (w[1] == "36") hex36 = w[3];
    }
    ASSERT_FALSE(hex32.empty());
    ASSERT_FALSE(hex36.empty());
    Bytes bytes(32);
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<unsigned char>(i);
    const uint256 value(bytes);
    EXPECT_EQ(SipHashUint256(kK0, kK1, value), std::stoull(hex32, nullptr, 16));
    // 0x23222120 is 20 21 22 23 in little-endian order, so it continues the bytes 00 to 1f of the
    // value into the 36-byte message.
    EXPECT_EQ(SipHashUint256Extra(kK0, kK1, value, 0x23222120), std::stoull(hex36, nullptr, 16));
    // The length byte differs, so extra 0 is not the plain form.
    EXPECT_NE(SipHashUint256Extra(kK0, kK1, value, 0), SipHashUint256(kK0, kK1, value));
}

TEST(HashWriter, IsTheDoubleSha256OfTheBytes)
{
    // Nothing was written, so this pins the double SHA-256 of empty input.
    EXPECT_EQ(CHashWriter(SER_GETHASH, 0).GetHash().GetHex(),
              "56944c5d3f98413ef45cf54545538103cc9f298e0575820ad3591376e2e0f65d");

    const Bytes data = ParseHex("000102030405060708090a0b0c0d0e0f1011121314151617");
    CHashWriter whole(SER_GETHASH, PROTOCOL_VERSION);
    whole.write(reinterpret_cast<const char*>(data.data()), data.size());
    CHashWriter pieces(SER_GETHASH, PROTOCOL_VERSION);
    // The 24 bytes go in as 5, 5, 5, 5 and 4; min keeps the last piece from running past the end.
    for (size_t i = 0; i < data.size(); i += 5) {
        pieces.write(reinterpret_cast<const char*>(data.data() + i), std::min<size_t>(5, data.size() - i));
    }
    const uint256 h = whole.GetHash();
    EXPECT_EQ(h, pieces.GetHash());
    EXPECT_EQ(h, Hash(data.begin(), data.end()));

    // Values go in serialized: a byte vector with its compact-size length.
    CHashWriter ser(SER_GETHASH, PROTOCOL_VERSION);
    ser << data;
    // One byte is enough for the compact-size length because 24 is below 253.
    Bytes prefixed{static_cast<unsigned char>(data.size())};
    prefixed.insert(prefixed.end(), data.begin(), data.end());
    EXPECT_EQ(ser.GetHash(), Hash(prefixed.begin(), prefixed.end()));
    EXPECT_EQ(SerializeHash(data), Hash(prefixed.begin(), prefixed.end()));
    EXPECT_EQ(ser.GetType(), SER_GETHASH);
    EXPECT_EQ(ser.GetVersion(), PROTOCOL_VERSION);
}

TEST(HashVerifier, HashesWhatPassesThroughAndPassesFailuresOn)
{
    const Bytes payload = ParseHex("fd0001");
    CDataStream source(SER_DISK, 1234);
    source << uint64_t{7} << payload;
    // Copied before the verifier reads, since reading through it uses up the source: 8 bytes of
    // integer, 1 of length and 3 of payload.
    const Bytes stored(source.begin(), source.end());

    CHashVerifier<CDataStream> verifier(&source);
    EXPECT_EQ(verifier.GetType(), SER_DISK);
    EXPECT_EQ(verifier.GetVersion(), 1234);
    uint64_t n = 0;
    Bytes back;
    verifier >> n >> back;
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(back, payload);
    EXPECT_EQ(verifier.GetHash(), Hash(stored.begin(), stored.end()));

    // The first verifier has drained the source, so the next read must fail, and the stream's own
    // exception must come through the wrapper.
    CHashVerifier<CDataStream> empty(&source);
    EXPECT_THROW(empty >> n, std::ios_base::failure);
}

TEST(Bip32Hash, FeedsHeaderDataAndBigEndianChild)
{
    unsigned char chain[32], data[32];
    for (int i = 0; i < 32; ++i) {
        chain[i] = static_cast<unsigned char>(i);
        data[i] = static_cast<unsigned char>(0xa0 + i);
    }
    unsigned char out[64], expected[64];
    BIP32Hash(chain, 0x80000000, 0x02, data, out);
    // The expected HMAC message is 37 bytes: the header byte, 32 bytes of data and the child
    // number with its highest byte first. The chain code is the HMAC key and not part of the
    // message.
    Bytes msg{0x02};
    msg.insert(msg.end(), data, data + 32);
    for (unsigned char b : {0x80, 0x00, 0x00, 0x00}) msg.push_back(b);
    CHMAC_SHA512(chain, 32).Write(msg.data(), msg.size()).Finalize(expected);
    EXPECT_EQ(HexEncode(out, out + 64), HexEncode(expected, expected + 64));
}

} // namespace
