// The nonce search and the tool's "nonce" command: the smallest qualifying nonce under each
// algorithm whatever the thread count, the end of the nonce space, and bad input refused.
#include "chainfixture/nonce_search.h"
#include "chainfixture/tool_commands.h"

#include "serialize/arith_uint256.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using namespace chainfixture;

// About one hash in 256 meets it: quick under scrypt too.
constexpr uint32_t EASY_BITS = 0x2000ffff;

// The two hashes and the time are arbitrary but fixed, so each search gives the same nonce on
// every run.
CBaseBlockHeader TestHeader(int32_t nVersion, uint32_t nBits = EASY_BITS)
{
    CBaseBlockHeader header;
    header.nVersion = nVersion;
    header.hashPrevBlock.SetHex("5b1d7a6e3c0f");
    header.hashMerkleRoot.SetHex("0f3c6e7a1d5b");
    header.nTime = 1392800000;
    header.nBits = nBits;
    return header;
}

// The first nonce from the header's own that meets nBits, hashed by the header's own code: its
// block hash for SHA256D, else its proof-of-work hash (hash must then be its version's).
uint32_t LinearSearch(CBaseBlockHeader header, PowHash hash, uint32_t nBits)
{
    EXPECT_TRUE(hash == PowHash::SHA256D || hash == PowHashOfVersion(header.nVersion));
    // Compact bits hold an exponent byte and a mantissa. EASY_BITS stands for 0xffff * 256^(0x20 -
    // 3), just under 2^248, and a 256-bit hash falls below that about once in 256 tries.
    arith_uint256 target;
    target.SetCompact(nBits);
    // The loop has no stop at the end of the nonce space, so nBits must be a target that some
    // nonce meets; the callers here pass EASY_BITS. The header is a copy, and the caller's nonce
    // does not move.
    for (;; header.nNonce++) {
        const uint256 pow = hash == PowHash::SHA256D ? header.GetHash() : header.GetPoWHash();
        if (UintToArith256(pow) <= target) return header.nNonce;
    }
}

std::string Hex(const CBaseBlockHeader& header)
{
    // Gives the header in the form the "nonce" command takes as its argument: the serialized bytes
    // as hex, two digits for each byte.
    CDataStream stream(SER_NETWORK, PROTOCOL_VERSION);
    stream << header;
    return HexEncode(stream.begin(), stream.end());
}

TEST(NonceSearchTest, FindsTheSmallestNonceUnderEachAlgorithmOnAnyThreadCount)
{
    struct Case {
        int32_t nVersion;
        PowHash hash;
    };
    // The first three versions differ in the bits 0x200 and 0x400. For scrypt and X11,
    // LinearSearch also checks that the version selects the hash named beside it.
    const Case cases[] = {
        {0x20000201, PowHash::SHA256D},
        {0x20000001, PowHash::SCRYPT},
        {0x20000401, PowHash::X11},
        // A parent header of a merged-mined block: hashed with SHA256D whatever its version says.
        {2, PowHash::SHA256D},
    };
    for (const Case& c : cases) {
        // Starting at 300 shows that the search begins at the header's own nonce: a nonce below
        // 300 that meets the target must not be returned.
        for (uint32_t nStart : {0u, 300u}) {
            CBaseBlockHeader header = TestHeader(c.nVersion);
            header.nNonce = nStart;
            const uint32_t expected = LinearSearch(header, c.hash, EASY_BITS);
            // With four threads a larger nonce may be found first in time, yet the answer has to
            // be the same smallest one that the linear search gives.
            for (unsigned nThreads : {1u, 4u}) {
                EXPECT_EQ(FindNonce(header, c.hash, EASY_BITS, nThreads), expected)
                    << PowHashName(c.hash) << " version " << c.nVersion << " from " << nStart << " on " << nThreads;
            }
            header.nNonce = expected;
            EXPECT_TRUE(MeetsTarget(header, c.hash, EASY_BITS));
        }
    }
}

