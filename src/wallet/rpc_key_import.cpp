// The commands that move single keys and scripts into and out of the wallet: dumpprivkey,
// dumphdinfo, importprivkey, and the watch-only imports importaddress and importpubkey.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "rpc/wallet_seam.h"
#include "textforms/base58_address.h"
#include "textforms/base58_secret.h"
#include "util/strencodings.h"
#include "wallet/rpc_secret_param.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each handler checks that a wallet is available and the arguments fit, validates its input, and
// only then changes the wallet, so a malformed key, address or flag leaves nothing half done. The
// commands that reveal or add private keys also need the wallet unlocked; the watch-only ones skip
// that check. Both watch-only commands go through ImportWatchDestination, for an address with its
// label, and ImportWatchScript, for a bare script, and these two call each other for redeem
// scripts. The imports end with an optional rescan from genesis, run under the cs_main and
// cs_wallet locks the handler already holds.
void RefuseRescanWhenPruned(bool fRescan)
{
    // A pruned node has discarded old blocks, so a scan from genesis cannot be done there. The
    // rescan flag defaults to true, so on such a node the caller must pass false explicitly to
    // import anything.
    if (fRescan && fPruneMode) throw JSONRPCError(RPC_WALLET_ERROR, "Rescan is disabled in pruned mode");
}

// params[index] as a string (the JSON library's error for another kind), or "" when absent.
std::string OptionalLabel(const UniValue& params, size_t index)
{
    // Only a missing argument gives the empty label. A JSON null in that place counts as present
    // and raises the type error.
    return params.size() > index ? params[index].get_str() : std::string();
}

// The rescan flag: true unless params[index] says otherwise.
bool RescanFlag(const UniValue& params, size_t index) { return params.size() > index ? params[index].get_bool() : true; }

// Reads the active chain from genesis again, updating the records already held. Requires cs_main
// and cs_wallet.
void RescanFromGenesis(CWallet& wallet) { wallet.ScanForWalletTransactions(chainActive.Genesis(), true); }

// Declared ahead because the two import functions call each other. The recursion is one level
// deep: a redeem script leads to its address, whose output script is imported with fRedeemScript
// false.
void ImportWatchScript(CWallet& wallet, const CScript& script, const std::string& strLabel, bool fRedeemScript);

// Watches the output script of dest and labels dest. Requires cs_wallet.
void ImportWatchDestination(CWallet& wallet, const CFerroxAddress& address, const std::string& strLabel)
{
    // The script comes first: if it is refused, the exception leaves the address book untouched.
    // The false flag keeps this call from coming back here.
    ImportWatchScript(wallet, GetScriptForDestination(address.Get()), strLabel, false);
    // Importing an address again with another label lands here as well, since a script already
    // watched is no error, and so replaces the label.
    if (address.IsValid() && !wallet.SetAddressBookEntry(address.Get(), strLabel, "receive")) {
        ThrowWalletWriteFailure();
    }
}

// Adds script to the watch-only set; as a redeem script (fRedeemScript) also to the script store,
// then watches and labels its script-hash address. Throws -4 on a refusal: what was added before
// stays. Requires cs_wallet.
void ImportWatchScript(CWallet& wallet, const CScript& script, const std::string& strLabel, bool fRedeemScript)
{
    // Watching a script the wallet can already spend is refused. A redeem script is not tested
    // itself, but its script-hash output is, when the nested call arrives here with the flag
    // false.
    if (!fRedeemScript && IsMine(wallet, script) == OWN_SPENDABLE) {
        throw JSONRPCError(RPC_WALLET_ERROR, "The wallet already contains the private key for this address or script");
    }
    // Amounts cached for the wallet's transactions depend on which scripts count as its own, so
    // they must be worked out afresh once the set grows.
    wallet.MarkAllDirty();
    // A script already watched passes without being added again, which makes a repeated import
    // succeed.
    if (!wallet.HaveWatchOnly(script) && !wallet.AddWatchOnly(script)) {
        throw JSONRPCError(RPC_WALLET_ERROR, "Error adding address to wallet");
    }
    // A plain script is finished here and strLabel goes unused: labels belong to addresses, and
    // ImportWatchDestination sets them.
    if (!fRedeemScript) return;
    const CScriptID scriptId(script);
    // A script-hash output carries only the hash of the script. The store lets the wallet get from
    // that hash back to the script itself.
    if (!wallet.HaveCScript(scriptId) && !wallet.AddCScript(script)) {
        throw JSONRPCError(RPC_WALLET_ERROR, "Error adding p2sh redeemScript to wallet");
    }
    CFerroxAddress address;
    address.Set(scriptId);
    // Watches the second form, the output that pays to the script's hash, and gives that address
    // the label.
    ImportWatchDestination(wallet, address, strLabel);
}

} // namespace

