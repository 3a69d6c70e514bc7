#include "script/sign.h"

#include "key/key.h"
#include "key/pubkey.h"
#include "script/keystore.h"
#include "script/script_flags.h"
#include "script/standard.h"

#include <cassert>
#include <map>
#include <set>

namespace {

using valtype = std::vector<unsigned char>;
using Solutions = std::vector<valtype>;

// Every signature made is verified under the standard flags before it is handed out.
constexpr unsigned int SIGNING_VERIFY_FLAGS = STANDARD_SCRIPT_VERIFY_FLAGS;

// Accepts every signature; lock-time and sequence checks keep the base refusal.
class DummySignatureChecker : public BaseSignatureChecker
{
public:
    bool CheckSig(const std::vector<unsigned char>&, const std::vector<unsigned char>&, const CScript&,
                  int) const override
    {
        return true;
    }
};

const DummySignatureChecker dummyChecker;

// Strict DER, low S, hash type SIGHASH_ALL | SIGHASH_FORKID: passes every encoding rule.
valtype DummySignature()
{
    valtype sig(DUMMY_SIGNATURE_SIZE, 0);
    sig[0] = 0x30;
    sig[1] = 69;
    sig[2] = 0x02;
    sig[3] = 33;
    sig[4] = 0x01;
    sig[4 + 33] = 0x02;
    sig[5 + 33] = 32;
    sig[6 + 33] = 0x01;
    sig[DUMMY_SIGNATURE_SIZE - 1] = SIGHASH_ALL | SIGHASH_FORKID;
    return sig;
}

CPubKey PubKeyFromBytes(const valtype& bytes)
{
    CPubKey key;
    key.Set(bytes.begin(), bytes.end());
    return key;
}

valtype Bytes(const CScript& script)
{
    return valtype(script.begin(), script.end());
}

bool Sign1(const CKeyID& address, const BaseSignatureCreator& creator, const CScript& scriptCode, CScript& scriptSigRet)
{
    valtype vchSig;
    if (!creator.CreateSig(vchSig, address, scriptCode)) return false;
    scriptSigRet << vchSig;
    return true;
}

// Signs with the keys of a matched multisig in script order until m signatures are made.
bool SignN(const Solutions& multisigdata, const BaseSignatureCreator& creator, const CScript& scriptCode,
           CScript& scriptSigRet)
{
    const int nRequired = multisigdata.front()[0];
    int nSigned = 0;
    for (size_t i = 1; i + 1 < multisigdata.size() && nSigned < nRequired; i++) {
        const CKeyID keyID = PubKeyFromBytes(multisigdata[i]).GetID();
        if (Sign1(keyID, creator, scriptCode, scriptSigRet)) ++nSigned;
    }
    return nSigned == nRequired;
}

// The scriptSig for scriptPubKey by its shape (the script is its own script code). For a
// pay-to-script-hash output scriptSigRet becomes the redeem script itself, not a push.
bool SignStep(const BaseSignatureCreator& creator, const CScript& scriptPubKey, CScript& scriptSigRet,
              txnouttype& whichTypeRet)
{
    scriptSigRet.clear();
    Solutions vSolutions;
    if (!Solver(scriptPubKey, whichTypeRet, vSolutions)) return false;

    switch (whichTypeRet) {
    case TX_NONSTANDARD:
    case TX_NULLDATA:
        return false;
    case TX_PUBKEY:
        return Sign1(PubKeyFromBytes(vSolutions[0]).GetID(), creator, scriptPubKey, scriptSigRet);
    case TX_PUBKEYHASH: {
        const CKeyID keyID{uint160(vSolutions[0])};
        if (!Sign1(keyID, creator, scriptPubKey, scriptSigRet)) return false;
        // A store without the public key leaves it invalid: its push is then the single byte 0x00
        // and the final verification fails.
        CPubKey vch;
        creator.KeyStore().GetPubKey(keyID, vch);
        scriptSigRet << valtype(vch.begin(), vch.end());
        return true;
    }
    case TX_SCRIPTHASH:
        return creator.KeyStore().GetCScript(CScriptID(uint160(vSolutions[0])), scriptSigRet);
    case TX_MULTISIG:
        scriptSigRet << OP_0; // the extra element OP_CHECKMULTISIG consumes
        return SignN(vSolutions, creator, scriptPubKey, scriptSigRet);
    }
    return false;
}

CScript PushAll(const std::vector<valtype>& values)
{
    CScript result;
    for (const valtype& v : values) result << v;
    return result;
}

CScript CombineMultisig(const CScript& scriptPubKey, const BaseSignatureChecker& checker, const Solutions& vSolutions,
                        const std::vector<valtype>& sigs1, const std::vector<valtype>& sigs2)
{
    // Each distinct signature once, in byte order.
    std::set<valtype> allsigs;
    for (const valtype& v : sigs1)
        if (!v.empty()) allsigs.insert(v);
    for (const valtype& v : sigs2)
        if (!v.empty()) allsigs.insert(v);

    assert(vSolutions.size() > 1);
    const unsigned int nSigsRequired = vSolutions.front()[0];
    const size_t nPubKeys = vSolutions.size() - 2;

    // Signature per key, filed by the key's bytes: a signature goes to the first key without one
    // that it verifies for, and a key listed twice takes its signature at both places.
    std::map<valtype, valtype> sigForKey;
    for (const valtype& sig : allsigs) {
        for (size_t i = 0; i < nPubKeys; i++) {
            const valtype& pubkey = vSolutions[i + 1];
            if (sigForKey.count(pubkey)) continue;
            if (checker.CheckSig(sig, pubkey, scriptPubKey, SCRIPT_ENABLE_SIGHASH_FORKID)) {
                sigForKey[pubkey] = sig;
                break;
            }
        }
    }

    CScript result;
    result << OP_0;
    unsigned int nSigsHave = 0;
    for (size_t i = 0; i < nPubKeys && nSigsHave < nSigsRequired; i++) {
        const auto it = sigForKey.find(vSolutions[i + 1]);
        if (it == sigForKey.end()) continue;
        result << it->second;
        ++nSigsHave;
    }
    // Placeholders keep the stack layout for whoever adds the missing signatures.
    for (; nSigsHave < nSigsRequired; nSigsHave++) result << OP_0;
    return result;
}

CScript CombineStacks(const CScript& scriptPubKey, const BaseSignatureChecker& checker, txnouttype txType,
                      const Solutions& vSolutions, std::vector<valtype> sigs1, std::vector<valtype> sigs2)
{
    switch (txType) {
    case TX_NONSTANDARD:
    case TX_NULLDATA:
        return PushAll(sigs1.size() >= sigs2.size() ? sigs1 : sigs2);
    case TX_PUBKEY:
    case TX_PUBKEYHASH:
        if (sigs1.empty() || sigs1[0].empty()) return PushAll(sigs2);
        return PushAll(sigs1);
    case TX_SCRIPTHASH: {
        if (sigs1.empty() || sigs1.back().empty()) return PushAll(sigs2);
        if (sigs2.empty() || sigs2.back().empty()) return PushAll(sigs1);
        // Both carry a redeem script: merge what lies under it by the redeem script's own shape.
        const valtype spk = sigs1.back();
        const CScript pubKey2(spk.begin(), spk.end());
        txnouttype txType2;
        Solutions vSolutions2;
        Solver(pubKey2, txType2, vSolutions2);
        sigs1.pop_back();
        sigs2.pop_back();
        CScript result = CombineStacks(pubKey2, checker, txType2, vSolutions2, std::move(sigs1), std::move(sigs2));
        result << spk;
        return result;
    }
    case TX_MULTISIG:
        return CombineMultisig(scriptPubKey, checker, vSolutions, sigs1, sigs2);
    }
    return CScript();
}

std::vector<valtype> StackAfter(const CScript& scriptSig)
{
    // Evaluation failures are expected (partial signatures): keep whatever was pushed.
    std::vector<valtype> stack;
    EvalScript(stack, scriptSig, SCRIPT_VERIFY_STRICTENC, BaseSignatureChecker());
    return stack;
}

} // namespace

