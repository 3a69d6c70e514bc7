/*
 * Sorts output scripts by what a key store holds for them. Solver matches a script to a template,
 * IsSpendable looks for the keys that template names, and only when they are not held does the
 * watch list decide. IsMine and IsSpendable call each other to look inside pay-to-script-hash,
 * while CollectAffectedKeys follows the same nesting through destinations.
 */
#include "wallet/ismine.h"

#include "key/pubkey.h"
#include "script/keystore.h"
#include "script/sign.h"

#include <type_traits>
#include <variant>

namespace {

// Whether the store could shape a signature for the script: the watch-only split.
isminetype WatchClass(const CKeyStore& keystore, const CScript& scriptPubKey)
{
    CScript scriptSig; // scratch, thrown away
    const DummySignatureCreator creator(&keystore);
    return ProduceSignature(creator, scriptPubKey, scriptSig) ? OWN_WATCH_SOLVABLE : OWN_WATCH_UNSOLVABLE;
}

// One missing key settles the answer; an empty list counts as held.
bool HaveAllKeys(const CKeyStore& keystore, const std::vector<std::vector<unsigned char>>& vPushes)
{
    for (const std::vector<unsigned char>& push : vPushes) {
        if (!keystore.HaveKey(CPubKey(push).GetID())) return false;
    }
    return true;
}

// Spendable or not, from the templates alone.
bool IsSpendable(const CKeyStore& keystore, txnouttype whichType,
                 const std::vector<std::vector<unsigned char>>& vSolutions)
{
    switch (whichType) {
    case TX_PUBKEY:
        return keystore.HaveKey(CPubKey(vSolutions[0]).GetID());
    case TX_PUBKEYHASH:
        // The solution is already the key's hash here, whereas a bare public key has to be hashed
        // first.
        return keystore.HaveKey(CKeyID(uint160(vSolutions[0])));
    case TX_SCRIPTHASH: {
        CScript subscript;
        if (!keystore.GetCScript(CScriptID(uint160(vSolutions[0])), subscript)) return false;
        // A watched redeem script does not make the outer script watched.
        return IsMine(keystore, subscript) == OWN_SPENDABLE;
    }
    case TX_MULTISIG: {
        // [m], keys..., [n]: every key must be held, although m of them would sign.
        const std::vector<std::vector<unsigned char>> vKeys(vSolutions.begin() + 1, vSolutions.end() - 1);
        // A 2-of-3 script gives five solutions, of which the middle three are keys. Holding two of
        // them still yields false.
        return HaveAllKeys(keystore, vKeys);
    }
    case TX_NONSTANDARD:
    case TX_NULLDATA:
        break;
    }
    return false;
}

} // namespace

isminetype IsMine(const CKeyStore& keystore, const CScript& scriptPubKey)
{
    txnouttype whichType;
    std::vector<std::vector<unsigned char>> vSolutions;
    // Without a matching template there are no solutions to look up, so a watched script of this
    // kind can only be unsolvable.
    if (!Solver(scriptPubKey, whichType, vSolutions)) {
        return keystore.HaveWatchOnly(scriptPubKey) ? OWN_WATCH_UNSOLVABLE : OWN_NONE;
    }
    // Tested before the watch list, so a script that is both watched and fully held counts as
    // spendable.
    if (IsSpendable(keystore, whichType, vSolutions)) return OWN_SPENDABLE;
    if (keystore.HaveWatchOnly(scriptPubKey)) return WatchClass(keystore, scriptPubKey);
    return OWN_NONE;
}

isminetype IsMineDestination(const CKeyStore& keystore, const CTxDestination& dest)
{
    return IsMine(keystore, GetScriptForDestination(dest));
}

void CollectAffectedKeys(const CKeyStore& keystore, const CScript& scriptPubKey, std::vector<CKeyID>& vKeys)
{
    // The type and nRequired are filled because the call demands them; nothing below reads them.
    txnouttype type;
    std::vector<CTxDestination> vDest;
    int nRequired;
    if (!ExtractDestinations(scriptPubKey, type, vDest, nRequired)) return;
    for (const CTxDestination& dest : vDest) {
        std::visit(
            [&](const auto& id) {
                using T = std::decay_t<decltype(id)>;
                if constexpr (std::is_same_v<T, CKeyID>) {
                    // Each key is judged alone, unlike in IsSpendable: with one key held of a
                    // 2-of-3 script, its id is added although the script is not spendable.
                    if (keystore.HaveKey(id)) vKeys.push_back(id);
                } else if constexpr (std::is_same_v<T, CScriptID>) {
                    CScript script;
                    // The redeem script's keys go into the same vector, which is appended to and
                    // never cleared.
                    if (keystore.GetCScript(id, script)) CollectAffectedKeys(keystore, script, vKeys);
                }
            },
            dest);
    }
}