// Goes from address text to key ID to private key, with a separate error for each step that fails.
// The text returned is the form importprivkey accepts.
UniValue dumpprivkey(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "dumpprivkey \"zorvaneaddress\"\n"
            "\nReveals the private key corresponding to 'zorvaneaddress'.\n"
            "Then the importprivkey can be used with this output\n" +
            PassphraseHelpNote() +
            "\n\nArguments:\n"
            "1. \"zorvaneaddress\"   (string, required) The Zorvane address for the private key\n"
            "\nResult:\n"
            "\"key\"                (string) The private key\n"
            "\nExamples:\n" +
            HelpExampleCli("dumpprivkey", "\"myaddress\"") + HelpExampleCli("importprivkey", "\"mykey\"") +
            HelpExampleRpc("dumpprivkey", "\"myaddress\""));
    }

    // cs_main is taken before cs_wallet, as in the other handlers that need both; taking them in
    // the opposite order somewhere could deadlock.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    CheckWalletUnlocked();
    const std::string& strAddress = params[0].get_str();
    CFerroxAddress address;
    // This step only decodes the text. Whether the address stands for a key is settled by GetKeyID
    // below, so a script-hash address decodes here and then gets the type error.
    if (!address.CBase58Data::SetString(strAddress)) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid Zorvane address");
    }
    CKeyID keyID;
    if (!address.GetKeyID(keyID)) throw JSONRPCError(RPC_TYPE_ERROR, "Address does not refer to a key");
    CKey key;
    // Also the outcome for an address that is merely watched, because the wallet holds no private
    // key for it.
    if (!pwalletMain->GetKey(keyID, key)) {
        throw JSONRPCError(RPC_WALLET_ERROR, "Private key for address " + strAddress + " is not known");
    }
    return CFerroxSecret(key).ToString();
}

// Works on a local copy of the HD chain, which is decrypted before the mnemonic and seed are read
// from it.
UniValue dumphdinfo(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || !params.empty()) {
        throw std::runtime_error(
            "dumphdinfo\n"
            "Returns an object containing sensitive private info about this HD wallet.\n" +
            PassphraseHelpNote() +
            "\n\nResult:\n"
            "{\n"
            "  \"hdseed\": \"seed\",                    (string) The HD seed (bip32, in hex)\n"
            "  \"mnemonic\": \"words\",                 (string) The mnemonic for this HD wallet (bip39, english words) \n"
            "  \"mnemonicpassphrase\": \"passphrase\",  (string) The mnemonic passphrase for this HD wallet (bip39)\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("dumphdinfo", "") + HelpExampleRpc("dumphdinfo", ""));
    }

    // No chain state is read here, so cs_wallet alone is enough.
    LOCK(pwalletMain->cs_wallet);
    CheckWalletUnlocked();
    CHDChain hdChain;
    // A wallet without an HD chain gives a null result, not an error; callers must expect both
    // shapes.
    if (!pwalletMain->GetHDChain(hdChain)) return NullUniValue;
    if (!pwalletMain->GetDecryptedHDChain(hdChain)) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "Cannot decrypt HD seed");
    }
    SecureString ssMnemonic;
    SecureString ssMnemonicPassphrase;
    hdChain.GetMnemonic(ssMnemonic, ssMnemonicPassphrase);
    const SecureVector vchSeed = hdChain.GetSeed();
    UniValue obj(UniValue::VOBJ);
    // Hex takes two digits per byte, so a 64-byte seed becomes 128 characters.
    obj.pushKV("hdseed", HexEncode(vchSeed.begin(), vchSeed.end()));
    obj.pushKV("mnemonic", std::string(ssMnemonic.begin(), ssMnemonic.end()));
    obj.pushKV("mnemonicpassphrase", std::string(ssMnemonicPassphrase.begin(), ssMnemonicPassphrase.end()));
    return obj;
}

