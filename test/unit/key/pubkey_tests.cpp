/*
 * Tests public keys, extended public keys and signature parsing with inputs that range from strict
 * to broken. The DER tests sign one fixed hash, split the result into R and S, and rebuild it in
 * odd encodings with Cat, Int and Seq; Parse shows what the lax parser accepts, and
 * CPubKey::Verify what still counts as a signature. The other tests cover key lengths, recovery
 * from compact signatures, decompression, stream forms, child derivation and the shared
 * verification context.
 */
#include "crypto/hash.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "key/signature_der.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include "key_test_util.h"

#include <gtest/gtest.h>
#include <secp256k1.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An INTEGER with a short-form length.
Bytes Int(const Bytes& content)
{
    // The length is stored in one byte and stays short form below 128; the single byte 05 becomes
    // 02 01 05.
    return Cat({{0x02, static_cast<unsigned char>(content.size())}, content});
}

// 32-byte big-endian n - v (v below n).
Bytes OrderMinus(const Bytes& v32)
{
    static const Bytes n = ParseHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    Bytes out(32);
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
        // Works from the last byte up, carrying a borrow. If v32 ends in 0x42, then 0x41 - 0x42 is
        // -1, so 255 is stored and the next byte pays 1.
        int d = n[i] - v32[i] - borrow;
        borrow = d < 0;
        out[i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
    }
    return out;
}

// A fixed key and hash, and the R and S of its signature as 32-byte values.
class LaxDerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Bytes secret = ParseHex("5f66664bebb394cdfeba47dc5b4aea99b0743fa90fd2e143340ae7bdb6c6128c");
        key.Set(secret.begin(), secret.end(), true);
        ASSERT_TRUE(key.IsValid());
        pubkey = key.GetPubKey();
        hash = keytest::HashFromHex("8d3c2a1b0e9f8d7c6b5a49382716054f3e2d1c0b0a9988776655443322110011");
        ASSERT_TRUE(key.Sign(hash, strict));
        // Strict DER: 30 len 02 rlen R 02 slen S.
        const size_t rlen = strict[3];
        // R starts at offset 4 and is followed by the tag and length of S, so with rlen = 32 the
        // length of S is at 37 and S starts at 38.
        const Bytes rcontent(strict.begin() + 4, strict.begin() + 4 + rlen);
        const Bytes scontent(strict.begin() + 6 + rlen, strict.begin() + 6 + rlen + strict[5 + rlen]);
        r = Right32(rcontent);
        s = Right32(scontent);
    }

    // Drops the zero that DER puts before an integer with its top bit set, and pads short integers
    // on the left. The value may have at most 32 significant bytes, or 32 - v.size() would wrap.
    static Bytes Right32(const Bytes& content)
    {
        Bytes v(content);
        while (!v.empty() && v[0] == 0) v.erase(v.begin());
        v.insert(v.begin(), 32 - v.size(), 0);
        return v;
    }

    // Writes a one-byte length, so the body has to stay below 128 bytes for the short form; two
    // 32-byte integers take 68, or 0x44.
    static Bytes Seq(const Bytes& body) { return Cat({{0x30, static_cast<unsigned char>(body.size())}, body}); }

    // Returns 1 when the structure could be read, which does not mean that the signature can
    // verify.
    int Parse(const Bytes& der) const
    {
        secp256k1_ecdsa_signature sig;
        return ecdsa_signature_parse_der_lax(secp256k1_context_static, &sig, der.data(), der.size());
    }

    CKey key;
    CPubKey pubkey;
    uint256 hash;
    Bytes strict, r, s;
};

