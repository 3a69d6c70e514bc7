// signmessage: a compact signature of a text message with the key of one of the wallet's
// key-hash addresses, which verifymessage checks.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "key/key.h"
#include "rpc/help_examples.h"
#include "rpc/misc.h"
#include "rpc/protocol.h"
#include "rpc/wallet_seam.h"
#include "textforms/message_signer.h"
#include "util/strencodings.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>
#include <vector>

// The address is reduced to a key id, the wallet looks up the private key for that id, and the
// signature over the message comes back as base64 text. Exactly two parameters are accepted; any
// other count gets the help text as an exception.
UniValue signmessage(const UniValue& params, bool fHelp)
{
    // Must come first, since everything after the help text dereferences pwalletMain.
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 2) {
        throw std::runtime_error(
            "signmessage \"zorvaneaddress\" \"message\"\n"
            "\nSign a message with the private key of an address" +
            PassphraseHelpNote() +
            "\n"
            "\nArguments:\n"
            "1. \"zorvaneaddress\"  (string, required) The Zorvane address to use for the private key.\n"
            "2. \"message\"         (string, required) The message to create a signature of.\n"
            "\nResult:\n"
            "\"signature\"          (string) The signature of the message encoded in base 64\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 30 seconds\n" +
            HelpExampleCli("walletpassphrase", "\"mypassphrase\" 30") + "\nCreate the signature\n" +
            HelpExampleCli("signmessage", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" \"my message\"") +
            "\nVerify the signature\n" +
            HelpExampleCli("verifymessage", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" \"signature\" \"my message\"") +
            "\nAs json rpc\n" +
            HelpExampleRpc("signmessage", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\", \"my message\""));
    }

    // Both locks are held to the end, so the unlock check, the key lookup and the signing run
    // under one hold of cs_wallet.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    // Placed ahead of the parameter reads, so a locked wallet is reported before a malformed
    // address.
    CheckWalletUnlocked();
    const std::string strAddress = params[0].get_str();
    const std::string strMessage = params[1].get_str();

    const CKeyID keyID = ParseMessageAddress(strAddress);
    CKey key;
    // An address can be well formed and still have no private key here, as with somebody else's
    // address, so this failure has its own error code.
    if (!pwalletMain->GetKey(keyID, key)) throw JSONRPCError(RPC_WALLET_ERROR, "Private key not available");

    std::vector<unsigned char> vchSig;
    if (!CMessageSigner::SignMessage(strMessage, vchSig, key)) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Sign failed");
    }
    return EncodeBase64Bytes(vchSig.data(), vchSig.size());
}
