/*
 * Compares HashX11 over a begin and end pointer with the stored x11 digests, and checks that
 * neither the character type of the range nor other threads hashing at the same time change the
 * result.
 */
#include "crypto/x11/x11.h"

#include "x11_vectors.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

TEST(HashX11, KnownAnswers)
{
    const std::vector<x11test::Vector> cases = x11test::Load("x11", 256);
    ASSERT_FALSE(cases.empty());
    // The data must include an 80-byte message; the test fails at its end if no case has that
    // length.
    bool sawHeader = false;
    for (const x11test::Vector& v : cases) {
        const uint256 hash = HashX11(v.message.data(), v.message.data() + v.message.size());
        EXPECT_EQ(x11test::EncodeHex(hash.begin(), 32), x11test::EncodeHex(v.digest.data(), 32))
            << "length " << v.message.size();
        sawHeader |= v.message.size() == 80;
    }
    EXPECT_TRUE(sawHeader);
}

TEST(HashX11, EmptyRangeAndCharRanges)
{
    const uint256 empty = HashX11(static_cast<const unsigned char*>(nullptr), static_cast<const unsigned char*>(nullptr));
    const std::vector<x11test::Vector> cases = x11test::Load("x11", 256);
    ASSERT_FALSE(cases.empty());
    // Load keeps the order of the file, so the first x11 line there has to be the empty message.
    ASSERT_TRUE(cases[0].message.empty());
    EXPECT_EQ(x11test::EncodeHex(empty.begin(), 32), x11test::EncodeHex(cases[0].digest.data(), 32));

    // The hex text shows the bytes reversed.
    std::string reversed;
    // Byte 31 is printed first and byte 0 last.
    for (int i = 31; i >= 0; --i) reversed += x11test::EncodeHex(empty.begin() + i, 1);
    EXPECT_EQ(empty.GetHex(), reversed);

    const char header[80] = {1, 2, 3};
    EXPECT_EQ(HashX11(header, header + 80),
              HashX11(reinterpret_cast<const unsigned char*>(header), reinterpret_cast<const unsigned char*>(header) + 80));
}

TEST(HashX11, ConcurrentCallsAgree)
{
    unsigned char header[80];
    for (int i = 0; i < 80; ++i) header[i] = static_cast<unsigned char>(i * 7);
    const uint256 expected = HashX11(header, header + 80);
    std::vector<std::future<uint256>> results;
    for (int t = 0; t < 8; ++t) {
        // The async policy runs each call on its own thread; header is shared by reference and
        // only read.
        results.push_back(std::async(std::launch::async, [&] { return HashX11(header, header + 80); }));
    }
    for (auto& r : results) EXPECT_EQ(r.get(), expected);
}
