#include "crypto/x11/keccak.h"

#include "crypto/x11/x11_vectors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<unsigned char> Pattern(size_t len)
{
    std::vector<unsigned char> m(len);
    for (size_t i = 0; i < len; ++i) m[i] = static_cast<unsigned char>(i * 7 + 3);
    return m;
}

TEST(Keccak, KnownAnswersEveryWidth)
{
    const std::pair<int, x11test::Member<KeccakContext>> members[] = {
        {224, {Keccak224Init, Keccak224Update, Keccak224Close, Keccak224AddBitsAndClose}},
        {256, {Keccak256Init, Keccak256Update, Keccak256Close, Keccak256AddBitsAndClose}},
        {384, {Keccak384Init, Keccak384Update, Keccak384Close, Keccak384AddBitsAndClose}},
        {512, {Keccak512Init, Keccak512Update, Keccak512Close, Keccak512AddBitsAndClose}},
    };
    for (const auto& [bits, ops] : members) {
        EXPECT_GT(x11test::CheckMember<KeccakContext>("keccak", bits, ops), 0u) << bits;
    }
}

// The same permutation under other suffix bits must give the FIPS 202 functions, an
// independent check of Keccak-f, of the lane complementing and of the extra-bits close:
// SHA3-n(M) is Keccak[2n](M || 0 1) and SHAKE256(M) is Keccak[512](M || 1 1 1 1). Expected
// digests are Python's hashlib.shake_256(M).digest(32), sha3_256 and sha3_512 of
// Pattern(len) ("abc" for len 3); the lengths sit around both rates (72 and 136 bytes).
TEST(Keccak, OtherSuffixBitsGiveTheFips202Functions)
{
    struct Case {
        size_t len;
        const char* shake256;
        const char* sha3_256;
        const char* sha3_512;
    };
    const Case cases[] = {
        {0, "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f",
         "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a",
         "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f50019"
         "9d95b6d3e301758586281dcd26"},
        {3, "483366601360a8771c6863080cc4114d8db44530f8f1e1ee4f94ea37e78b5739",
         "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532",
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b"
         "4cf408d5a56592f8274eec53f0"},
        {71, "c5492c4e150f073fa316ab32f6752abf52914ee2a4207f09e35586b7205948df",
         "254f2ac1df8eae4233c0c2fe74a03331b856518800936943cdbe57d7d224f224",
         "a02d5795bffd44cb0ac3cc3401ae89056b8017242eaf7e802033e974672ce7945811760c3b0d9578bc51bf90c364636ac87cda"
         "9b4f3e45620ea9c030421e9d86"},
        {72, "f4771493e402a8aa4fc0251ee80b3f142481417b3dd942dcf72d96e26f75ad6a",
         "f4bb95e698a2c13bd27f089f3762076daa40b629dc5d7ec53dbe163fca4a4bf3",
         "2ec0da5ff440c192d33033c4257eb39dcbd27edd7e41b5ac8db9daf13db501a2ef938151aaddd82f600335654f77512cbcc926"
         "ec5abb05b79282ec716d685618"},
        {135, "0213fc98352f009fafdf8ee1ea36391485a85aa6f6c07a5cd81266d21eb17f9a",
         "d9dcf1f98e49a79b0643a9e68fef48079ff8777c5e7e7f93469ded65f192ac71",
         "9e9d81e346cf9a62dc4bda518e4096db553188368da1535eaa441982b98d399c0c8f0136f987886b94d1770387e07b276660317c"
         "cb66884cc7427550b7780cd4"},
        {136, "c00f43811e5b4a38e14e3c06d8a5ce34115a19cd604ce5bac6c3823b76046d5c",
         "743bd32e775ac7387a57d4d574c89ddef5ebcb08bb5cc6b88c55a27b5035cc45",
         "62c81b78426786e5a5d431082d98857c7e6b1988fd721478386233be5c19731cea3944dc24e192fb976e422d8bd31524c35026"
         "e615ab54c31a58ab772abfe6d7"},
        {137, "3c983983487bcbe74feba53b35bb1e05812379cb4116d9761f78d2ce3177866e",
         "01d47e8d6dce6e3dcbf1baa6f845b6ace4ef74bd17da8176ecc49bc35dbe5d21",
         "3fd9dc45a7cdc291153d7b714ad68d824184c4166d2c980d41d5eaf9266e03892f965346361f62cb34404cfea6ea165dcdd8c3"
         "4be99abdc9c500a1fedc315402"},
        {300, "685d9873233fd4c7ce4bb15d7b947c9841f0e5cc18847a4ef07769ccb13022be",
         "064af3405aacb53d5d77ee858fec1e6e225480de3f14f06444e2b33d92d61879",
         "f85b76d4d2c98f6ec82f06651127d19643e2b1117420b700c42a8cdd55379152ca391df72e30886e70beb58cf28c05ae6bdb11"
         "97a91542e57fac331233246b93"},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> m =
            c.len == 3 ? std::vector<unsigned char>{'a', 'b', 'c'} : Pattern(c.len);
        KeccakContext ctx;
        unsigned char out[64];

        // Through the extra-bits close: the bits 0 1 are ub = 0x80, n = 2 (the first bit
        // lands lowest); 1 1 1 1 are ub = 0xF0, n = 4.
        Keccak256Init(&ctx);
        Keccak256Update(&ctx, m.data(), m.size());
        Keccak256AddBitsAndClose(&ctx, 0xF0, 4, out);
        EXPECT_EQ(x11test::EncodeHex(out, 32), c.shake256) << "len " << c.len;
        Keccak256Update(&ctx, m.data(), m.size());
        Keccak256AddBitsAndClose(&ctx, 0x80, 2, out);
        EXPECT_EQ(x11test::EncodeHex(out, 32), c.sha3_256) << "len " << c.len;
        Keccak512Init(&ctx);
        Keccak512Update(&ctx, m.data(), m.size());
        Keccak512AddBitsAndClose(&ctx, 0x80, 2, out);
        EXPECT_EQ(x11test::EncodeHex(out, 64), c.sha3_512) << "len " << c.len;

        // Through the closing step with the SHA-3 first padding byte.
        Keccak256Update(&ctx, m.data(), m.size());
        KeccakFinalWithPad(&ctx, 0x06, out, 32, 136);
        EXPECT_EQ(x11test::EncodeHex(out, 32), c.sha3_256) << "len " << c.len;
        Keccak512Init(&ctx);
        Keccak512Update(&ctx, m.data(), m.size());
        KeccakFinalWithPad(&ctx, 0x06, out, 64, 72);
        EXPECT_EQ(x11test::EncodeHex(out, 64), c.sha3_512) << "len " << c.len;

        // Keccak-512 proper is not SHA3-512.
        Keccak512Update(&ctx, m.data(), m.size());
        Keccak512Close(&ctx, out);
        EXPECT_NE(x11test::EncodeHex(out, 64), c.sha3_512) << "len " << c.len;
    }
}

