/*
 * Turns a count and a list of key texts into a script, checking the counts first, then each key in
 * turn, then the finished size. A failed check throws, so the caller gets a whole script or none.
 * With a keystore, valid addresses are looked up through PubKeyOfAddress; other texts are parsed
 * as hex.
 */
#include "rpc/multisig.h"

#include "primitives/opcodes.h"
#include "script/keystore.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/format.h"
#include "util/strencodings.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

CPubKey PubKeyOfAddress(const CFerroxAddress& address, const std::string& ks, const CKeyStore& keystore)
{
    CKeyID keyID;
    if (!address.GetKeyID(keyID)) throw std::runtime_error(FormatToString("%s does not refer to a key", ks));
    CPubKey vchPubKey;
    // An address holds only a hash, from which no key can be derived, so the full key has to come
    // from the keystore.
    if (!keystore.GetPubKey(keyID, vchPubKey)) {
        throw std::runtime_error(FormatToString("no full public key for address %s", ks));
    }
    if (!vchPubKey.IsFullyValid()) throw std::runtime_error(" Invalid public key: " + ks);
    return vchPubKey;
}

} // namespace

CScript CreateMultisigRedeemscript(const UniValue& params, const CKeyStore* keystore)
{
    const int nRequired = params[0].get_int();
    const UniValue& keys = params[1].get_array();

    if (nRequired < 1) throw std::runtime_error("a multisignature address must require at least one key to redeem");
    // The cast keeps the comparison signed; 3 required with 2 keys fails here, 2 with 2 passes.
    if (static_cast<int64_t>(keys.size()) < nRequired) {
        throw std::runtime_error(FormatToString(
            "not enough keys supplied (got %u keys, but need at least %d to redeem)", keys.size(), nRequired));
    }
    if (keys.size() > 16) {
        throw std::runtime_error("Number of addresses involved in the multisignature address creation > 16\n"
                                 "Reduce the number");
    }

    std::vector<CPubKey> pubkeys;
    pubkeys.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); i++) {
        const std::string& ks = keys[i].get_str();
        const CFerroxAddress address(ks);
        // Without a keystore even a valid address goes on to the hex parsing below.
        if (keystore != nullptr && address.IsValid()) {
            pubkeys.push_back(PubKeyOfAddress(address, ks, *keystore));
            continue;
        }
        if (!IsHexString(ks)) throw std::runtime_error(" Invalid public key: " + ks);
        const CPubKey vchPubKey(ParseHex(ks));
        if (!vchPubKey.IsFullyValid()) throw std::runtime_error(" Invalid public key: " + ks);
        pubkeys.push_back(vchPubKey);
    }

    CScript result = GetScriptForMultisig(nRequired, pubkeys);
    // The key count alone does not bound the size: 15 compressed keys take 15 * 34 + 3 = 513 bytes
    // and fit, 16 take 547 and do not.
    if (result.size() > MAX_SCRIPT_ELEMENT_SIZE) {
        throw std::runtime_error(
            FormatToString("redeemScript exceeds size limit: %d > %d", result.size(), MAX_SCRIPT_ELEMENT_SIZE));
    }
    return result;
}
