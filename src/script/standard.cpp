/*
 * Classifies output scripts, extracts the destinations they pay to and builds such scripts again.
 * Solver tests the pay-to-script-hash and null-data forms directly, then walks the script beside
 * each template, where placeholder opcodes collect keys, hashes and counts as solutions. Both
 * extract functions work from those solutions, so they depend on their layout and on Solver
 * returning false for a multisig with bad counts. The builders at the end write the same shapes
 * from a destination, a bare key or a key list.
 */
#include "script/standard.h"

#include <utility>

bool fAcceptDatacarrier = true;
unsigned nMaxDatacarrierBytes = 83;

namespace {

// Placeholder opcodes of the undefined range; they occur only in the templates below and each
// stands for a class of script instructions.
constexpr opcodetype OP_SMALLINTEGER = static_cast<opcodetype>(0xfa); // OP_0 or OP_1..OP_16
constexpr opcodetype OP_PUBKEYS = static_cast<opcodetype>(0xfb);      // a run of 33..65-byte pushes
constexpr opcodetype OP_PUBKEYHASH = static_cast<opcodetype>(0xfd);   // one 20-byte push
constexpr opcodetype OP_PUBKEY = static_cast<opcodetype>(0xfe);       // one 33..65-byte push

using Solutions = std::vector<std::vector<unsigned char>>;

struct Template {
    txnouttype type;
    CScript script;
};

// Scanned in this order; built once, read-only afterwards.
const std::vector<Template>& Templates()
{
    // The function-local static is built on first use, and the language makes concurrent first
    // calls wait for it. The templates begin with a key push, OP_DUP and a small integer, so a
    // script can match at most one.
    static const std::vector<Template> templates{
        {TX_PUBKEY, CScript() << OP_PUBKEY << OP_CHECKSIG},
        {TX_PUBKEYHASH, CScript() << OP_DUP << OP_HASH160 << OP_PUBKEYHASH << OP_EQUALVERIFY << OP_CHECKSIG},
        {TX_MULTISIG, CScript() << OP_SMALLINTEGER << OP_PUBKEYS << OP_SMALLINTEGER << OP_CHECKMULTISIG},
    };
    return templates;
}

bool IsKeySized(const std::vector<unsigned char>& data)
{
    // Only the length is tested: a 40-byte push passes here, and callers that need a usable key
    // must still check IsValid.
    return data.size() >= 33 && data.size() <= 65;
}

bool IsSmallInteger(opcodetype op)
{
    return op == OP_0 || (op >= OP_1 && op <= OP_16);
}

// Whether script matches tmpl instruction by instruction; solutions collects the placeholders'
// data in script order.
bool MatchTemplate(const CScript& script, const CScript& tmpl, Solutions& solutions)
{
    solutions.clear();
    CScript::const_iterator pc1 = script.begin();
    CScript::const_iterator pc2 = tmpl.begin();
    opcodetype opcode1, opcode2;
    std::vector<unsigned char> data1, data2;
    while (true) {
        // Both scripts must end together. If just one has ended, its GetOp below fails and the
        // match is refused.
        if (pc1 == script.end() && pc2 == tmpl.end()) return true;
        if (!script.GetOp(pc1, opcode1, data1)) return false;
        if (!tmpl.GetOp(pc2, opcode2, data2)) return false;

        if (opcode2 == OP_PUBKEYS) {
            // For OP_2 K1 K2 K3 OP_3 OP_CHECKMULTISIG the run takes K1 to K3 and stops at OP_3,
            // whose data is empty. The solutions end up as [2], K1, K2, K3, [3]. An empty run also
            // passes here and is left to MultisigCountsValid.
            while (IsKeySized(data1)) {
                solutions.push_back(data1);
                if (!script.GetOp(pc1, opcode1, data1)) break; // leaves OP_INVALIDOPCODE, no data
            }
            if (!tmpl.GetOp(pc2, opcode2, data2)) return false;
            // The instruction that ended the run is matched against the next template opcode.
        }

        if (opcode2 == OP_PUBKEY) {
            // The data decides, not the opcode that pushed it, so a key pushed with OP_PUSHDATA1
            // matches as well.
            if (!IsKeySized(data1)) return false;
            solutions.push_back(data1);
        } else if (opcode2 == OP_PUBKEYHASH) {
            if (data1.size() != 20) return false;
            solutions.push_back(data1);
        } else if (opcode2 == OP_SMALLINTEGER) {
            // Here the opcode decides: a one-byte push of the value 2 is refused, only OP_2 itself
            // counts. Decoded values are 0 to 16 and fit the single byte stored.
            if (!IsSmallInteger(opcode1)) return false;
            solutions.push_back({static_cast<unsigned char>(CScript::DecodeOP_N(opcode1))});
        } else if (opcode1 != opcode2 || data1 != data2) {
            return false;
        }
    }
}

// Whether the matched multisig solutions [m], keys..., [n] satisfy 1 <= m <= n == key count.
bool MultisigCountsValid(const Solutions& solutions)
{
    // Needs solutions from a full multisig match, which hold at least the two counts, so the
    // subtraction below cannot wrap. With [2], K1, K2, K3, [3] it gives 5 - 2 = 3, equal to n.
    const unsigned char m = solutions.front()[0];
    const unsigned char n = solutions.back()[0];
    return m >= 1 && n >= 1 && m <= n && solutions.size() - 2 == n;
}

CPubKey PubKeyFromBytes(const std::vector<unsigned char>& bytes)
{
    CPubKey key;
    // Bytes with a bad header or length give an invalid key, so callers test IsValid before taking
    // its id.
    key.Set(bytes.begin(), bytes.end());
    return key;
}

} // namespace