TEST_F(LaxDerTest, AcceptsLooseEncodingsOfAGoodSignature)
{
    // Both integers are written as full 32 bytes, without the zero that strict DER wants before a
    // set top bit.
    const Bytes body = Cat({Int(r), Int(s)});
    // The sequence length is not held against the real size: 0x00 and 0x7f both pass with a
    // 68-byte body. In the row with 0x88 the length of R takes eight bytes, but its leading zeros
    // are skipped and 0x20 = 32 remains.
    const struct {
        const char* name;
        Bytes der;
    } cases[] = {
        {"strict", strict},
        {"r and s with all leading zeros dropped or kept as 32 bytes", Seq(body)},
        {"sequence length zero", Cat({{0x30, 0x00}, body})},
        {"sequence length too long", Cat({{0x30, 0x7f}, body})},
        {"sequence length in long form", Cat({{0x30, 0x82, 0x00, 0x44}, body})},
        {"bytes after s", Cat({Seq(body), {0x01, 0x02, 0x03}})},
        {"r with a run of leading zeros", Seq(Cat({Int(Cat({{0, 0, 0, 0}, r})), Int(s)}))},
        {"r length as 0x88, seven zeros, 0x20", Seq(Cat({{0x02, 0x88, 0, 0, 0, 0, 0, 0, 0, 0x20}, r, Int(s)}))},
        {"s length in long form 0x81", Seq(Cat({Int(r), {0x02, 0x81, 0x20}, s}))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.der), 1) << c.name;
        EXPECT_TRUE(pubkey.Verify(hash, c.der)) << c.name;
    }
}

TEST_F(LaxDerTest, ParsesButNeverVerifiesUnusableIntegers)
{
    const Bytes n = ParseHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    // A parse result of 1 is not enough for a caller. These rows can be read, yet R or S is empty,
    // too wide or not below the order, so verification has to fail.
    const struct {
        const char* name;
        Bytes der;
    } cases[] = {
        {"r with 33 significant bytes", Seq(Cat({Int(Cat({{0x01}, r})), Int(s)}))},
        {"empty r (length 0x80)", Seq(Cat({{0x02, 0x80}, Int(s)}))},
        {"empty s (length 0)", Seq(Cat({Int(r), {0x02, 0x00}}))},
        {"r equal to the curve order", Seq(Cat({Int(n), Int(s)}))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.der), 1) << c.name;
        EXPECT_FALSE(pubkey.Verify(hash, c.der)) << c.name;
    }
}

TEST_F(LaxDerTest, RejectsBrokenStructure)
{
    const Bytes body = Cat({Int(r), Int(s)});
    // The row with 0x88 differs from its accepted twin in the first length byte: 1 in place of 0
    // makes the length far larger than the input. 0x85 and 0x84 announce five and four length
    // bytes where two and one follow.
    const struct {
        const char* name;
        Bytes der;
    } cases[] = {
        {"empty", {}},
        {"not a sequence", Cat({{0x31, 0x44}, body})},
        {"nothing after the tag", {0x30}},
        {"long sequence length beyond the input", {0x30, 0x85, 0x00, 0x00}},
        {"r tag missing", Cat({{0x30, 0x44, 0x03}, Bytes(body.begin() + 1, body.end())})},
        {"r length missing", {0x30, 0x44, 0x02}},
        {"r longer than the input", Seq(Cat({{0x02, 0x40}, r}))},
        {"r length 0x88 with a non-zero first byte", Seq(Cat({{0x02, 0x88, 1, 0, 0, 0, 0, 0, 0, 0x20}, r, Int(s)}))},
        {"r length bytes beyond the input", {0x30, 0x10, 0x02, 0x84, 0x00}},
        {"s missing", Seq(Int(r))},
        {"s longer than the input", Seq(Cat({Int(r), {0x02, 0x21}, s}))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.der), 0) << c.name;
        EXPECT_FALSE(pubkey.Verify(hash, c.der)) << c.name;
        EXPECT_FALSE(CPubKey::CheckLowS(c.der)) << c.name;
    }
}

TEST_F(LaxDerTest, HighSVerifiesButIsNotLowS)
{
    // If (R, S) is valid for a hash, so is (R, n - S). Verify accepts both, while CheckLowS takes
    // just the lower of the two values.
    const Bytes high = Seq(Cat({Int(Cat({{0}, r})), Int(Cat({{0}, OrderMinus(s)}))}));
    EXPECT_TRUE(pubkey.Verify(hash, high));
    EXPECT_FALSE(CPubKey::CheckLowS(high));
    EXPECT_TRUE(CPubKey::CheckLowS(strict));
}