// After rate - 1 bytes, seven extra bits fill the block up to its last bit, which is then
// the first padding bit: the close must absorb that block and one more of zero bytes
// ending in 0x80. With fewer bits the padding ends within the same byte (one block).
TEST(Keccak, SevenExtraBitsAtTheBlockEdgeAddAPaddingBlock)
{
    const size_t rate = 72;
    const std::vector<unsigned char> m = Pattern(rate - 1);
    for (unsigned n = 1; n <= 7; ++n) {
        const unsigned ub = 0xA5;
        const unsigned e = (((ub | 0x100) >> (8 - n)) & 0xFF);
        KeccakContext a, b;
        unsigned char da[64], db[64];
        Keccak512Init(&a);
        Keccak512Update(&a, m.data(), m.size());
        Keccak512AddBitsAndClose(&a, ub, n, da);

        // The same blocks spelled out: M || e, and then either the lone 0x80 (n = 7, as a
        // closing byte 0x00 that carries no padding bit of its own) or 0x80 merged into e.
        Keccak512Init(&b);
        KeccakAbsorb(&b, m.data(), m.size(), rate);
        if (n == 7) {
            const unsigned char last = static_cast<unsigned char>(e);
            KeccakAbsorb(&b, &last, 1, rate);
            EXPECT_EQ(b.ptr, 0u);
            KeccakFinalWithPad(&b, 0x00, db, 64, rate);
        } else {
            KeccakFinalWithPad(&b, e, db, 64, rate);
        }
        EXPECT_EQ(x11test::EncodeHex(da, 64), x11test::EncodeHex(db, 64)) << "n " << n;
    }
}

// A close leaves the context exactly as Init does, whatever was buffered before.
TEST(Keccak, CloseReinitialisesTheMember)
{
    const std::vector<unsigned char> m = Pattern(100);
    KeccakContext fresh, used;
    Keccak384Init(&fresh);
    Keccak384Init(&used);
    unsigned char out[48];
    Keccak384Update(&used, m.data(), m.size());
    Keccak384AddBitsAndClose(&used, 0x3C, 5, out);
    EXPECT_EQ(0, memcmp(fresh.u, used.u, sizeof(fresh.u)));
    EXPECT_EQ(used.ptr, 0u);
    EXPECT_EQ(used.lim, 104u);
}

} // namespace
