/*
 * Pins down the byte layout, sizes and hashes of block headers, auxpow records, whole blocks and
 * block locators. SampleHeader, SampleAuxPow and CountingHash build fixed objects, and Serialized
 * turns them into bytes that are measured, compared and read back. Version bit 0x100 runs through
 * the tests: it decides whether a record is written after the 80 header bytes, and the record
 * itself never enters the block hash. Other version bits choose the proof-of-work algorithm, which
 * the debug text is checked against.
 */
#include "crypto/hash.h"
#include "crypto/x11/x11.h"
#include "primitives/block.h"
#include "primitives/block_locator.h"
#include "primitives/hash_writer.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Byte i holds first + i, so a swapped or shifted hash field is visible in the raw bytes. Sums
// past 255 wrap through the cast.
uint256 CountingHash(unsigned char first)
{
    Bytes b(32);
    for (int i = 0; i < 32; ++i) b[i] = static_cast<unsigned char>(first + i);
    return uint256(b);
}

// Prev hash 00..1f, merkle root 20..3f, time 1500000000, bits 1e0ffff0, nonce 42.
CBlock SampleHeader(int32_t nVersion)
{
    CBlock block;
    block.nVersion = nVersion;
    block.hashPrevBlock = CountingHash(0);
    block.hashMerkleRoot = CountingHash(32);
    block.nTime = 1500000000;
    block.nBits = 0x1e0ffff0;
    block.nNonce = 42;
    return block;
}

// The hashes are counting patterns that do not link to each other, so the record suits
// serialization tests but not proof checks. Different start values and branch lengths make a
// mixed-up field show.
std::shared_ptr<CAuxPow> SampleAuxPow()
{
    auto aux = std::make_shared<CAuxPow>();
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vin[0].scriptSig = CScript() << Bytes(44, 0xfa);
    coinbase.vout.emplace_back(5000000000LL, CScript() << OP_TRUE);
    aux->txParentCoinbase = CTransaction(coinbase);
    aux->hashParentBlock = CountingHash(7);
    aux->vCoinbaseBranch = {CountingHash(1), CountingHash(2)};
    aux->nCoinbaseIndex = 0;
    aux->vChainBranch = {CountingHash(3)};
    aux->nChainBranchIndex = 5;
    aux->parentHeader.nVersion = 0x100 | 0x2; // flagged, yet still 80 bytes inside the record
    aux->parentHeader.nNonce = 99;
    return aux;
}

template <typename T>
Bytes Serialized(const T& obj, int nType = SER_NETWORK, int nVersion = PROTOCOL_VERSION)
{
    CDataStream ss(nType, nVersion);
    ss << obj;
    return Bytes(ss.begin(), ss.end());
}

TEST(BlockHeader, EightyBytesAndTheirHash)
{
    const CBlock header = SampleHeader(0x200);
    // The cast leaves out the transaction vector, whose empty count would add an 81st byte.
    const Bytes raw = Serialized(static_cast<const CBlockHeader&>(header));
    ASSERT_EQ(raw.size(), 80u);
    EXPECT_EQ(HexEncode(raw.begin(), raw.begin() + 4), "00020000");
    // Time 0x59682f00, bits 0x1e0ffff0 and nonce 0x2a, each little-endian.
    EXPECT_EQ(HexEncode(raw.end() - 12, raw.end()), "002f6859f0ff0f1e2a000000");
    EXPECT_EQ(header.GetHash().GetHex(), "d70b96332f257e37be88bf51ebe6bf93dee395081c913c18b1724b4f8b25ce1c");
    EXPECT_EQ(header.GetSerializeSize(SER_NETWORK, PROTOCOL_VERSION), 81u);

    CDataStream ss(raw, SER_NETWORK, PROTOCOL_VERSION);
    CBlockHeader back;
    ss >> back;
    EXPECT_EQ(back.GetHash(), header.GetHash());
    EXPECT_FALSE(back.auxpow);
}

TEST(BlockHeader, FlaggedWithoutRecordRefusesToBeWrittenOrSized)
{
    // 0x300 sets bit 0x100, which calls for a record, while auxpow is still null.
    const CBlock block = SampleHeader(0x300);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    try {
        ss << static_cast<const CBlockHeader&>(block);
        FAIL() << "a flagged header without its record was written";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("AuxPoW block header without its auxpow data"), std::string::npos);
    }
    EXPECT_EQ(ss.size(), 80u); // the base fields were already out
    // Sizing fails as writing does, so a caller must attach the record before asking for the size.
    EXPECT_THROW(block.GetSerializeSize(SER_NETWORK, PROTOCOL_VERSION), std::ios_base::failure);
    EXPECT_THROW(GetSerializeSize(block, SER_DISK, CLIENT_VERSION), std::ios_base::failure);
    // The block hash never looks at the record.
    EXPECT_EQ(block.GetHash().GetHex(), "c7f86dc8f20fb97c8ca5b0bc25b39920d098c24d03904e9fe12c35316336a38d");
}