TEST(PubKeyTest, LengthFollowsTheFirstByte)
{
    const struct {
        unsigned char first;
        unsigned int size;
    } cases[] = {{0x00, 0}, {0x01, 0}, {0x02, 33}, {0x03, 33}, {0x04, 65}, {0x05, 0}, {0x06, 65}, {0x07, 65}, {0xff, 0}};
    for (const auto& c : cases) {
        // For a first byte with no known length 33 bytes are passed, so the refusal comes from
        // that byte and not from an empty input.
        Bytes bytes(c.size ? c.size : 33, 0x11);
        bytes[0] = c.first;
        CPubKey key(bytes);
        EXPECT_EQ(key.size(), c.size) << int(c.first);
        EXPECT_EQ(key.IsValid(), c.size != 0);
        if (c.size == 0) {
            // An invalid key has an empty byte range, so its id is the hash of no bytes.
            EXPECT_EQ(key.GetID(), CKeyID(Hash160(bytes.begin(), bytes.begin())));
            EXPECT_FALSE(key.Verify(uint256(), {0x30, 0x00}));
            EXPECT_EQ(HexEncode(key), "");
        }
    }
    // A range whose length does not match its first byte leaves the key invalid.
    Bytes shortKey(32, 0x02);
    EXPECT_FALSE(CPubKey(shortKey).IsValid());
    EXPECT_FALSE(CPubKey().IsValid());
}

TEST(PubKeyTest, RecoverCompactFollowsTheHeader)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey compressed = key.GetPubKey();
    const uint256 hash = keytest::HashFromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    Bytes sig;
    ASSERT_TRUE(key.SignCompact(hash, sig));
    ASSERT_EQ(sig.size(), 65u);
    ASSERT_GE(sig[0], 31);
    ASSERT_LE(sig[0], 34);

    CPubKey recovered;
    ASSERT_TRUE(recovered.RecoverCompact(hash, sig));
    EXPECT_EQ(recovered, compressed);
    EXPECT_EQ(HexEncode(recovered), HexEncode(compressed.begin(), compressed.end()));

    // The same signature with the uncompressed header gives the 65-byte form of the same point.
    Bytes uncompressedSig = sig;
    // Compressed headers run from 31 to 34 and uncompressed ones from 27 to 30, so taking 4 away
    // changes the form and keeps the recovery id.
    uncompressedSig[0] -= 4;
    ASSERT_TRUE(recovered.RecoverCompact(hash, uncompressedSig));
    EXPECT_EQ(recovered.size(), 65u);
    CPubKey decompressed = compressed;
    ASSERT_TRUE(decompressed.Decompress());
    EXPECT_EQ(recovered, decompressed);

    // Wrong lengths leave the key as it was.
    for (size_t len : {64u, 66u}) {
        Bytes bad = sig;
        bad.resize(len);
        CPubKey untouched = compressed;
        EXPECT_FALSE(untouched.RecoverCompact(hash, bad));
        EXPECT_EQ(untouched, compressed);
    }
    // r = 0 cannot be parsed or recovered.
    Bytes zero(65, 0);
    zero[0] = 27;
    EXPECT_FALSE(recovered.RecoverCompact(hash, zero));
}

TEST(PubKeyTest, DecompressAndFullValidity)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey compressed = key.GetPubKey();
    EXPECT_TRUE(compressed.IsFullyValid());
    CPubKey full = compressed;
    ASSERT_TRUE(full.Decompress());
    EXPECT_EQ(full[0], 0x04);
    EXPECT_EQ(full.size(), 65u);
    // The id hashes the serialized bytes, so one point has different ids in its two forms.
    EXPECT_NE(full.GetID(), compressed.GetID());

    // A hybrid key (0x06/0x07 with y's parity) becomes an ordinary uncompressed one.
    Bytes hybrid(full.begin(), full.end());
    // The last byte of y gives its parity: an odd y needs 0x07 and an even one 0x06.
    hybrid[0] = (full[64] & 1) ? 0x07 : 0x06;
    CPubKey h(hybrid);
    ASSERT_TRUE(h.IsFullyValid());
    ASSERT_TRUE(h.Decompress());
    EXPECT_EQ(h, full);

    // An x that is not on the curve: valid length, not a point; Decompress leaves it unchanged.
    Bytes notPoint(33, 0);
    notPoint[0] = 0x02;
    notPoint[32] = 0x05; // x = 5: x^3 + 7 = 132 is not a square mod p
    CPubKey bad(notPoint);
    EXPECT_TRUE(bad.IsValid());
    EXPECT_FALSE(bad.IsFullyValid());
    EXPECT_FALSE(bad.Decompress());
    EXPECT_EQ(bad, CPubKey(notPoint));
}

