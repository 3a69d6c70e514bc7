/*
 * Loads stored blocks in layers, each adding a check. The overload taking a position parses the
 * bytes and tests the proof of work, and the one taking an index entry also compares the hash.
 * GetBlockHeader uses the latter for merged-mined blocks and otherwise builds the header from the
 * entry's own fields.
 */
#include "chain/block_read.h"

#include "chain/block_files.h"
#include "chain/chain.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "primitives/block.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log.h"

#include <exception>
#include <string>

bool ReadBlockFromDisk(CBlock& block, const CDiskBlockPos& pos, const Consensus::Params& consensusParams)
{
    // After a failure further down, block may be partly or wholly filled, so its content means
    // nothing unless the result is true.
    block.SetNull();
    // CAutoFile owns the handle and closes it on every return path.
    CAutoFile filein(OpenBlockFile(pos, true), SER_DISK, CLIENT_VERSION);
    if (filein.IsNull()) return error("ReadBlockFromDisk: OpenBlockFile failed for %s", pos.ToString());
    try {
        filein >> block;
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s at %s", "ReadBlockFromDisk", e.what(), pos.ToString());
    }
    std::string strReason;
    if (!CheckAuxPowProofOfWork(block, consensusParams, strReason)) {
        return error("ReadBlockFromDisk: Errors in block header at %s (%s)", pos.ToString(), strReason);
    }
    return true;
}

bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex, const Consensus::Params& consensusParams)
{
    const CDiskBlockPos pos = pindex->GetBlockPos();
    if (!ReadBlockFromDisk(block, pos, consensusParams)) return false;
    // Proof of work shows that some valid block lies at pos, not that it is this entry's.
    if (block.GetHash() != pindex->GetBlockHash()) {
        return error("ReadBlockFromDisk(CBlock&, CBlockIndex*): GetHash() doesn't match index for %s at %s",
                     pindex->ToString(), pos.ToString());
    }
    return true;
}

CBlockHeader CBlockIndex::GetBlockHeader() const
{
    // The entry has no merged-mining proof to copy, so the full header has to come from disk.
    if ((nStatus & BLOCK_HAVE_DATA) && (nVersion & BLOCK_VERSION_AUXPOW)) {
        CBlock block;
        if (ReadBlockFromDisk(block, this, Params().GetConsensus())) return block.GetBlockHeader();
        LogPrintf("%s: could not read AuxPoW block %s from disk\n", "GetBlockHeader", GetBlockHash().ToString());
    }
    // Also reached when that read failed; the header then has the AuxPoW version bit but no proof.
    CBlockHeader header;
    header.nVersion = nVersion;
    if (pprev) header.hashPrevBlock = pprev->GetBlockHash();
    header.hashMerkleRoot = hashMerkleRoot;
    header.nTime = nTime;
    header.nBits = nBits;
    header.nNonce = nNonce;
    return header;
}