const char* GetTxnOutputType(txnouttype t)
{
    // Without a default label the compiler can warn when a new enumerator has no name here.
    switch (t) {
    case TX_NONSTANDARD: return "nonstandard";
    case TX_PUBKEY: return "pubkey";
    case TX_PUBKEYHASH: return "pubkeyhash";
    case TX_SCRIPTHASH: return "scripthash";
    case TX_MULTISIG: return "multisig";
    case TX_NULLDATA: return "nulldata";
    }
    return nullptr;
}

bool Solver(const CScript& scriptPubKey, txnouttype& typeRet, Solutions& vSolutionsRet)
{
    vSolutionsRet.clear();

    // Pay-to-script-hash has a fixed 23-byte form; it is checked first because its opcodes would
    // not match any template.
    if (scriptPubKey.IsPayToScriptHash()) {
        typeRet = TX_SCRIPTHASH;
        // Skips OP_HASH160 and the length byte; bytes 2 to 21 are the hash and byte 22 is
        // OP_EQUAL.
        vSolutionsRet.emplace_back(scriptPubKey.begin() + 2, scriptPubKey.begin() + 22);
        return true;
    }

    // Provably unspendable data carrier: OP_RETURN followed by pushes only (no size bound here;
    // the relay policy applies nMaxDatacarrierBytes).
    if (scriptPubKey.size() >= 1 && scriptPubKey[0] == OP_RETURN && scriptPubKey.IsPushOnly(scriptPubKey.begin() + 1)) {
        // The solutions stay empty for this shape; the carried data is not returned.
        typeRet = TX_NULLDATA;
        return true;
    }

    for (const Template& tmpl : Templates()) {
        if (!MatchTemplate(scriptPubKey, tmpl.script, vSolutionsRet)) continue;
        typeRet = tmpl.type;
        // Returning at once keeps the multisig type and solutions for the caller, and no later
        // template could match anyway.
        if (typeRet == TX_MULTISIG && !MultisigCountsValid(vSolutionsRet)) return false;
        return true;
    }

    // A failed match can leave partial data, such as [2] from a script that starts with OP_2 and
    // then departs from the multisig form.
    vSolutionsRet.clear();
    typeRet = TX_NONSTANDARD;
    return false;
}

