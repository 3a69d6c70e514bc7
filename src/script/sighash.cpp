/*
 * Computes the digest a signature commits to by streaming a modified form of the transaction into
 * a hash writer, without copying or editing the transaction itself. The hash type decides which
 * inputs, outputs and sequence numbers are written in full, blanked or left out. Field order and
 * the written counts are part of the digest, and SigHashCache::Hash has to produce the same bytes
 * for the types it handles, so the two must change together.
 */
#include "script/sighash.h"

#include "primitives/hash_writer.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/script_flags.h"
#include "script/sighash_parts.h"
#include "serialize/serialize.h"

const std::map<unsigned char, std::string> mapSigHashTypeNames = {
    {static_cast<unsigned char>(SIGHASH_ALL), "ALL"},
    {static_cast<unsigned char>(SIGHASH_ALL | SIGHASH_ANYONECANPAY), "ALL|ANYONECANPAY"},
    {static_cast<unsigned char>(SIGHASH_NONE), "NONE"},
    {static_cast<unsigned char>(SIGHASH_NONE | SIGHASH_ANYONECANPAY), "NONE|ANYONECANPAY"},
    {static_cast<unsigned char>(SIGHASH_SINGLE), "SINGLE"},
    {static_cast<unsigned char>(SIGHASH_SINGLE | SIGHASH_ANYONECANPAY), "SINGLE|ANYONECANPAY"},
};

namespace {

const uint256& DigestOne()
{
    static const uint256 one = [] {
        uint256 v;
        *v.begin() = 1;
        return v;
    }();
    return one;
}

} // namespace

uint256 SignatureHash(const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType,
                      int flags)
{
    if (nIn >= txTo.vin.size()) return DigestOne();

    // For example, 0xc3 gives base type 3, SINGLE, while its bits 0x80 and 0x40 stay separate as
    // ANYONECANPAY and FORKID.
    const int nBaseType = nHashType & 0x1f;
    const bool fAnyoneCanPay = (nHashType & SIGHASH_ANYONECANPAY) != 0;
    const bool fHashSingle = nBaseType == SIGHASH_SINGLE;
    const bool fHashNone = nBaseType == SIGHASH_NONE;
    // This return also keeps vout[i] in range below, where SINGLE writes nIn + 1 outputs.
    if (fHashSingle && nIn >= txTo.vout.size()) return DigestOne();

    CHashWriter ss(SER_GETHASH, 0);
    ss << txTo.nVersion;

    const unsigned int nInputs = fAnyoneCanPay ? 1 : static_cast<unsigned int>(txTo.vin.size());
    WriteCompactSize(ss, nInputs);
    for (unsigned int nInput = 0; nInput < nInputs; ++nInput) {
        const unsigned int i = fAnyoneCanPay ? nIn : nInput;
        const CTxIn& in = txTo.vin[i];
        ss << in.prevout.hash << in.prevout.n;
        if (i == nIn) {
            sighash_parts::WriteScriptCode(ss, scriptCode);
        } else {
            WriteCompactSize(ss, 0);
        }
        // Zeroing the other inputs' sequence numbers leaves them free to change without
        // invalidating a NONE or SINGLE signature.
        const uint32_t nSequence = (i != nIn && (fHashSingle || fHashNone)) ? 0 : in.nSequence;
        ss << nSequence;
    }

    const unsigned int nOutputs =
        fHashNone ? 0 : (fHashSingle ? nIn + 1 : static_cast<unsigned int>(txTo.vout.size()));
    WriteCompactSize(ss, nOutputs);
    for (unsigned int i = 0; i < nOutputs; ++i) {
        // With SINGLE and nIn = 2 the count is 3: outputs 0 and 1 become value -1 with an empty
        // script, and output 2 is written in full.
        if (fHashSingle && i != nIn) {
            ss << static_cast<int64_t>(-1);
            WriteCompactSize(ss, 0);
        } else {
            ss << txTo.vout[i];
        }
    }

    ss << txTo.nLockTime << sighash_parts::SerializedHashType(nHashType, flags);
    return ss.GetHash();
}