TEST(PubKeyTest, StreamForm)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();

    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << pubkey << CPubKey();
    EXPECT_EQ(ss.size(), 34u + 1u);
    CPubKey a, b = pubkey;
    ss >> a >> b;
    EXPECT_EQ(a, pubkey);
    // Size 0 reads nothing and leaves the key as it was.
    EXPECT_EQ(b, pubkey);

    // A size above 65 consumes its bytes and leaves the key invalid.
    Bytes oversized = {70};
    // 70 bytes follow the size byte, then a marker. One byte left after the read shows that the
    // reader took the 70 and no more.
    oversized.resize(71, 0x02);
    oversized.push_back(0xAB);
    CDataStream big(oversized, SER_NETWORK, PROTOCOL_VERSION);
    CPubKey c = pubkey;
    big >> c;
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(big.size(), 1u);

    // Truncated data throws.
    CDataStream truncated(Bytes{33, 0x02, 0x01}, SER_NETWORK, PROTOCOL_VERSION);
    EXPECT_THROW(truncated >> c, std::ios_base::failure);
}

TEST(ExtPubKeyTest, EncodingAndStreamForm)
{
    CExtKey master;
    const Bytes seed(32, 0x42);
    master.SetMaster(seed.data(), seed.size());
    CExtPubKey xpub = master.Neuter();
    xpub.nDepth = 3;
    xpub.nChild = 0x01020304;

    unsigned char code[BIP32_EXTKEY_SIZE];
    xpub.Encode(code);
    // The child number sits big-endian at offsets 5 to 8, after one byte of depth and four of
    // fingerprint.
    EXPECT_EQ(HexEncode(code + 5, code + 9), "01020304");
    CExtPubKey back;
    back.Decode(code);
    EXPECT_EQ(back, xpub);

    // Offset 41 is the first byte of the key, after 32 bytes of chain code. 0x04 calls for 65
    // bytes where 33 are stored, so the decoded key is invalid.
    code[41] = 0x04;
    back.Decode(code);
    EXPECT_FALSE(back.pubkey.IsValid());

    CDataStream ss(SER_DISK, CLIENT_VERSION);
    ss << xpub;
    EXPECT_EQ(ss.size(), 75u);
    EXPECT_EQ(static_cast<unsigned char>(ss[0]), 74);
    CExtPubKey read;
    ss >> read;
    EXPECT_EQ(read, xpub);

    // This is one byte of value 73, not 73 bytes. The message checked below tells the size check
    // from a plain end of data.
    CDataStream wrong(Bytes(1, 73), SER_DISK, CLIENT_VERSION);
    try {
        wrong >> read;
        FAIL() << "a 73-byte extended key was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid extended key size\n");
    }
}

TEST(ExtPubKeyTest, DepthWrapsAndFingerprintIsTheParentId)
{
    CExtKey master;
    const Bytes seed(16, 0x07);
    master.SetMaster(seed.data(), seed.size());
    CExtPubKey parent = master.Neuter();
    // The depth is one byte, so 255 + 1 becomes 0 in the child.
    parent.nDepth = 255;
    CExtPubKey child;
    // Index 7 has no hardened bit; a public key alone cannot derive hardened children.
    ASSERT_TRUE(parent.Derive(child, 7));
    EXPECT_EQ(child.nDepth, 0);
    EXPECT_EQ(child.nChild, 7u);
    const CKeyID id = parent.pubkey.GetID();
    EXPECT_EQ(Bytes(child.vchFingerprint, child.vchFingerprint + 4), Bytes(id.begin(), id.begin() + 4));
}

TEST(EccVerifyHandleTest, NestedHandlesShareTheContext)
{
    // The environment holds one handle; more handles and their release leave verification working.
    {
        ECCVerifyHandle a;
        ECCVerifyHandle b;
    }
    // The key is made and checked after the block, when both inner handles are already gone.
    CKey key;
    key.MakeNewKey(false);
    EXPECT_TRUE(key.VerifyPubKey(key.GetPubKey()));
}

} // namespace