// Everything that can be wrong with the arguments is found before the first write. After that the
// order is label, key record, key, wallet birth time, rescan.
UniValue importprivkey(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 3) {
        throw std::runtime_error(
            "importprivkey \"zorvaneprivkey\" ( \"label\" rescan )\n"
            "\nAdds a private key (as returned by dumpprivkey) to your wallet.\n" +
            PassphraseHelpNote() +
            "\n\nArguments:\n"
            "1. \"zorvaneprivkey\"   (string, required) The private key (see dumpprivkey)\n"
            "2. \"label\"            (string, optional, default=\"\") An optional label\n"
            "3. rescan               (boolean, optional, default=true) Rescan the wallet for transactions\n"
            "\nNote: This call can take minutes to complete if rescan is true.\n"
            "\nExamples:\n"
            "\nDump a private key\n" +
            HelpExampleCli("dumpprivkey", "\"myaddress\"") + "\nImport the private key with rescan\n" +
            HelpExampleCli("importprivkey", "\"mykey\"") + "\nImport using a label and without rescan\n" +
            HelpExampleCli("importprivkey", "\"mykey\" \"testing\" false") + "\nAs a JSON-RPC call\n" +
            HelpExampleRpc("importprivkey", "\"mykey\", \"testing\", false"));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    CheckWalletUnlocked();
    const SecureString strSecret = TakeSecretParam(params, 0);
    const std::string strLabel = OptionalLabel(params, 1);
    const bool fRescan = RescanFlag(params, 2);
    RefuseRescanWhenPruned(fRescan);

    CFerroxSecret secret;
    if (!secret.SetString(strSecret.c_str())) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid private key encoding");
    }
    const CKey key = secret.GetKey();
    // Text can decode properly and still hold no usable key: a secret of zero, or one not below
    // the order of the curve, is refused here.
    if (!key.IsValid()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    const CPubKey pubkey = key.GetPubKey();
    if (!key.VerifyPubKey(pubkey)) throw JSONRPCError(RPC_INTERNAL_ERROR, "Public key does not match the key");
    const CKeyID keyID = pubkey.GetID();

    pwalletMain->MarkAllDirty();
    // The label is written before the test for a known key, so importing a key again is a way to
    // relabel its address.
    if (!pwalletMain->SetAddressBookEntry(keyID, strLabel, "receive")) ThrowWalletWriteFailure();
    // A key already held ends the call successfully, with no rescan even when one was asked for.
    if (pwalletMain->HaveKey(keyID)) return NullUniValue;

    // The record written with the key carries this time, so the wallet's rescans after a restart
    // still start at genesis for it.
    pwalletMain->mapKeyMeta[keyID].nCreateTime = 1;
    if (!pwalletMain->AddKeyPubKey(key, pubkey)) throw JSONRPCError(RPC_WALLET_ERROR, "Error adding key to wallet");
    // Moves the whole wallet's earliest key time back, since the age of the imported key is
    // unknown. It is 1 and not 0 because importwallet reads 0 as a time not yet set.
    pwalletMain->nFirstKeyTime = 1;
    // Without the rescan, the key's earlier transactions stay unknown to the wallet until a later
    // scan covers them.
    if (fRescan) RescanFromGenesis(*pwalletMain);
    return NullUniValue;
}

