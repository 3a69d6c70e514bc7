#include "script/sigchecker.h"

#include "key/pubkey.h"
#include "primitives/script.h"
#include "primitives/script_num.h"
#include "script/sighash.h"

#include <cstdint>

namespace {
// Lock times below this are block heights, at or above it UNIX times.
constexpr int64_t kLockTimeThreshold = 500000000;
// Relative lock times carried by an input's sequence: bit 31 disables them, bit 22 chooses time
// units over blocks, the low 16 bits are the amount.
constexpr int64_t kSequenceLockTimeDisableFlag = int64_t{1} << 31;
constexpr int64_t kSequenceLockTimeTypeFlag = int64_t{1} << 22;
constexpr int64_t kSequenceLockTimeMask = 0x0000ffff;
} // namespace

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
    std::vector<unsigned char> vchSig(vchSigIn.begin(), vchSigIn.end() - 1);
    const int nHashType = vchSigIn.back();

    const uint256 sighash = SignatureHash(scriptCode, *txTo, nIn, nHashType, flags);
    return VerifySignature(vchSig, pubkey, sighash);
}

bool TransactionSignatureChecker::CheckLockTime(const CScriptNum& nLockTime) const
{
    if (nIn >= txTo->vin.size()) return false;
    const int64_t nTxLockTime = txTo->nLockTime;

    // Heights and times cannot be compared with each other.
    if (!((nTxLockTime < kLockTimeThreshold && nLockTime < kLockTimeThreshold) ||
          (nTxLockTime >= kLockTimeThreshold && nLockTime >= kLockTimeThreshold)))
        return false;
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
    if (txToSequence & kSequenceLockTimeDisableFlag) return false;

    const int64_t nLockTimeMask = kSequenceLockTimeTypeFlag | kSequenceLockTimeMask;
    const int64_t txToSequenceMasked = txToSequence & nLockTimeMask;
    const CScriptNum nSequenceMasked = nSequence & nLockTimeMask;

    if (!((txToSequenceMasked < kSequenceLockTimeTypeFlag && nSequenceMasked < kSequenceLockTimeTypeFlag) ||
          (txToSequenceMasked >= kSequenceLockTimeTypeFlag && nSequenceMasked >= kSequenceLockTimeTypeFlag)))
        return false;
    return !(nSequenceMasked > txToSequenceMasked);
}
