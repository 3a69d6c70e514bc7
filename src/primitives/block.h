// Block headers, the merged-mining record and blocks, with their binary form:
//
//   header:  nVersion int32 | hashPrevBlock 32 | hashMerkleRoot 32 | nTime u32 | nBits u32 |
//            nNonce u32  (80 bytes)  | CAuxPow, only when nVersion has BLOCK_VERSION_AUXPOW
//   CAuxPow: txParentCoinbase (a transaction) | hashParentBlock 32 | vCoinbaseBranch (compact
//            count + 32 each) | nCoinbaseIndex int32 | vChainBranch (compact count + 32 each) |
//            nChainBranchIndex int32 | parentHeader (80 bytes, never a record of its own)
//   block:   header | compact-size #transactions | the transactions
//
// The same bytes for every serialization type and version. The block hash is the double SHA-256
// of the 80 header bytes whatever the proof-of-work algorithm; the record never enters it.
// Reading malformed data throws std::ios_base::failure and leaves the object partly overwritten.
#ifndef ZORVANE_PRIMITIVES_BLOCK_H
#define ZORVANE_PRIMITIVES_BLOCK_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "primitives/transaction.h"

#include <cstdint>
#include <ios>
#include <memory>
#include <string>
#include <vector>

// Bits of the header version that the block types and validation read.
inline constexpr int32_t BLOCK_VERSION_AUXPOW = 0x100;   // the header carries a CAuxPow
inline constexpr int32_t BLOCK_VERSION_ALGO = 0xE00;     // the proof-of-work algorithm
inline constexpr int32_t BLOCK_VERSION_SHA256D = 0x200;  // double SHA-256
inline constexpr int32_t BLOCK_VERSION_X11 = 0x400;      // the X11 chain; any other value: scrypt

// The 80 header bytes.
class CBaseBlockHeader
{
public:
    int32_t nVersion;
    uint256 hashPrevBlock;
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;

    static constexpr size_t SIZE = 80;

    CBaseBlockHeader() { SetNull(); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nVersion, hashPrevBlock, hashMerkleRoot, nTime, nBits, nNonce);
    }

    void SetNull()
    {
        nVersion = 0;
        hashPrevBlock.SetNull();
        hashMerkleRoot.SetNull();
        nTime = 0;
        nBits = 0;
        nNonce = 0;
    }
    bool IsNull() const { return nBits == 0; }

    // The block hash: double SHA-256 of the 80 bytes.
    uint256 GetHash() const;

    // The 80 serialized bytes, the input of every proof-of-work hash.
    void GetHeaderBytes(unsigned char out[SIZE]) const;

    // The proof-of-work hash of the header by the algorithm bits of its version: double SHA-256
    // (0x200), X11 (0x400), scrypt (anything else, 0 included).
    uint256 GetPoWHash() const;

    // Whether the version carries the merged-mining flag.
    bool IsAuxpow() const { return (nVersion & BLOCK_VERSION_AUXPOW) != 0; }
};

// The merged-mining proof: the parent chain's coinbase, the branches that tie it to the parent
// block and this block's hash to the parent coinbase's chain merkle root, and the parent header.
// Stored, copied, read, written and sized here; its rules are validation's.
class CAuxPow
{
public:
    CTransaction txParentCoinbase;
    uint256 hashParentBlock;
    std::vector<uint256> vCoinbaseBranch;
    int32_t nCoinbaseIndex = -1;
    std::vector<uint256> vChainBranch;
    int32_t nChainBranchIndex = 0;
    CBaseBlockHeader parentHeader;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        // parentHeader is a CBaseBlockHeader: its own flag never pulls in a record.
        READWRITE(txParentCoinbase, hashParentBlock, vCoinbaseBranch, nCoinbaseIndex, vChainBranch,
                  nChainBranchIndex, parentHeader);
    }
};

// A header with its optional merged-mining record. Copies share one CAuxPow, which is never
// changed after it has been read.
class CBlockHeader : public CBaseBlockHeader
{
public:
    std::shared_ptr<const CAuxPow> auxpow;

    CBlockHeader() = default;

    // Rows 1-6, then the record when the flag is set. A flagged header without a record throws
    // std::ios_base::failure "AuxPoW block header without its auxpow data" after the 80 bytes
    // have reached the stream; an unflagged header is written without its record.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        CBaseBlockHeader::Serialize(s);
        if (IsAuxpow()) {
            if (!auxpow) throw std::ios_base::failure("AuxPoW block header without its auxpow data");
            ::Serialize(s, *auxpow);
        }
    }

    // A flagged header gets a newly allocated record (a previous one is dropped, never reused);
    // an unflagged one ends with auxpow empty.
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        CBaseBlockHeader::Unserialize(s);
        if (IsAuxpow()) {
            auto record = std::make_shared<CAuxPow>();
            auxpow = record;
            ::Unserialize(s, *record);
        } else {
            auxpow.reset();
        }
    }

    // Throws as Serialize does.
    uint64_t GetSerializeSize(int nType, int nVersionIn) const
    {
        CSizeComputer sc(nType, nVersionIn);
        Serialize(sc);
        return sc.size();
    }

    void SetNull()
    {
        CBaseBlockHeader::SetNull();
        auxpow.reset();
    }
};

// A header with its transactions, plus the payments that block assembly adds to a new block's
// coinbase and the validation flag: these three live in memory only and are copied with the
// block.
class CBlock : public CBlockHeader
{
public:
    std::vector<CTransaction> vtx;

    CTxOut txoutMasternode;              // the masternode payment (null when there is none)
    std::vector<CTxOut> voutSuperblock;  // the superblock payments
    // Passed the context-free checks with proof of work and merkle root; a cache of the check,
    // so the check may set it on a block it otherwise only reads.
    mutable bool fChecked;

    CBlock() { SetNull(); }
    // The header's fields, sharing its record.
    explicit CBlock(const CBlockHeader& header)
    {
        SetNull();
        static_cast<CBlockHeader&>(*this) = header;
    }

    // The header, then the transactions. Reading leaves the memory-only fields as they were.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        CBlockHeader::Serialize(s);
        ::Serialize(s, vtx);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        CBlockHeader::Unserialize(s);
        ::Unserialize(s, vtx);
    }
    // The size the block size limit measures, merged-mining record included. Throws as
    // CBlockHeader::Serialize does for a flagged header without its record.
    uint64_t GetSerializeSize(int nType, int nVersionIn) const
    {
        CSizeComputer sc(nType, nVersionIn);
        Serialize(sc);
        return sc.size();
    }

    void SetNull()
    {
        CBlockHeader::SetNull();
        vtx.clear();
        txoutMasternode = CTxOut();
        voutSuperblock.clear();
        fChecked = false;
    }

    CBlockHeader GetBlockHeader() const { return *this; }

    // "CBlock(hash=<PoW hash>, ver=..., ..., vtx=n)\n", then each transaction's text indented by
    // two spaces.
    std::string ToString() const;
};

#endif // ZORVANE_PRIMITIVES_BLOCK_H