// The first argument is tried as an address and then as hex script bytes. No unlocked wallet is
// needed, as no private key is involved.
UniValue importaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 4) {
        throw std::runtime_error(
            "importaddress \"address\" ( \"label\" rescan p2sh )\n"
            "\nAdds a script (in hex) or address that can be watched as if it were in your wallet but cannot be "
            "used to spend.\n"
            "\nArguments:\n"
            "1. \"script\"           (string, required) The hex-encoded script (or address)\n"
            "2. \"label\"            (string, optional, default=\"\") An optional label\n"
            "3. rescan               (boolean, optional, default=true) Rescan the wallet for transactions\n"
            "4. p2sh                 (boolean, optional, default=false) Add the P2SH version of the script as well\n"
            "\nNote: This call can take minutes to complete if rescan is true.\n"
            "If you have the full public key, you should call importpubkey instead of this.\n"
            "\nExamples:\n"
            "\nImport a script with rescan\n" +
            HelpExampleCli("importaddress", "\"myscript\"") + "\nImport using a label without rescan\n" +
            HelpExampleCli("importaddress", "\"myscript\" \"testing\" false") + "\nAs a JSON-RPC call\n" +
            HelpExampleRpc("importaddress", "\"myscript\", \"testing\", false"));
    }

    const std::string strLabel = OptionalLabel(params, 1);
    const bool fRescan = RescanFlag(params, 2);
    RefuseRescanWhenPruned(fRescan);
    const bool fP2SH = OptionalBool(params, 3);

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const std::string& strScript = params[0].get_str();
    CFerroxAddress address;
    // Decoding alone is not enough: IsValid must accept the address too. Text failing either test
    // may still be a hex script.
    if (address.CBase58Data::SetString(strScript) && address.IsValid()) {
        // An address holds just a hash, from which the redeem script cannot be recovered, so there
        // is nothing to put in the script store.
        if (fP2SH) {
            throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY,
                               "Cannot use the p2sh flag with an address - use a script instead");
        }
        ImportWatchDestination(*pwalletMain, address, strLabel);
    } else if (IsHexString(strScript)) {
        const std::vector<unsigned char> data(ParseHex(strScript));
        // For example, "51" with p2sh true becomes a one-byte script. That script is watched and
        // stored, then the 23-byte output paying to its hash is watched and labelled. With p2sh
        // false only the one-byte script is watched.
        ImportWatchScript(*pwalletMain, CScript(data.begin(), data.end()), strLabel, fP2SH);
    } else {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid Zorvane address or script");
    }

    if (fRescan) {
        RescanFromGenesis(*pwalletMain);
        // Runs after the scan so that it also covers the transactions the scan has just added.
        pwalletMain->ReacceptWalletTransactions();
    }
    return NullUniValue;
}

// One public key can be paid in two ways, to its hash or to the key directly, so two scripts are
// watched.
UniValue importpubkey(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 4) {
        throw std::runtime_error(
            "importpubkey \"pubkey\" ( \"label\" rescan )\n"
            "\nAdds a public key (in hex) that can be watched as if it were in your wallet but cannot be used to "
            "spend.\n"
            "\nArguments:\n"
            "1. \"pubkey\"           (string, required) The hex-encoded public key\n"
            "2. \"label\"            (string, optional, default=\"\") An optional label\n"
            "3. rescan               (boolean, optional, default=true) Rescan the wallet for transactions\n"
            "\nNote: This call can take minutes to complete if rescan is true.\n"
            "\nExamples:\n"
            "\nImport a public key with rescan\n" +
            HelpExampleCli("importpubkey", "\"mypubkey\"") + "\nImport using a label without rescan\n" +
            HelpExampleCli("importpubkey", "\"mypubkey\" \"testing\" false") + "\nAs a JSON-RPC call\n" +
            HelpExampleRpc("importpubkey", "\"mypubkey\", \"testing\", false"));
    }

    const std::string strLabel = OptionalLabel(params, 1);
    const bool fRescan = RescanFlag(params, 2);
    RefuseRescanWhenPruned(fRescan);

    const std::string& strPubKey = params[0].get_str();
    if (!IsHexString(strPubKey)) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Pubkey must be a hex string");
    const CPubKey pubkey(ParseHex(strPubKey));
    // Checks that the bytes are a real point on the curve, not just of a plausible length. A
    // compressed key is 33 bytes (66 hex digits), an uncompressed one 65 (130 digits).
    if (!pubkey.IsFullyValid()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Pubkey is not a valid public key");

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // The pay-to-key-hash form, which has an address and so takes the label. The ID is a hash of
    // the bytes as given, so the compressed and uncompressed forms of one key yield different
    // addresses, and only the one supplied is watched.
    ImportWatchDestination(*pwalletMain, CFerroxAddress(pubkey.GetID()), strLabel);
    // The form with the key itself in the output, 35 bytes for a compressed key: a length byte, 33
    // key bytes and the signature-check opcode. It has no address of its own to label.
    ImportWatchScript(*pwalletMain, GetScriptForRawPubKey(pubkey), strLabel, false);

    // One scan after both scripts are in place finds payments of either form.
    if (fRescan) {
        RescanFromGenesis(*pwalletMain);
        pwalletMain->ReacceptWalletTransactions();
    }
    return NullUniValue;
}
