#include "crypto/scrypt.h"

// The hex helpers of the hash tests.
#include "crypto/x11/x11_vectors.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct HeaderCase {
    std::vector<unsigned char> header;
    std::string digest;
};

// test/data/scrypt-headers.txt: 80-byte headers and their scrypt digests, computed once with
// an independent scrypt (password = salt = header, N 1024, r 1, p 1, 32 bytes).
std::vector<HeaderCase> LoadHeaders()
{
    std::vector<HeaderCase> out;
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/scrypt-headers.txt");
    EXPECT_TRUE(in.good()) << "missing test/data/scrypt-headers.txt";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string header, digest;
        fields >> header >> digest;
        HeaderCase c{x11test::DecodeHex(header), digest};
        EXPECT_EQ(c.header.size(), 80u) << line;
        EXPECT_EQ(digest.size(), 64u) << line;
        out.push_back(std::move(c));
    }
    return out;
}

const ScryptCore kCores[] = {ScryptCore::Portable, ScryptCore::Sse2, ScryptCore::Avx2, ScryptCore::Avx512,
                             ScryptCore::Auto};

const char* CoreName(ScryptCore core)
{
    switch (core) {
    case ScryptCore::Portable: return "portable";
    case ScryptCore::Sse2: return "sse2";
    case ScryptCore::Avx2: return "avx2";
    case ScryptCore::Avx512: return "avx512";
    default: return "auto";
    }
}

TEST(Scrypt, HeadersMatchReferenceScryptOnEveryCore)
{
    const std::vector<HeaderCase> cases = LoadHeaders();
    ASSERT_GE(cases.size(), 32u);
    std::vector<unsigned char> scratchpad(SCRYPT_SCRATCHPAD_SIZE);
    for (ScryptCore core : kCores) {
        if (!ScryptCoreSupported(core)) continue;
        for (const HeaderCase& c : cases) {
            unsigned char out[32];
            ScryptHashWithScratchpad(c.header.data(), out, scratchpad.data(), core);
            EXPECT_EQ(x11test::EncodeHex(out, 32), c.digest) << CoreName(core);
        }
    }
    for (const HeaderCase& c : cases) {
        const uint256 h = ScryptPowHash(c.header.data());
        EXPECT_EQ(x11test::EncodeHex(h.begin(), 32), c.digest);
    }
}

// The vector cores against the portable reference on random headers, and against OpenSSL's
// own scrypt for good measure.
TEST(Scrypt, VectorCoresMatchThePortableCoreOnRandomHeaders)
{
    std::mt19937 rng(4242);
    std::vector<unsigned char> scratchpad(SCRYPT_SCRATCHPAD_SIZE);
    for (int round = 0; round < 24; ++round) {
        unsigned char header[80];
        for (unsigned char& b : header) b = static_cast<unsigned char>(rng());
        unsigned char expected[32];
        ScryptHashWithScratchpad(header, expected, scratchpad.data(), ScryptCore::Portable);

        unsigned char openssl[32];
        ASSERT_EQ(1, EVP_PBE_scrypt(reinterpret_cast<const char*>(header), 80, header, 80, 1024, 1, 1, 0,
                                    openssl, 32));
        EXPECT_EQ(x11test::EncodeHex(openssl, 32), x11test::EncodeHex(expected, 32));

        for (ScryptCore core : {ScryptCore::Sse2, ScryptCore::Avx2, ScryptCore::Avx512}) {
            if (!ScryptCoreSupported(core)) continue;
            unsigned char out[32];
            ScryptHashWithScratchpad(header, out, scratchpad.data(), core);
            EXPECT_EQ(x11test::EncodeHex(out, 32), x11test::EncodeHex(expected, 32)) << CoreName(core);
        }
    }
}

// Auto stands for a core this processor runs, the same one on every call, until a test sets
// another; the proof-of-work hash follows it and stays the reference's.
TEST(Scrypt, AutoCoreIsMeasuredOnceAndCanBeSet)
{
    const ScryptCore measured = ScryptAutoCore();
    EXPECT_NE(measured, ScryptCore::Auto);
    EXPECT_TRUE(ScryptCoreSupported(measured));
    EXPECT_EQ(ScryptAutoCore(), measured);

    const std::vector<HeaderCase> cases = LoadHeaders();
    ASSERT_FALSE(cases.empty());
    // A refused set leaves the choice in force as it was: the measured core, or the last set.
    ScryptCore inForce = measured;
    for (ScryptCore core : {ScryptCore::Portable, ScryptCore::Sse2, ScryptCore::Avx2, ScryptCore::Avx512}) {
        if (!ScryptCoreSupported(core)) {
            EXPECT_FALSE(ScryptSetAutoCore(core)) << CoreName(core);
            EXPECT_EQ(ScryptAutoCore(), inForce) << CoreName(core);
            continue;
        }
        ASSERT_TRUE(ScryptSetAutoCore(core)) << CoreName(core);
        inForce = core;
        EXPECT_EQ(ScryptAutoCore(), core);
        const uint256 h = ScryptPowHash(cases[2].header.data());
        EXPECT_EQ(x11test::EncodeHex(h.begin(), 32), cases[2].digest) << CoreName(core);
    }
    ASSERT_TRUE(ScryptSetAutoCore(ScryptCore::Auto));
    EXPECT_EQ(ScryptAutoCore(), measured);
}