TEST(BlockHeader, RecordRoundTripsAndStaysOutOfTheHash)
{
    CBlock block = SampleHeader(0x300);
    const uint256 hashWithoutRecord = block.GetHash();
    block.auxpow = SampleAuxPow();
    EXPECT_EQ(block.GetHash(), hashWithoutRecord);

    const Bytes raw = Serialized(block);
    const CAuxPow& aux = *block.auxpow;
    // In order: coinbase, parent hash, count and two coinbase branch hashes, index, count and one
    // chain branch hash, index, parent header. Besides the coinbase that is 218 bytes.
    const uint64_t recordSize = aux.txParentCoinbase.GetTotalSize() + 32 + 1 + 64 + 4 + 1 + 32 + 4 + 80;
    // The last byte is the count of the empty transaction vector, which follows the record.
    EXPECT_EQ(raw.size(), 80 + recordSize + 1);
    EXPECT_EQ(block.GetSerializeSize(SER_NETWORK, PROTOCOL_VERSION), raw.size());
    EXPECT_EQ(Serialized(aux).size(), recordSize);

    CBlock back;
    back.auxpow = std::make_shared<CAuxPow>(); // dropped, never reused
    // Holding the old record keeps its address in use; otherwise a new allocation could land there
    // and the comparison below would fail by chance.
    const auto previous = back.auxpow;
    CDataStream ss(raw, SER_NETWORK, PROTOCOL_VERSION);
    ss >> back;
    EXPECT_TRUE(ss.empty());
    ASSERT_TRUE(back.auxpow);
    EXPECT_NE(back.auxpow, previous);
    EXPECT_EQ(back.auxpow->txParentCoinbase.GetHash(), aux.txParentCoinbase.GetHash());
    EXPECT_EQ(back.auxpow->hashParentBlock, aux.hashParentBlock);
    EXPECT_EQ(back.auxpow->vCoinbaseBranch, aux.vCoinbaseBranch);
    EXPECT_EQ(back.auxpow->nCoinbaseIndex, 0);
    EXPECT_EQ(back.auxpow->vChainBranch, aux.vChainBranch);
    EXPECT_EQ(back.auxpow->nChainBranchIndex, 5);
    EXPECT_EQ(back.auxpow->parentHeader.GetHash(), aux.parentHeader.GetHash());
    EXPECT_EQ(Serialized(back), raw);

    // Copies share the one record.
    const CBlock copy = back;
    const CBlockHeader header = back.GetBlockHeader();
    // These compare pointers, not contents, so a change made through one copy shows in all of
    // them.
    EXPECT_EQ(copy.auxpow, back.auxpow);
    EXPECT_EQ(header.auxpow, back.auxpow);
    EXPECT_EQ(CBlock(header).auxpow, back.auxpow);

    // An unflagged header read over it leaves the record empty.
    CDataStream plain(Serialized(SampleHeader(0x200)), SER_NETWORK, PROTOCOL_VERSION);
    plain >> back;
    EXPECT_FALSE(back.auxpow);

    // A record cut short fails; the header keeps a partly filled record.
    CDataStream cut(Bytes(raw.begin(), raw.end() - 10), SER_NETWORK, PROTOCOL_VERSION);
    // The ten missing bytes are the transaction count and the last nine bytes of the parent
    // header, so reading stops inside the record.
    CBlock partial;
    EXPECT_THROW(cut >> partial, std::ios_base::failure);
}

TEST(BlockHeader, UnflaggedHeaderDropsItsRecordWhenWritten)
{
    CBlock block = SampleHeader(0x200);
    block.auxpow = SampleAuxPow();
    // The version bit decides, not the pointer: 80 header bytes and an empty count, with the
    // record silently left out.
    EXPECT_EQ(Serialized(block).size(), 81u);
    EXPECT_EQ(CAuxPow().nCoinbaseIndex, -1);
    EXPECT_EQ(CAuxPow().nChainBranchIndex, 0);
}

TEST(Block, EmptySizeTransactionsAndMemoryOnlyFields)
{
    CBlock empty;
    EXPECT_EQ(empty.GetSerializeSize(SER_NETWORK, PROTOCOL_VERSION), 81u);
    EXPECT_TRUE(empty.IsNull());

    CBlock block = SampleHeader(0x200);
    CMutableTransaction tx;
    tx.vin.resize(1);
    tx.vout.emplace_back(1, CScript() << OP_1);
    block.vtx.emplace_back(tx);
    // A lock time has a fixed width, so the two transactions get different hashes but equal sizes,
    // which the size check below relies on.
    tx.nLockTime = 9;
    block.vtx.emplace_back(tx);
    const Bytes raw = Serialized(block);
    EXPECT_EQ(raw.size(), 80 + 1 + 2 * block.vtx[0].GetTotalSize());
    EXPECT_EQ(Serialized(block, SER_DISK, CLIENT_VERSION), raw);

    CBlock back;
    back.fChecked = true;
    back.txoutMasternode = CTxOut(5, CScript());
    // Seven stale entries show that reading replaces the vector instead of appending to it.
    back.vtx.resize(7);
    CDataStream ss(raw, SER_DISK, CLIENT_VERSION);
    ss >> back;
    ASSERT_EQ(back.vtx.size(), 2u);
    EXPECT_EQ(back.vtx[1].GetHash(), block.vtx[1].GetHash());
    EXPECT_TRUE(back.fChecked);            // reading leaves memory-only fields alone
    EXPECT_EQ(back.txoutMasternode.nValue, 5);

    back.voutSuperblock.emplace_back(3, CScript());
    // Unlike reading, SetNull also resets the memory-only fields.
    back.SetNull();
    EXPECT_FALSE(back.fChecked);
    EXPECT_EQ(back.txoutMasternode.nValue, -1);
    EXPECT_EQ(back.txoutMasternode.nRounds, -10);
    EXPECT_TRUE(back.vtx.empty());
    EXPECT_TRUE(back.voutSuperblock.empty());
    EXPECT_EQ(back.nVersion, 0);
}

