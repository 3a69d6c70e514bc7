/*
 * Checks signatures and lock times for one input of one transaction. CheckSig separates the
 * hash-type byte from the signature, gets the digest from the hash cache or by hashing directly,
 * and ends in the virtual VerifySignature, so an override can replace the curve step alone and
 * still receive a parsed key and a finished digest. The two lock-time checks need no digest: they
 * compare the script's operand with fields of the transaction.
 */
#include "script/sigchecker.h"

#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "primitives/script.h"
#include "primitives/script_num.h"
#include "script/sighash.h"
#include "script/sighash_cache.h"

#include <cstdint>

bool TransactionSignatureChecker::VerifySignature(const std::vector<unsigned char>& vchSig,
                                                  const CPubKey& pubkey, const uint256& sighash) const
{
    return pubkey.Verify(sighash, vchSig);
}

bool TransactionSignatureChecker::CheckSig(const std::vector<unsigned char>& vchSigIn,
                                           const std::vector<unsigned char>& vchPubKey, const CScript& scriptCode,
                                           int flags) const
{
    const CPubKey pubkey(vchPubKey);
    if (!pubkey.IsValid()) return false;

    if (vchSigIn.empty()) return false;
    // The empty check has to come first, because end() - 1 and back() are undefined on an empty
    // vector. A one-byte push leaves an empty signature, which still goes on to VerifySignature.
    std::vector<unsigned char> vchSig(vchSigIn.begin(), vchSigIn.end() - 1);
    const int nHashType = vchSigIn.back();

    const uint256 sighash = sighashCache != nullptr ? sighashCache->Hash(scriptCode, nIn, nHashType, flags)
                                                    : SignatureHash(scriptCode, *txTo, nIn, nHashType, flags);
    return VerifySignature(vchSig, pubkey, sighash);
}

bool TransactionSignatureChecker::CheckLockTime(const CScriptNum& nLockTime) const
{
    if (nIn >= txTo->vin.size()) return false;
    const int64_t nTxLockTime = txTo->nLockTime;

    // Heights and times cannot be compared with each other.
    if (!((nTxLockTime < int64_t{LOCKTIME_THRESHOLD} && nLockTime < int64_t{LOCKTIME_THRESHOLD}) ||
          (nTxLockTime >= int64_t{LOCKTIME_THRESHOLD} && nLockTime >= int64_t{LOCKTIME_THRESHOLD})))
        return false;
    // For two heights, an operand of 100 passes this line when the transaction's lock time is 100
    // or more and is refused at 99.
    if (nLockTime > nTxLockTime) return false;

    // A final input would let the transaction in whatever its lock time says.
    return txTo->vin[nIn].nSequence != CTxIn::SEQUENCE_FINAL;
}

bool TransactionSignatureChecker::CheckSequence(const CScriptNum& nSequence) const
{
    if (nIn >= txTo->vin.size()) return false;
    const int64_t txToSequence = txTo->vin[nIn].nSequence;

    // Relative lock times only exist from version 2 on, the version read as unsigned.
    if (static_cast<uint32_t>(txTo->nVersion) < 2) return false;
    if (txToSequence & int64_t{CTxIn::SEQUENCE_LOCKTIME_DISABLE_FLAG}) return false;

    // Bits outside the type flag and the value are dropped from both sides, so they cannot
    // influence the comparisons below.
    const int64_t nLockTimeMask = int64_t{CTxIn::SEQUENCE_LOCKTIME_TYPE_FLAG} | int64_t{CTxIn::SEQUENCE_LOCKTIME_MASK};
    const int64_t txToSequenceMasked = txToSequence & nLockTimeMask;
    const CScriptNum nSequenceMasked = nSequence & nLockTimeMask;

    // After masking, a number reaches the type flag only when that bit is set, so this refuses to
    // compare a block count with a time span.
    if (!((txToSequenceMasked < int64_t{CTxIn::SEQUENCE_LOCKTIME_TYPE_FLAG} && nSequenceMasked < int64_t{CTxIn::SEQUENCE_LOCKTIME_TYPE_FLAG}) ||
          (txToSequenceMasked >= int64_t{CTxIn::SEQUENCE_LOCKTIME_TYPE_FLAG} && nSequenceMasked >= int64_t{CTxIn::SEQUENCE_LOCKTIME_TYPE_FLAG})))
        return false;
    return !(nSequenceMasked > txToSequenceMasked);
}
