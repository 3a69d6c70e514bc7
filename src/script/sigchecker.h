// The signature checkers: the interpreter's window on the transaction being verified. The
// interpreter hands them signatures, keys and lock-time operands and gets yes or no back; a "no"
// is never an error of its own.
#ifndef ZORVANE_SCRIPT_SIGCHECKER_H
#define ZORVANE_SCRIPT_SIGCHECKER_H

#include "primitives/transaction.h"

#include <vector>

class CPubKey;
class CScript;
class CScriptNum;
class SigHashCache;
class uint256;

// The checker that accepts nothing: every operation answers false. Used where scripts run
// without a transaction (standardness checks, signature merging).
class BaseSignatureChecker
{
public:
    // vchSig ends with its hash-type byte; vchPubKey is the raw key push; scriptCode is what the
    // signature hash covers.
    virtual bool CheckSig(const std::vector<unsigned char>& vchSig, const std::vector<unsigned char>& vchPubKey,
                          const CScript& scriptCode, int flags) const
    {
        (void)vchSig, (void)vchPubKey, (void)scriptCode, (void)flags;
        return false;
    }
    // nLockTime is the non-negative operand of OP_CHECKLOCKTIMEVERIFY.
    virtual bool CheckLockTime(const CScriptNum& nLockTime) const
    {
        (void)nLockTime;
        return false;
    }
    // nSequence is the non-negative operand of OP_CHECKSEQUENCEVERIFY, bit 31 clear.
    virtual bool CheckSequence(const CScriptNum& nSequence) const
    {
        (void)nSequence;
        return false;
    }
    virtual ~BaseSignatureChecker() = default;
};

// Checks against input nIn of *txTo. The transaction is not owned and must outlive the checker.
// An nIn that is not an input of *txTo is not an error: signatures are then checked against the
// digest "one" and both lock-time checks refuse. With sighashCacheIn (built over *txTo, not owned,
// outliving the checker) the signature hashes come from it: the same digests, computed faster.
class TransactionSignatureChecker : public BaseSignatureChecker
{
public:
    TransactionSignatureChecker(const CTransaction* txToIn, unsigned int nInIn,
                                const SigHashCache* sighashCacheIn = nullptr)
        : txTo(txToIn), nIn(nInIn), sighashCache(sighashCacheIn)
    {
    }

    bool CheckSig(const std::vector<unsigned char>& vchSig, const std::vector<unsigned char>& vchPubKey,
                  const CScript& scriptCode, int flags) const override;
    bool CheckLockTime(const CScriptNum& nLockTime) const override;
    bool CheckSequence(const CScriptNum& nSequence) const override;

    // The elliptic-curve step: vchSig without its hash-type byte, verified leniently (any DER the
    // key code parses, normalised to low S). Overridden by the caching checker. Needs a live
    // ECCVerifyHandle.
    virtual bool VerifySignature(const std::vector<unsigned char>& vchSig, const CPubKey& vchPubKey,
                                 const uint256& sighash) const;

private:
    const CTransaction* txTo;
    unsigned int nIn;
    const SigHashCache* sighashCache;
};

// A TransactionSignatureChecker over its own immutable copy of a mutable transaction.
class MutableTransactionSignatureChecker : public TransactionSignatureChecker
{
public:
    MutableTransactionSignatureChecker(const CMutableTransaction* txToIn, unsigned int nInIn)
        : TransactionSignatureChecker(&txTo, nInIn), txTo(*txToIn)
    {
    }

private:
    const CTransaction txTo;
};

#endif // ZORVANE_SCRIPT_SIGCHECKER_H