// The result is stored in output order: the first output byte is the uint256's lowest
// byte, so it is the last pair of digits of the hex text.
TEST(Scrypt, ResultLandsInTheUint256InOutputOrder)
{
    const std::vector<HeaderCase> cases = LoadHeaders();
    ASSERT_FALSE(cases.empty());
    const uint256 h = ScryptPowHash(cases[0].header.data());
    std::string reversed;
    for (size_t i = 64; i >= 2; i -= 2) reversed += cases[0].digest.substr(i - 2, 2);
    EXPECT_EQ(h.GetHex(), reversed);
}

// The core uses the 131072 bytes from the first 64-byte boundary of the scratchpad, which
// lies within its 63 spare bytes, and nothing else.
TEST(Scrypt, ScratchpadIsUsedFromTheFirst64ByteBoundaryOnly)
{
    const std::vector<HeaderCase> cases = LoadHeaders();
    ASSERT_FALSE(cases.empty());
    const size_t guard = 256;
    std::vector<unsigned char> raw(SCRYPT_SCRATCHPAD_SIZE + 64 + 2 * guard);
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw.data());
    const size_t first_boundary = guard + ((64 - (base + guard) % 64) % 64);
    for (size_t offset : {size_t{0}, size_t{1}, size_t{17}, size_t{63}}) {
        for (ScryptCore core : kCores) {
            if (!ScryptCoreSupported(core)) continue;
            std::fill(raw.begin(), raw.end(), 0xAA);
            unsigned char* pad = raw.data() + first_boundary + offset;
            unsigned char out[32];
            ScryptHashWithScratchpad(cases[1].header.data(), out, pad, core);
            EXPECT_EQ(x11test::EncodeHex(out, 32), cases[1].digest) << "offset " << offset << " " << CoreName(core);

            const size_t used = first_boundary + (offset == 0 ? 0 : 64);
            for (size_t i = 0; i < raw.size(); ++i) {
                if (i >= used && i < used + 131072) continue;
                ASSERT_EQ(raw[i], 0xAA) << "byte " << i << " outside the used area, offset " << offset;
            }
            // The first and the last entry were written.
            EXPECT_NE(std::count(raw.begin() + used, raw.begin() + used + 128, 0xAA), 128);
            EXPECT_NE(std::count(raw.begin() + used + 131072 - 128, raw.begin() + used + 131072, 0xAA), 128);
        }
    }
}

TEST(Scrypt, ConcurrentCallsDoNotDisturbEachOther)
{
    const std::vector<HeaderCase> cases = LoadHeaders();
    ASSERT_GE(cases.size(), 8u);
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            std::string last;
            for (int rep = 0; rep < 4; ++rep) {
                const uint256 h = ScryptPowHash(cases[t].header.data());
                last = x11test::EncodeHex(h.begin(), 32);
            }
            results[t] = last;
        });
    }
    for (std::thread& th : threads) th.join();
    for (size_t t = 0; t < results.size(); ++t) EXPECT_EQ(results[t], cases[t].digest) << t;
}

// RFC 7914 section 11, and cases through the hashed-key path (key over 64 bytes, as with
// every 80-byte header), short last blocks and several iterations (Python's
// hashlib.pbkdf2_hmac('sha256', bytes(range(100)), b'salt-for-a-long-key', c, dklen)).
TEST(PBKDF2SHA256, KnownAnswers)
{
    struct Case {
        std::string password, salt;
        uint64_t c;
        size_t dklen;
        const char* expected;
    };
    std::string long_key;
    for (int i = 0; i < 100; ++i) long_key += static_cast<char>(i);
    const Case cases[] = {
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b8"
         "45b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272b"
         "debba1d078478f62b397f33c8d"},
        {long_key, "salt-for-a-long-key", 1, 33, "09d7285f21cd7702400cba8541b868cb298b8ba35523e5c73950a2c5e5d51f225c"},
        {long_key, "salt-for-a-long-key", 3, 20, "edf5ced117067e1777b0ff71129148812d0067e6"},
        {long_key, "salt-for-a-long-key", 2, 70,
         "3f8646710376edd2d183b8580f3094d6c2071eccac667ec221cbf134812b652eea04153c1f85c31dc2dd9dcc4145327b59305c"
         "78ea2cf02c0d40ff8c29169fc0a23b3f3615a4"},
    };
    for (const Case& c : cases) {
        // Guard bytes after dklen show that nothing beyond it is written.
        std::vector<unsigned char> out(c.dklen + 16, 0x5A);
        PBKDF2SHA256(reinterpret_cast<const unsigned char*>(c.password.data()), c.password.size(),
                     reinterpret_cast<const unsigned char*>(c.salt.data()), c.salt.size(), c.c, out.data(),
                     c.dklen);
        EXPECT_EQ(x11test::EncodeHex(out.data(), c.dklen), c.expected) << c.c << " " << c.dklen;
        for (size_t i = c.dklen; i < out.size(); ++i) EXPECT_EQ(out[i], 0x5A) << "byte " << i;
    }
}

TEST(PBKDF2SHA256, ZeroLengthAndZeroIterations)
{
    const unsigned char p[] = "passwd";
    const unsigned char s[] = "salt";
    unsigned char out[32];
    std::fill(std::begin(out), std::end(out), 0x5A);
    PBKDF2SHA256(p, 6, s, 4, 1, out, 0);
    for (unsigned char b : out) EXPECT_EQ(b, 0x5A);

    unsigned char one[32], zero[32];
    PBKDF2SHA256(p, 6, s, 4, 1, one, 32);
    PBKDF2SHA256(p, 6, s, 4, 0, zero, 32);
    EXPECT_EQ(x11test::EncodeHex(zero, 32), x11test::EncodeHex(one, 32));
    EXPECT_EQ(x11test::EncodeHex(one, 32), "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
}

} // namespace