TransactionSignatureCreator::TransactionSignatureCreator(const CKeyStore* keystoreIn, const CTransaction* txToIn,
                                                         unsigned int nInIn, int nHashTypeIn)
    : BaseSignatureCreator(keystoreIn), txTo(txToIn), nIn(nInIn), nHashType(nHashTypeIn), checker(txTo, nIn)
{
}

bool TransactionSignatureCreator::CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& address,
                                            const CScript& scriptCode) const
{
    CKey key;
    if (!keystore->GetKey(address, key)) return false;

    const int nHashTypeForkId = nHashType | SIGHASH_FORKID;
    const uint256 hash = SignatureHash(scriptCode, *txTo, nIn, nHashTypeForkId, SCRIPT_ENABLE_SIGHASH_FORKID);
    if (!key.Sign(hash, vchSig)) return false;
    vchSig.push_back(static_cast<unsigned char>(nHashTypeForkId));
    return true;
}

const BaseSignatureChecker& DummySignatureCreator::Checker() const
{
    return dummyChecker;
}

bool DummySignatureCreator::CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& /*keyid*/,
                                      const CScript& /*scriptCode*/) const
{
    vchSig = DummySignature();
    return true;
}

bool ProduceSignature(const BaseSignatureCreator& creator, const CScript& fromPubKey, CScript& scriptSig)
{
    txnouttype whichType;
    if (!SignStep(creator, fromPubKey, scriptSig, whichType)) return false;

    if (whichType == TX_SCRIPTHASH) {
        // scriptSig holds the redeem script: sign it, then push it after the signatures.
        const CScript subscript = scriptSig;
        txnouttype subType;
        const bool fSolved = SignStep(creator, subscript, scriptSig, subType) && subType != TX_SCRIPTHASH;
        scriptSig << Bytes(subscript);
        if (!fSolved) return false;
    }

    return VerifyScript(scriptSig, fromPubKey, SIGNING_VERIFY_FLAGS, creator.Checker());
}

bool SignSignature(const CKeyStore& keystore, const CScript& fromPubKey, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType)
{
    assert(nIn < txTo.vin.size());
    const CTransaction txToConst(txTo);
    const TransactionSignatureCreator creator(&keystore, &txToConst, nIn, nHashType);
    return ProduceSignature(creator, fromPubKey, txTo.vin[nIn].scriptSig);
}

bool SignSignature(const CKeyStore& keystore, const CTransaction& txFrom, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType)
{
    assert(nIn < txTo.vin.size());
    const CTxIn& txin = txTo.vin[nIn];
    assert(txin.prevout.n < txFrom.vout.size());
    const CTxOut& txout = txFrom.vout[txin.prevout.n];
    return SignSignature(keystore, txout.scriptPubKey, txTo, nIn, nHashType);
}

CScript CombineSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                          const CScript& scriptSig1, const CScript& scriptSig2)
{
    const TransactionSignatureChecker checker(&txTo, nIn);
    return CombineSignatures(scriptPubKey, checker, scriptSig1, scriptSig2);
}

CScript CombineSignatures(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                          const CScript& scriptSig1, const CScript& scriptSig2)
{
    txnouttype txType;
    Solutions vSolutions;
    Solver(scriptPubKey, txType, vSolutions);
    return CombineStacks(scriptPubKey, checker, txType, vSolutions, StackAfter(scriptSig1), StackAfter(scriptSig2));
}