TEST(NonceSearchTest, EndsAtTheLastNonceAndRefusesInvalidBits)
{
    // Target 1: no nonce of the last 256 meets it.
    CBaseBlockHeader header = TestHeader(0x20000201, 0x03000001);
    // From 0xffffff00 to 0xffffffff there are 256 nonces. The search must end there with no result
    // instead of wrapping round to 0.
    header.nNonce = 0xffffff00;
    EXPECT_EQ(FindNonce(header, PowHash::SHA256D, header.nBits, 4), std::nullopt);

    // Three kinds of unusable bits: a zero target, a mantissa with the sign bit 0x00800000 set,
    // and an exponent of 0xff that overflows 256 bits. FindNonce throws on them, while MeetsTarget
    // just answers false.
    for (uint32_t nBits : {0x00000000u, 0x04800001u, 0xff123456u}) {
        EXPECT_THROW(FindNonce(header, PowHash::SHA256D, nBits, 1), std::invalid_argument) << std::hex << nBits;
        EXPECT_FALSE(MeetsTarget(header, PowHash::SHA256D, nBits)) << std::hex << nBits;
    }
}

struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

// Each call has its own streams, so a test sees the output of one command and can require that it
// be empty.
ToolResult RunTool(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunChainFixtureTool(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(NonceCommandTest, PrintsTheNonceAndTheMinedHeader)
{
    const CBaseBlockHeader header = TestHeader(0x20000001);
    const uint32_t expected = LinearSearch(header, PowHash::SCRYPT, EASY_BITS);
    CBaseBlockHeader mined = header;
    mined.nNonce = expected;

    // Without --algo and --bits the command has to take the hash from the header's version and the
    // target from its nBits, here scrypt and EASY_BITS.
    ToolResult r = RunTool({"nonce", Hex(header), "--threads=3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(expected) + " " + Hex(mined) + "\n");

    // A parent header mined to another block's bits, by SHA256D.
    const CBaseBlockHeader parent = TestHeader(2, 0x207fffff);
    // The parent's own bits 0x207fffff are met by about every second hash, so a command that
    // ignored --bits would usually stop at a smaller nonce. The printed header keeps those bits;
    // only its nonce changes.
    mined = parent;
    mined.nNonce = LinearSearch(parent, PowHash::SHA256D, EASY_BITS);
    r = RunTool({"nonce", Hex(parent), "--algo=sha256d", "--bits=2000ffff"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(mined.nNonce) + " " + Hex(mined) + "\n");
}

TEST(NonceCommandTest, RefusesBadInputWithTheUsage)
{
    const std::string hex = Hex(TestHeader(0x20000201));
    // The headers are one byte short, one byte long, or of the right length but not hex. The bits
    // are nine digits, not a number, or a readable zero that is no valid target. An option given
    // twice is refused even though each value is good by itself.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"mine"},
        {"nonce"},
        {"nonce", hex, hex},
        {"nonce", hex.substr(2)},
        {"nonce", hex + "00"},
        {"nonce", "zz" + hex.substr(2)},
        {"nonce", hex, "--algo=sha512"},
        {"nonce", hex, "--bits=123456789"},
        {"nonce", hex, "--bits=xyz"},
        {"nonce", hex, "--bits=00000000"},
        {"nonce", hex, "--threads=0"},
        {"nonce", hex, "--threads=many"},
        {"nonce", hex, "--threads=2", "--threads=3"},
        {"nonce", hex, "--fast"},
        {"nonce", hex, "--colour=red"},
        {"make", "only-one-argument"},
        {"newkey"},
    };
    for (const auto& args : cases) {
        const ToolResult r = RunTool(args);
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        EXPECT_EQ(r.status, EXIT_BAD_INPUT) << joined;
        // The error text must open with "error: " and hold the usage as well, while out stays
        // empty, so a caller that reads out never takes a message for a nonce.
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << joined << r.err;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << joined;
        EXPECT_EQ(r.out, "") << joined;
    }
}

TEST(NonceCommandTest, ReportsWhenNoNonceIsLeft)
{
    CBaseBlockHeader header = TestHeader(0x20000201, 0x03000001);
    header.nNonce = 0xffffff00;
    // The same exhausted search as in EndsAtTheLastNonceAndRefusesInvalidBits, now through the
    // command: an empty result becomes its own exit status, with the reason on err and nothing on
    // out.
    const ToolResult r = RunTool({"nonce", Hex(header)});
    EXPECT_EQ(r.status, EXIT_NO_NONCE);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no nonce"), std::string::npos) << r.err;
}

} // namespace
