/*
 * Derives both hashes of a header and the text form of a block. GetHeaderBytes runs the header's
 * own serialization into a fixed buffer, so the proof-of-work algorithms see the same bytes as the
 * block hash.
 */
#include "primitives/block.h"

#include "crypto/scrypt.h"
#include "crypto/x11/x11.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"
#include "util/format.h"

#include <cassert>
#include <cstring>

namespace {
// A sink over the fixed 80-byte header buffer.
class HeaderBytesWriter
{
public:
    explicit HeaderBytesWriter(unsigned char* out) : m_out(out) {}
    void write(const char* pch, size_t n)
    {
        // Checked before the copy, so a header that outgrew SIZE stops here instead of overrunning
        // the caller's buffer.
        assert(m_pos + n <= CBaseBlockHeader::SIZE);
        std::memcpy(m_out + m_pos, pch, n);
        m_pos += n;
    }
    int GetType() const { return SER_GETHASH; }
    int GetVersion() const { return PROTOCOL_VERSION; }
    size_t Written() const { return m_pos; }

private:
    unsigned char* m_out;
    size_t m_pos = 0;
};
} // namespace

// Here *this is the base header even when called on a CBlock, which keeps the merged-mining record
// out.
uint256 CBaseBlockHeader::GetHash() const { return SerializeHash(*this); }

void CBaseBlockHeader::GetHeaderBytes(unsigned char out[SIZE]) const
{
    HeaderBytesWriter writer(out);
    Serialize(writer);
    assert(writer.Written() == SIZE);
}

uint256 CBaseBlockHeader::GetPoWHash() const
{
    unsigned char header[SIZE];
    GetHeaderBytes(header);
    // Version 0x302 masks to 0x200, double SHA-256; 0x600 has both bits set, matches neither case
    // and falls to scrypt.
    switch (nVersion & BLOCK_VERSION_ALGO) {
    case BLOCK_VERSION_SHA256D:
        return GetHash();
    case BLOCK_VERSION_X11:
        return HashX11(header, header + sizeof(header));
    default:
        return ScryptPowHash(header);
    }
}

std::string CBlock::ToString() const
{
    std::string str = FormatToString(
        "CBlock(hash=%s, ver=%d, hashPrevBlock=%s, hashMerkleRoot=%s, nTime=%u, nBits=%08x, nNonce=%u, vtx=%u)\n",
        GetPoWHash().ToString(), nVersion, hashPrevBlock.ToString(), hashMerkleRoot.ToString(), nTime, nBits, nNonce,
        vtx.size());
    for (const CTransaction& tx : vtx) str += "  " + tx.ToString() + "\n";
    return str;
}
