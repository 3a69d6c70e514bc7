/*
 * Checks the SIMD hashes of 224 to 512 bits in two independent ways. Stored vectors go through the
 * public Init, Update and Close calls, and for 384 and 512 bits the accelerated and portable forms
 * must agree. Beside that stands a slow model: DirectTransform evaluates the transform by its sum,
 * ModelCompress builds the 36 steps on it, and ModelHash adds padding and the length block. The
 * model takes its starting state from the context's Init, so CheckInitialValue separately derives
 * those words from each member's name.
 */
#include "crypto/x11/simd.h"

#include "x11_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(SimdTest, KnownAnswersEveryWidth)
{
    // CheckMember returns how many cases it ran, so the check against 0 fails when the data file
    // has no line for this width.
    EXPECT_GT(x11test::CheckMember<SimdSmallContext>("simd", 224,
                  {Simd224Init, Simd224Update, Simd224Close, Simd224AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<SimdSmallContext>("simd", 256,
                  {Simd256Init, Simd256Update, Simd256Close, Simd256AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<SimdBigContext>("simd", 384,
                  {Simd384Init, Simd384Update, Simd384Close, Simd384AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<SimdBigContext>("simd", 512,
                  {Simd512Init, Simd512Update, Simd512Close, Simd512AddBitsAndClose}), 0u);
}

TEST(SimdTest, KnownAnswersOnThePortableForm)
{
    // The scope lasts to the end of the test, and its destructor switches back to the default form
    // for the tests that follow.
    x11test::PortableOnly scope(simd_detail::SetPortableOnly);
    EXPECT_GT(x11test::CheckMember<SimdBigContext>("simd", 384,
                  {Simd384Init, Simd384Update, Simd384Close, Simd384AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<SimdBigContext>("simd", 512,
                  {Simd512Init, Simd512Update, Simd512Close, Simd512AddBitsAndClose}), 0u);
}

TEST(SimdTest, AcceleratedFormMatchesPortable)
{
    // Without an accelerated form both runs would take the same path and their agreement would
    // show nothing.
    if (!simd_detail::HasAccelerated()) GTEST_SKIP() << "no accelerated SIMD compression on this processor";
    x11test::ExpectFastMatchesPortable<SimdBigContext>(
        "simd", {Simd384Init, Simd384Update, Simd384Close, Simd384AddBitsAndClose}, 48, simd_detail::SetPortableOnly);
    x11test::ExpectFastMatchesPortable<SimdBigContext>(
        "simd", {Simd512Init, Simd512Update, Simd512Close, Simd512AddBitsAndClose}, 64, simd_detail::SetPortableOnly);
}

// The product is reduced after every factor, so r stays within 0..256 and cannot overflow with the
// small bases used here. The three roots are linked by squaring: 41 * 41 = 1681 = 139 and 139 *
// 139 = 19321 = 46 (mod 257).
int PowMod(int base, int e)
{
    int r = 1;
    for (int i = 0; i < e; ++i) r = r * base % 257;
    return r;
}

// The % operator keeps the sign of v, so 257 is added before the second reduction: -1 becomes 256,
// not -1.
int Mod257(int64_t v) { return static_cast<int>(((v % 257) + 257) % 257); }

// The defining sum: y_i = sum_j x[stride*j] * root^(i*j) mod 257, j < inputs, i < outputs.
std::vector<int> DirectTransform(const unsigned char* x, int stride, int inputs, int outputs, int root)
{
    std::vector<int> y(outputs);
    for (int i = 0; i < outputs; ++i) {
        // For a fixed output i, p runs through the powers of wi = root^i, which gives root^(i*j)
        // without a call to PowMod for each input.
        const int wi = PowMod(root, i);
        int64_t sum = 0, p = 1;
        for (int j = 0; j < inputs; ++j) {
            // The sum needs no reduction inside the loop: 128 inputs of at most 255 times at most
            // 256 stay below 8.4 million.
            sum += x[stride * j] * p;
            p = p * wi % 257;
        }
        y[i] = Mod257(sum);
    }
    return y;
}

// Random blocks plus the extremes, where the deferred reductions have the least room.
std::vector<std::vector<unsigned char>> TransformInputs()
{
    std::vector<std::vector<unsigned char>> out{std::vector<unsigned char>(128, 0xff),
                                                std::vector<unsigned char>(128, 0)};
    std::vector<unsigned char> alternating(128);
    for (int i = 0; i < 128; ++i) alternating[i] = i % 2 ? 0xff : 0;
    out.push_back(alternating);
    // The fixed seed gives the same 40 random blocks in each run, so a failing block can be
    // reproduced.
    std::mt19937 rng(1);
    for (int n = 0; n < 40; ++n) {
        std::vector<unsigned char> b(128);
        for (auto& v : b) v = static_cast<unsigned char>(rng());
        out.push_back(b);
    }
    return out;
}

TEST(SimdTest, FastTransformsMatchTheDefiningSums)
{
    for (const auto& block : TransformInputs()) {
        // The buffer is sized for the largest transform, and the smaller ones use only its first
        // 64 or 128 entries.
        int32_t y[256];
        SimdNtt64(block.data(), y);
        // Stride 4 picks bytes 0, 4, ..., 124 of the block. The root 46 has order 64 modulo 257,
        // matching the 64 outputs.
        const auto d64 = DirectTransform(block.data(), 4, 32, 64, 46);
        // Only the residue is compared, because the fast transforms may leave a value negative or
        // not fully reduced.
        for (int i = 0; i < 64; ++i) ASSERT_EQ(Mod257(y[i]), d64[i]) << "64-point, i " << i;

        SimdSmallTransform(block.data(), y);
        const auto d128 = DirectTransform(block.data(), 1, 64, 128, 139);
        for (int i = 0; i < 128; ++i) ASSERT_EQ(Mod257(y[i]), d128[i]) << "128-point, i " << i;

        SimdBigTransform(block.data(), y);
        const auto d256 = DirectTransform(block.data(), 1, 128, 256, 41);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(Mod257(y[i]), d256[i]) << "256-point, i " << i;
    }
}

// A plain model of the whole compression: direct transform, a table of step words, and
// register moves done literally.
uint32_t Rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// Updates h, which holds 4 * lanes words, in place from one block of 16 * lanes bytes. Lanes is 4
// for the small members and 8 for the big ones, and it selects both the root and the lane
// permutation.
void ModelCompress(int lanes, uint32_t* h, const unsigned char* block, bool final)
{
    const int N = 32 * lanes, B = 16 * lanes, root = lanes == 4 ? 139 : 41;
    std::vector<int> y = DirectTransform(block, 1, B, N, root);
    for (int i = 0; i < N; ++i) {
        // The root has order N, so the exponent can be taken modulo N, and (N - 1) * i stands for
        // -i: with N = 128, i = 2 gives 254 % 128 = 126. A final block gets a second term, which
        // makes its expansion differ from that of the same bytes as an ordinary block.
        int64_t v = y[i] + PowMod(root, (N - 1) * i % N);
        if (final) v += PowMod(root, (N - 3) * i % N);
        y[i] = Mod257(v);
        // Moves the residue into -128..128, so 129 becomes -128 and 256 becomes -1. The
        // multiplication in pack depends on this signed form, as its low 16 bits would differ for
        // another representative.
        if (y[i] > 128) y[i] -= 257;
    }
    // Each entry numbers a run of 2 * lanes transform values. The first two rows cover runs 0 to
    // 15, all N values; the last two stay in 0 to 7, because those rounds reach the upper half
    // through a + N / 2.
    static const int group[4][8] = {{4, 6, 0, 2, 7, 5, 3, 1}, {15, 11, 12, 8, 9, 13, 10, 14},
                                    {1, 2, 7, 4, 6, 5, 0, 3}, {6, 0, 1, 7, 3, 5, 4, 2}};
    static const int rot[4][4] = {{3, 23, 17, 27}, {28, 19, 22, 7}, {29, 9, 15, 5}, {4, 13, 10, 25}};
    // Lane j takes the rotated word of lane j ^ px. As px is never 0 and stays below the lane
    // count, the lanes swap in pairs and none reads its own.
    static const int small_perm[3] = {1, 2, 3};
    static const int big_perm[7] = {1, 6, 2, 3, 5, 7, 4};
    // Each product keeps its low 16 bits in two's complement: 185 * -1 becomes 0xff47. The largest
    // magnitudes, 185 * 128 = 23680 and 233 * 128 = 29824, fit a signed 16-bit value.
    auto pack = [](int c, int lo, int hi) { return uint32_t(uint16_t(c * lo)) | uint32_t(uint16_t(c * hi)) << 16; };

    std::vector<uint32_t> A(lanes), Bv(lanes), C(lanes), D(lanes), T(lanes), w(lanes);
    for (int j = 0; j < lanes; ++j) {
        A[j] = h[j];
        Bv[j] = h[lanes + j];
        C[j] = h[2 * lanes + j];
        D[j] = h[3 * lanes + j];
    }
    auto word = [&](int i) {
        uint32_t m;
        std::memcpy(&m, block + 4 * i, 4); // the tests run on little-endian hosts
        return m;
    };
    // The message goes into the working registers only; h keeps the old chaining value, which the
    // last four steps still need.
    for (int j = 0; j < lanes; ++j) {
        A[j] ^= word(j);
        Bv[j] ^= word(lanes + j);
        C[j] ^= word(2 * lanes + j);
        D[j] ^= word(3 * lanes + j);
    }
    for (int t = 0; t < 36; ++t) {
        // Steps 0 to 31 form four rounds of eight. Steps 32 to 35 reuse the rotations of round 3
        // with k from 0 to 3, so t = 34 rotates by 10 and 25.
        const int R = t < 32 ? t / 8 : 3, k = t < 32 ? t % 8 : t - 32;
        const int r = rot[R][k % 4], s = rot[R][(k + 1) % 4];
        const int px = lanes == 4 ? small_perm[t % 3] : big_perm[t % 7];
        for (int j = 0; j < lanes; ++j) {
            if (t >= 32) {
                // The last four steps take the old chaining value as their words, one register per
                // step, so h must not be written before the loop ends.
                w[j] = h[(t - 32) * lanes + j];
            } else if (R < 2) {
                // Rounds 0 and 1 pair neighbouring values: with 4 lanes, t = 0 and j = 1 give a =
                // 8 * 4 + 2 = 34, hence y[34] and y[35].
                const int a = 2 * lanes * group[R][k] + 2 * j;
                w[j] = pack(185, y[a], y[a + 1]);
            } else {
                // Rounds 2 and 3 pair values half a transform apart, round 2 at even and round 3
                // at odd positions. With 4 lanes, t = 16 and j = 0 use y[8] and y[72].
                const int a = 2 * lanes * group[R][k] + 2 * j + (R == 3);
                w[j] = pack(233, y[a], y[a + N / 2]);
            }
        }
        const bool use_if = t >= 32 || k < 4;
        // T has to be complete for all lanes before the next loop, which reads it across lanes.
        for (int j = 0; j < lanes; ++j) T[j] = Rotl(A[j], r);
        std::vector<uint32_t> nA(lanes);
        for (int j = 0; j < lanes; ++j) {
            const uint32_t f = use_if ? (A[j] & Bv[j]) | (~A[j] & C[j])
                                      : (A[j] & Bv[j]) | (A[j] & C[j]) | (Bv[j] & C[j]);
            nA[j] = Rotl(D[j] + w[j] + f, s) + T[j ^ px];
        }
        // The order matters: each register is copied before it is overwritten, and B receives the
        // rotated old A.
        D = C;
        C = Bv;
        Bv = T;
        A = nA;
    }
    for (int j = 0; j < lanes; ++j) {
        h[j] = A[j];
        h[lanes + j] = Bv[j];
        h[2 * lanes + j] = C[j];
        h[3 * lanes + j] = D[j];
    }
}

// The model hash from a given chaining value and a count of blocks already compressed.
std::vector<unsigned char> ModelHash(int lanes, std::vector<uint32_t> h, uint64_t blocks,
                                     const std::vector<unsigned char>& msg, unsigned ub, unsigned nbits, int words)
{
    const size_t B = 16 * lanes;
    size_t pos = 0;
    // h was passed by value, so the caller's starting words stay intact, and blocks goes on
    // counting from the given start.
    for (; pos + B <= msg.size(); pos += B, ++blocks) ModelCompress(lanes, h.data(), msg.data() + pos, false);
    const size_t tail = msg.size() - pos;
    std::vector<unsigned char> block(B, 0);
    if (tail > 0 || nbits > 0) {
        std::memcpy(block.data(), msg.data() + pos, tail);
        // The mask keeps the top nbits bits of ub: nbits = 1 leaves 0x80, 7 leaves 0xfe and 0
        // leaves nothing. Since tail is less than B, the byte always has room.
        block[tail] = static_cast<unsigned char>(ub & (0xff00u >> nbits));
        ModelCompress(lanes, h.data(), block.data(), false);
    }
    // The partial block is not in blocks, so its bits are added here: 65 bytes and 1 extra bit
    // with B = 64 give 512 + 8 + 1 = 521.
    const uint64_t bits = blocks * 8 * B + 8 * tail + nbits;
    std::fill(block.begin(), block.end(), 0);
    for (int i = 0; i < 8; ++i) block[i] = static_cast<unsigned char>(bits >> (8 * i));
    // The length has a block of its own and is the only one compressed as final; an empty message
    // consists of this block alone.
    ModelCompress(lanes, h.data(), block.data(), true);
    std::vector<unsigned char> out(4 * words);
    // Words are written low byte first, and a shorter digest is the leading part of the state,
    // such as 7 of 16 words for 224 bits.
    for (int i = 0; i < 4 * words; ++i) out[i] = static_cast<unsigned char>(h[i / 4] >> (8 * (i % 4)));
    return out;
}

// Carries the parameters the model needs beside the functions under test. Its close is the form
// with extra bits, so a plain close is a call with nbits = 0.
template <typename Ctx>
struct Member {
    const char* name;
    int lanes;
    int words;
    void (*init)(Ctx*);
    void (*update)(Ctx*, const void*, size_t);
    void (*close)(Ctx*, unsigned, unsigned, void*);
};

// The name is hashed by CheckInitialValue, so its exact spelling is test data and not just a
// label.
const Member<SimdSmallContext> kSmall[] = {{"SIMD-224 v1.1", 4, 7, Simd224Init, Simd224Update, Simd224AddBitsAndClose},
                                           {"SIMD-256 v1.1", 4, 8, Simd256Init, Simd256Update, Simd256AddBitsAndClose}};
const Member<SimdBigContext> kBig[] = {{"SIMD-384 v1.1", 8, 12, Simd384Init, Simd384Update, Simd384AddBitsAndClose},
                                       {"SIMD-512 v1.1", 8, 16, Simd512Init, Simd512Update, Simd512AddBitsAndClose}};

// The initial value is one ordinary compression of the member's name from a zero chaining
// value: zero the state, feed one block through Update and compare with Init.
template <typename Ctx>
void CheckInitialValue(const Member<Ctx>& m)
{
    Ctx derived;
    m.init(&derived);
    // Only the chaining value is cleared; the position and block count stay as Init set them.
    std::memset(derived.state, 0, sizeof(derived.state));
    // A block of exactly the buffer's size makes Update compress it at once, so the result can be
    // read from the state without a close.
    std::vector<unsigned char> block(sizeof(derived.buf), 0);
    std::memcpy(block.data(), m.name, std::strlen(m.name));
    m.update(&derived, block.data(), block.size());
    Ctx fresh;
    m.init(&fresh);
    for (size_t i = 0; i < sizeof(fresh.state) / 4; ++i) EXPECT_EQ(fresh.state[i], derived.state[i]) << m.name << " word " << i;
    EXPECT_EQ(fresh.ptr, 0u);
    EXPECT_EQ(fresh.blockCount[0], 0u);
    EXPECT_EQ(fresh.blockCount[1], 0u);
}

TEST(SimdTest, InitialValuesAreOneCompressionOfTheirName)
{
    for (const auto& m : kSmall) CheckInitialValue(m);
    for (const auto& m : kBig) CheckInitialValue(m);
}

// Random messages against the model, with extra bits also after whole blocks (the branch
// that compresses a block holding only those bits).
template <typename Ctx>
void CheckAgainstModel(const Member<Ctx>& m)
{
    std::mt19937 rng(static_cast<unsigned>(m.words));
    const size_t B = 16 * m.lanes;
    // The lengths lie on both sides of the block boundary; 3 * B - 5 leaves two whole blocks and a
    // tail of B - 5 bytes.
    for (size_t len : {size_t(0), size_t(1), B - 1, B, B + 1, 2 * B, 3 * B - 5}) {
        for (unsigned nbits : {0u, 1u, 7u}) {
            std::vector<unsigned char> msg(len);
            for (auto& b : msg) b = static_cast<unsigned char>(rng());
            // The low bits of ub are random too, so the digests agree only if the close ignores
            // the bits beyond nbits.
            const unsigned ub = rng() & 0xff;
            Ctx ctx;
            m.init(&ctx);
            // The starting words are copied before Update changes them, because the model has to
            // begin from the same state.
            const std::vector<uint32_t> iv(ctx.state, ctx.state + sizeof(ctx.state) / 4);
            m.update(&ctx, msg.data(), msg.size());
            std::vector<unsigned char> out(4 * m.words);
            m.close(&ctx, ub, nbits, out.data());
            EXPECT_EQ(x11test::EncodeHex(out.data(), out.size()),
                      x11test::EncodeHex(ModelHash(m.lanes, iv, 0, msg, ub, nbits, m.words).data(), out.size()))
                << m.name << " len " << len << " nbits " << nbits;
        }
    }
    // A bit length of 2^32 or more: start one block short of a carry into the high word.
    Ctx ctx;
    m.init(&ctx);
    // The one whole block in the message wraps the low word to 0 and carries 1 into the high word;
    // the 3 bytes left over are not counted. For B = 64 the model's length is then 2^32 * 512 + 24
    // bits.
    ctx.blockCount[0] = 0xffffffff;
    const std::vector<uint32_t> iv(ctx.state, ctx.state + sizeof(ctx.state) / 4);
    std::vector<unsigned char> msg(B + 3, 0x5a);
    m.update(&ctx, msg.data(), msg.size());
    EXPECT_EQ(ctx.blockCount[0], 0u);
    EXPECT_EQ(ctx.blockCount[1], 1u);
    std::vector<unsigned char> out(4 * m.words);
    m.close(&ctx, 0, 0, out.data());
    EXPECT_EQ(x11test::EncodeHex(out.data(), out.size()),
              x11test::EncodeHex(ModelHash(m.lanes, iv, 0xffffffff, msg, 0, 0, m.words).data(), out.size()))
        << m.name << " long message";
}

TEST(SimdTest, CompressionMatchesTheDirectModel)
{
    for (const auto& m : kSmall) CheckAgainstModel(m);
    for (const auto& m : kBig) CheckAgainstModel(m);
}

} // namespace
