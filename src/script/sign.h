// Filling in the scriptSig of a transaction input for any standard output script with keys and
// redeem scripts from a key store, and merging two partly signed scriptSigs of one input.
// Nothing here logs or throws; a failure to sign is a false result with the scriptSig left as
// far as it got (a partial multisig keeps its signatures, a pay-to-script-hash input its
// redeem-script push), so that another party can complete it with CombineSignatures.
#ifndef ZORVANE_SCRIPT_SIGN_H
#define ZORVANE_SCRIPT_SIGN_H

#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"

#include <vector>

class CKeyID;
class CKeyStore;

// Makes one signature for one key. Holds the key store it reads from; does not own it.
class BaseSignatureCreator
{
protected:
    const CKeyStore* keystore;

public:
    explicit BaseSignatureCreator(const CKeyStore* keystoreIn) : keystore(keystoreIn) {}
    const CKeyStore& KeyStore() const { return *keystore; }
    virtual ~BaseSignatureCreator() {}
    // The checker that verifies what this creator makes.
    virtual const BaseSignatureChecker& Checker() const = 0;
    // The signature (hash-type byte appended) of keyid over scriptCode; false when it cannot sign.
    virtual bool CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& keyid, const CScript& scriptCode) const = 0;
};

// Real signatures over input nIn of txTo. Every signature carries SIGHASH_FORKID on top of the
// caller's hash type and is hashed with the fork id. txTo and the store must outlive the creator.
class TransactionSignatureCreator : public BaseSignatureCreator
{
    const CTransaction* txTo;
    unsigned int nIn;
    int nHashType;
    const TransactionSignatureChecker checker;

public:
    TransactionSignatureCreator(const CKeyStore* keystoreIn, const CTransaction* txToIn, unsigned int nInIn,
                                int nHashTypeIn = SIGHASH_ALL);
    const BaseSignatureChecker& Checker() const override { return checker; }
    bool CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& keyid, const CScript& scriptCode) const override;
};

// Placeholder signatures of the largest size a real one reaches (72 bytes with the hash type),
// checked by a checker that accepts every signature: for sizing unsigned transactions and for
// asking whether a script is solvable. The size never falls short of the real signature's.
class DummySignatureCreator : public BaseSignatureCreator
{
public:
    explicit DummySignatureCreator(const CKeyStore* keystoreIn) : BaseSignatureCreator(keystoreIn) {}
    const BaseSignatureChecker& Checker() const override;
    bool CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& keyid, const CScript& scriptCode) const override;
};

// The size of the placeholder: the longest low-S DER signature (R of 33 bytes, S of 32) plus
// the hash-type byte.
static const size_t DUMMY_SIGNATURE_SIZE = 72;

// Signs fromPubKey into scriptSig by its shape and verifies the result under the standard
// signing flags. True when scriptSig is complete and verifies.
bool ProduceSignature(const BaseSignatureCreator& creator, const CScript& fromPubKey, CScript& scriptSig);

// Signs input nIn of txTo (spending fromPubKey) with base hash type nHashType.
// Requires nIn < txTo.vin.size() (the process stops otherwise).
bool SignSignature(const CKeyStore& keystore, const CScript& fromPubKey, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType = SIGHASH_ALL);
// As above, spending output txTo.vin[nIn].prevout.n of txFrom, which must exist.
bool SignSignature(const CKeyStore& keystore, const CTransaction& txFrom, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType = SIGHASH_ALL);

// Merges two scriptSigs of input nIn of txTo that spend scriptPubKey. Never fails: a scriptSig
// that does not evaluate contributes whatever its evaluation left.
CScript CombineSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                          const CScript& scriptSig1, const CScript& scriptSig2);
// The same with the checker that decides which multisig key each signature belongs to.
CScript CombineSignatures(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                          const CScript& scriptSig1, const CScript& scriptSig2);

#endif // ZORVANE_SCRIPT_SIGN_H