bool ExtractDestination(const CScript& scriptPubKey, CTxDestination& addressRet)
{
    txnouttype whichType;
    Solutions vSolutions;
    if (!Solver(scriptPubKey, whichType, vSolutions)) return false;

    switch (whichType) {
    case TX_PUBKEY: {
        const CPubKey pubKey = PubKeyFromBytes(vSolutions[0]);
        if (!pubKey.IsValid()) return false;
        // A bare key yields the same destination as the pay-to-key-hash script of that key.
        addressRet = pubKey.GetID();
        return true;
    }
    case TX_PUBKEYHASH:
        // Solver has checked that the hash is 20 bytes. The id type selects the variant
        // alternative, so equal bytes as a key id and as a script id remain different
        // destinations.
        addressRet = CKeyID(uint160(vSolutions[0]));
        return true;
    case TX_SCRIPTHASH:
        addressRet = CScriptID(uint160(vSolutions[0]));
        return true;
    default:
        return false;
    }
}

bool ExtractDestinations(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<CTxDestination>& addressRet,
                         int& nRequiredRet)
{
    addressRet.clear();
    typeRet = TX_NONSTANDARD;
    Solutions vSolutions;
    if (!Solver(scriptPubKey, typeRet, vSolutions)) return false;
    // typeRet still reports TX_NULLDATA on this failure, and nRequiredRet is not written.
    if (typeRet == TX_NULLDATA) return false;

    if (typeRet == TX_MULTISIG) {
        // Stays at m even when invalid keys are skipped below: a 2-of-3 with two invalid keys
        // gives one destination and still 2 required.
        nRequiredRet = vSolutions.front()[0];
        // The bounds leave out the leading [m] and the trailing [n]. A key listed twice is
        // returned twice.
        for (size_t i = 1; i + 1 < vSolutions.size(); i++) {
            const CPubKey pubKey = PubKeyFromBytes(vSolutions[i]);
            if (!pubKey.IsValid()) continue;
            addressRet.push_back(pubKey.GetID());
        }
        return !addressRet.empty();
    }

    // Set before the extraction, so it is 1 even when an invalid bare key makes the call return
    // false.
    nRequiredRet = 1;
    CTxDestination address;
    if (!ExtractDestination(scriptPubKey, address)) return false;
    addressRet.push_back(std::move(address));
    return true;
}

namespace {

std::vector<unsigned char> IdBytes(const uint160& id)
{
    // The copy to a vector makes the script's << operator write a length-prefixed push of the 20
    // bytes.
    return std::vector<unsigned char>(id.begin(), id.end());
}

// Visitor with one overload per alternative of CTxDestination; a new alternative needs its own, or
// std::visit may not compile.
struct ScriptForDestination {
    CScript operator()(const CNoDestination&) const { return CScript(); }
    CScript operator()(const CKeyID& keyID) const
    {
        return CScript() << OP_DUP << OP_HASH160 << IdBytes(keyID) << OP_EQUALVERIFY << OP_CHECKSIG;
    }
    CScript operator()(const CScriptID& scriptID) const
    {
        return CScript() << OP_HASH160 << IdBytes(scriptID) << OP_EQUAL;
    }
};

std::vector<unsigned char> KeyBytes(const CPubKey& key)
{
    return std::vector<unsigned char>(key.begin(), key.end());
}

} // namespace

CScript GetScriptForDestination(const CTxDestination& dest)
{
    return std::visit(ScriptForDestination(), dest);
}

CScript GetScriptForRawPubKey(const CPubKey& pubKey)
{
    return CScript() << KeyBytes(pubKey) << OP_CHECKSIG;
}

CScript GetScriptForMultisig(int nRequired, const std::vector<CPubKey>& keys)
{
    CScript script;
    script << CScript::EncodeOP_N(nRequired);
    // Keys keep the caller's order, which matters because OP_CHECKMULTISIG expects signatures in
    // key order. An invalid key becomes an empty push, which ends the key run in MatchTemplate
    // early, so Solver no longer recognises the script.
    for (const CPubKey& key : keys) script << KeyBytes(key);
    script << CScript::EncodeOP_N(static_cast<int>(keys.size())) << OP_CHECKMULTISIG;
    return script;
}
