/*
 * Checks the hex codecs for transactions and blocks. Samples with fixed field values are encoded,
 * decoded again and compared by hash or by their hex, and damaged copies of the same hex must be
 * refused. Some targets are filled beforehand, so the tests also see which fields a decode
 * replaces and which it leaves alone. Blocks come with and without the version flag that announces
 * a merged mining record.
 */
#include "textforms/tx_hex.h"

#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every field is fixed, so separate calls give the same hash and a test may call it again for the
// expected value.
CTransaction SampleTx()
{
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    mtx.vin.emplace_back(uint256S("11223344556677889900aabbccddeeff11223344556677889900aabbccddeeff"), 3,
                         CScript() << std::vector<unsigned char>(71, 0x30), 0xfffffffe);
    mtx.vout.emplace_back(123456789, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0xab)
                                               << OP_EQUALVERIFY << OP_CHECKSIG);
    mtx.vout.emplace_back(0, CScript() << OP_RETURN);
    mtx.nLockTime = 500000;
    return CTransaction(mtx);
}

std::string Upper(std::string s)
{
    // toupper takes an int that must be in the range of unsigned char, hence the inner cast; a
    // negative char would be undefined behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(TxHex, RoundTripsAndAcceptsEitherCaseAndTrailingBytes)
{
    const CTransaction tx = SampleTx();
    const std::string hex = EncodeHexTx(tx);
    EXPECT_EQ(hex.size(), 2u * tx.GetTotalSize());
    // Version 2 as four little-endian bytes, then the input count 1.
    EXPECT_EQ(hex.substr(0, 10), "0200000001");

    for (const std::string& text : {hex, Upper(hex), hex + "00", hex + "deadbeef"}) {
        CTransaction back;
        ASSERT_TRUE(DecodeHexTx(back, text)) << text;
        EXPECT_EQ(back.GetHash(), tx.GetHash());
        EXPECT_EQ(EncodeHexTx(back), hex);
    }
}

TEST(TxHex, RefusesMalformedTextWithoutTouchingTheTarget)
{
    const CTransaction tx = SampleTx();
    const std::string hex = EncodeHexTx(tx);
    // The zz replaces the two digits of the input count and keeps the length even, so the bad
    // digits alone cause that refusal.
    const std::string notHex[] = {"", "0", hex + "0", " " + hex, hex + " ", "0x" + hex, hex.substr(0, 8) + "zz" + hex.substr(10)};
    for (const std::string& text : notHex) {
        // Starting as a copy of the sample makes a partial write visible as a changed hash.
        CTransaction target = tx;
        EXPECT_FALSE(DecodeHexTx(target, text)) << text;
        EXPECT_EQ(target.GetHash(), tx.GetHash());
        EXPECT_EQ(target.vin.size(), 1u);
    }
}

TEST(TxHex, RefusesBytesThatDoNotHoldATransaction)
{
    const std::string hex = EncodeHexTx(SampleTx());
    // Adjacent literals join into one string and are split here by field. The last row has no
    // inputs, one output of amount 0 and a script length of fdffff, which is 65535, with no script
    // bytes after it.
    const std::string cases[] = {
        "00000000",                        // the input count is missing
        hex.substr(0, hex.size() - 2),     // lock time cut short
        "01000000" "01",                   // one input announced, none present
        "01000000" "fe00000001",           // compact size above the framework's limit
        "01000000" "feffffff01",           // a count the bytes cannot fill: no huge reservation
        "01000000" "00" "01" "0000000000000000" "fdffff", // script length runs past the end
    };
    for (const std::string& text : cases) {
        CTransaction target;
        EXPECT_FALSE(DecodeHexTx(target, text)) << text;
    }
}

CBlock SampleBlock(int32_t nVersion)
{
    CBlock block;
    block.nVersion = nVersion;
    block.hashPrevBlock = uint256S("aa");
    block.nTime = 1500000000;
    block.nBits = 0x1e0ffff0;
    block.nNonce = 7;
    return block;
}

std::string BlockHex(const CBlock& block)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << block;
    return HexEncode(ss.begin(), ss.end());
}

TEST(BlockHex, ReadsHeaderTransactionsAndKeepsMemoryOnlyFields)
{
    CBlock block = SampleBlock(0x2);
    block.vtx = {SampleTx(), SampleTx()};
    const std::string hex = BlockHex(block);

    CBlock target;
    // Three old transactions must give way to the two in the hex, while the two fields set below
    // are not part of the serialized block and must survive.
    target.vtx = {CTransaction(), CTransaction(), CTransaction()};
    target.fChecked = true;
    target.voutSuperblock.emplace_back(5, CScript());
    ASSERT_TRUE(DecodeHexBlk(target, hex + "00"));
    EXPECT_EQ(target.GetHash(), block.GetHash());
    ASSERT_EQ(target.vtx.size(), 2u);
    EXPECT_EQ(target.vtx[1].GetHash(), SampleTx().GetHash());
    EXPECT_FALSE(target.auxpow);
    EXPECT_TRUE(target.fChecked);
    EXPECT_EQ(target.voutSuperblock.size(), 1u);

    // No transactions at all is still a block.
    CBlock empty;
    ASSERT_TRUE(DecodeHexBlk(empty, BlockHex(SampleBlock(0x2))));
    EXPECT_TRUE(empty.vtx.empty());

    EXPECT_FALSE(DecodeHexBlk(target, hex.substr(0, hex.size() - 2)));
    EXPECT_FALSE(DecodeHexBlk(target, hex.substr(0, 160)));  // header without its count
    EXPECT_FALSE(DecodeHexBlk(target, "0x" + hex));
    EXPECT_FALSE(DecodeHexBlk(target, ""));
}

TEST(BlockHex, MergedMiningRecordIsReadWhenTheVersionFlagsIt)
{
    // The 80 header bytes with the flag and nothing more: the record is missing.
    const std::string header = BlockHex(SampleBlock(0x2)).substr(0, 160);
    std::string flagged = header;
    // The version comes first in little-endian order, so 02010000 is 0x102: the value 2 with the
    // flag bit 0x100.
    flagged.replace(0, 8, "02010000");
    CBlock target;
    EXPECT_FALSE(DecodeHexBlk(target, flagged));
    EXPECT_FALSE(DecodeHexBlk(target, flagged + "00"));

    CBlock block = SampleBlock(0x102);
    auto aux = std::make_shared<CAuxPow>();
    aux->txParentCoinbase = SampleTx();
    aux->vCoinbaseBranch = {uint256S("01")};
    aux->nCoinbaseIndex = 0;
    block.auxpow = aux;
    block.vtx = {SampleTx()};
    const std::string hex = BlockHex(block);
    ASSERT_TRUE(DecodeHexBlk(target, hex));
    // ASSERT ends the test here when the record is missing, before it is dereferenced.
    ASSERT_TRUE(target.auxpow);
    EXPECT_EQ(target.auxpow->txParentCoinbase.GetHash(), SampleTx().GetHash());
    EXPECT_EQ(target.auxpow->vCoinbaseBranch, aux->vCoinbaseBranch);
    EXPECT_EQ(BlockHex(target), hex);

    // An unflagged block read over it drops the record.
    ASSERT_TRUE(DecodeHexBlk(target, BlockHex(SampleBlock(0x2))));
    EXPECT_FALSE(target.auxpow);
}

} // namespace