TEST(Block, DebugTextPrintsTheHashOfTheAlgorithm)
{
    // A null powHash means that the loop works out the expected hash with HashX11 over the 80
    // header bytes.
    const struct {
        int32_t nVersion;
        const char* powHash;
    } cases[] = {
        {0x200, "d70b96332f257e37be88bf51ebe6bf93dee395081c913c18b1724b4f8b25ce1c"}, // double SHA-256
        {0x600, "d0f0106b741c79b971c9726b060668b10aa74a5c86cd20760672ac4b6046c802"}, // scrypt
        {0, "0d93e713d225710046daafe1cd0615435abf7a33ca44124e2994ad73c004bbe2"},     // scrypt
        {0x400, nullptr},                                                           // X11
    };
    for (const auto& c : cases) {
        CBlock block = SampleHeader(c.nVersion);
        CMutableTransaction tx;
        tx.nLockTime = 1;
        block.vtx.emplace_back(tx);
        block.vtx.emplace_back(CMutableTransaction());

        std::string pow;
        if (c.powHash) {
            pow = c.powHash;
        } else {
            unsigned char header[80];
            block.GetHeaderBytes(header);
            pow = HashX11(header, header + 80).GetHex();
            // Guards against a block whose proof-of-work hash falls back to the identity hash.
            EXPECT_NE(pow, block.GetHash().GetHex());
        }
        // The hash field shows the proof-of-work hash and the version is in decimal, so 0x200
        // prints as 512.
        const std::string expected =
            "CBlock(hash=" + pow + ", ver=" + std::to_string(c.nVersion) + ", hashPrevBlock=" +
            block.hashPrevBlock.GetHex() + ", hashMerkleRoot=" + block.hashMerkleRoot.GetHex() +
            ", nTime=1500000000, nBits=1e0ffff0, nNonce=42, vtx=2)\n  " + block.vtx[0].ToString() + "\n  " +
            block.vtx[1].ToString() + "\n";
        EXPECT_EQ(block.ToString(), expected) << c.nVersion;
    }
    EXPECT_EQ(SampleHeader(0x800).GetPoWHash(), SampleHeader(0x800).GetPoWHash());
    EXPECT_NE(SampleHeader(0x600).GetPoWHash(), SampleHeader(0x600).GetHash());
    // The bare header gives the same proof-of-work hash as its block.
    for (int32_t nVersion : {0x200, 0x400, 0x600}) {
        const CBlock block = SampleHeader(nVersion);
        const CBaseBlockHeader& header = block;
        // Copying to the base class slices off transactions and record, so the result can depend
        // on the header fields alone.
        EXPECT_EQ(CBaseBlockHeader(header).GetPoWHash(), block.GetPoWHash()) << nVersion;
    }
}

TEST(BlockLocator, CarriesTheStreamVersionExceptWhenHashing)
{
    const CBlockLocator locator({CountingHash(9), CountingHash(1)});
    for (int nType : {SER_NETWORK, SER_DISK}) {
        const int nVersion = nType == SER_DISK ? CLIENT_VERSION : PROTOCOL_VERSION;
        const Bytes raw = Serialized(locator, nType, nVersion);
        // Four version bytes, one count byte and two hashes of 32 bytes.
        ASSERT_EQ(raw.size(), 4u + 1 + 64);
        EXPECT_EQ(ReadLE32(raw.data()), static_cast<uint32_t>(nVersion));
        EXPECT_EQ(raw[4], 2);
        CDataStream ss(raw, nType, nVersion);
        CBlockLocator back;
        ss >> back;
        EXPECT_EQ(back.vHave, locator.vHave);
    }
    // Without the version the hash of a locator stays the same across protocol versions.
    const Bytes hashed = Serialized(locator, SER_GETHASH, PROTOCOL_VERSION);
    EXPECT_EQ(hashed.size(), 1u + 64);
    EXPECT_EQ(SerializeHash(locator), Hash(hashed.begin(), hashed.end()));
    EXPECT_TRUE(CBlockLocator().IsNull());
}

} // namespace
