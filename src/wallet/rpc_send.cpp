// The commands that spend the wallet's coins: sendtoaddress, swiftlocktoaddress, sendfrom,
// sendmany, fundrawtransaction, and settxfee for the fee rate they pay.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "net/connman.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/wallet_seam.h"
#include "textforms/base58_address.h"
#include "textforms/tx_hex.h"
#include "util/money_text.h"
#include "util/format.h"
#include "wallet/reserve_key.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Throws when the wallet is set to broadcast its transactions but no connection manager exists.
// With broadcasting turned off it passes even if g_connman is null, so a send can still be created
// and handed to CommitTransaction with a null pointer.
void CheckPeerToPeer(const CWallet& wallet)
{
    if (wallet.GetBroadcastTransactions() && !g_connman) {
        throw JSONRPCError(RPC_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }
}

// Stores params[index] under key of the transaction's value map when it is given, not null and
// not empty; another JSON kind than a string throws.
void SetValueIfGiven(CWalletTx& wtx, const UniValue& params, size_t index, const char* key)
{
    // The size test comes first so that an absent trailing parameter is simply skipped. Null is
    // accepted as a placeholder: for sendtoaddress, an address, 0.1, null and "bob" store nothing
    // under "comment" and "bob" under "to".
    if (params.size() <= index || params[index].isNull()) return;
    const std::string& value = params[index].get_str();
    // An empty string creates no map entry, so a caller can pass "" to reach a later position
    // without leaving an empty comment on the transaction.
    if (!value.empty()) wtx.mapTxValues[key] = value;
}

// The string is passed to CommitTransaction as its command. The same flag must also go to
// CreateTransaction, so that the transaction is built for the kind of send it is then announced
// as.
const char* CommitCommand(bool fUseSwiftLock) { return fUseSwiftLock ? "sx" : "tx"; }

// The shared part of the help of sendtoaddress and swiftlocktoaddress.
std::string SendToAddressArguments()
{
    // The numbering is part of the contract: argument n is read as params[n-1] in SendToAddress.
    // The text stops at 5 and ends with a line break because sendtoaddress appends its own entries
    // 6 and 7 directly after it.
    return "1. \"zorvaneaddress\"  (string, required) The Zorvane address to send to.\n"
           "2. \"amount\"      (numeric or string, required) The amount in QVX to send. eg 0.1\n"
           "3. \"comment\"     (string, optional) A comment used to store what the transaction is for. \n"
           "                             This is not part of the transaction, just kept in your wallet.\n"
           "4. \"comment-to\"  (string, optional) A comment to store the name of the person or organization \n"
           "                             to which you're sending the transaction. This is not part of the \n"
           "                             transaction, just kept in your wallet.\n"
           "5. subtractfeefromamount  (boolean, optional, default=false) The fee will be deducted from the amount "
           "being sent.\n"
           "                             The recipient will receive less amount of QVX than you enter in the amount "
           "field.\n";
}

// sendtoaddress and swiftlocktoaddress after their usage checks; swiftlocktoaddress has no
// use_sl and use_cp and always asks for the lock.
UniValue SendToAddress(const UniValue& params, bool fForceSwiftLock)
{
    // cs_main is taken before cs_wallet, the order used by the other commands here; taking them
    // the other way round could deadlock. Both stay held until return, so the balance check, coin
    // selection and commit run under one hold of the locks.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    const CFerroxAddress address = ParseZorvaneAddress(params[0]);
    const CAmount nAmount = ParseSendAmount(params[1]);
    // The comments have to be on wtx before SendToDestination runs, because that call also commits
    // the transaction.
    CWalletTx wtx;
    SetValueIfGiven(wtx, params, 2, "comment");
    SetValueIfGiven(wtx, params, 3, "to");
    const bool fSubtractFeeFromAmount = OptionalBool(params, 4);
    // When the lock is forced, the short circuit leaves params[5] unread. swiftlocktoaddress
    // accepts at most five parameters, so indices 5 and 6 are absent there and use_cp falls back
    // to its default of false.
    const bool fUseSwiftLock = fForceSwiftLock || OptionalBool(params, 5);
    const bool fUseCloakPay = OptionalBool(params, 6);

    // Runs after the parameters are parsed, so a bad address or amount is reported before this
    // check can fail.
    CheckWalletUnlocked();
    SendToDestination(*pwalletMain, address.Get(), nAmount, fSubtractFeeFromAmount, wtx, fUseSwiftLock,
                      fUseCloakPay);
    // The id can be read only now: SendToDestination fills wtx in, and before that call the hash
    // would not be that of the transaction sent.
    return wtx.GetHash().GetHex();
}

} // namespace

// Creates and commits a payment to one destination, reporting every failure it detects by
// throwing. wtxNew goes in carrying the caller's comments and account and comes back as the
// finished transaction. It does not check that the wallet is unlocked; the callers here do that
// first, and they already hold cs_main and cs_wallet.
void SendToDestination(CWallet& wallet, const CTxDestination& dest, CAmount nValue, bool fSubtractFeeFromAmount,
                       CWalletTx& wtxNew, bool fUseSwiftLock, bool fUseCloakPay)
{
    const CAmount nBalance = wallet.GetBalance();
    // Only an amount above the balance is refused here. An amount equal to it goes on, since the
    // fee may be taken out of the amount itself; whether the fee can be met is settled by
    // CreateTransaction.
    if (nValue > nBalance) throw JSONRPCError(RPC_WALLET_INSUFFICIENT_FUNDS, "Insufficient funds");
    CheckPeerToPeer(wallet);

    const std::vector<CRecipient> vecSend{{GetScriptForDestination(dest), nValue, fSubtractFeeFromAmount}};
    // One reserve key object serves both CreateTransaction and CommitTransaction, so it has to
    // stay alive across the two calls.
    CReserveKey reservekey(&wallet);
    CAmount nFeeRequired = 0;
    int nChangePosRet = -1;
    std::string strError;
    // nFeeRequired and strError are read back after a failure. ONLY_DENOMINATED limits the coin
    // choice when use_cp is set; otherwise ALL_COINS is passed.
    if (!wallet.CreateTransaction(vecSend, wtxNew, reservekey, nFeeRequired, nChangePosRet, strError, nullptr, true,
                                  fUseCloakPay ? ONLY_DENOMINATED : ALL_COINS, fUseSwiftLock)) {
        // Replaces the wallet's own message when the amount fits but the amount plus fee does not.
        // With a balance of 10, an amount of 10 and a required fee of 0.01, 10.01 exceeds 10 and
        // the text names the 0.01. If the fee is subtracted from the amount, nothing is added on
        // top, so the original message is kept.
        if (!fSubtractFeeFromAmount && nValue + nFeeRequired > wallet.GetBalance()) {
            strError = FormatToString("Error: This transaction requires a transaction fee of at least %s because of "
                                      "its amount, complexity, or use of recently received funds!",
                                      FormatAmount(nFeeRequired));
        }
        throw JSONRPCError(RPC_WALLET_ERROR, strError);
    }
    // Reached only with a created transaction. g_connman may be null here when broadcasting is
    // off, because CheckPeerToPeer lets that case through.
    CheckCommitted(wallet.CommitTransaction(wtxNew, reservekey, g_connman.get(), CommitCommand(fUseSwiftLock)));
}

// Checks usage, then leaves the work to SendToAddress without forcing a lock, so use_sl decides.
// An unavailable wallet gives a null result before the usage check; help and a wrong parameter
// count share one path, which throws the help text.
UniValue sendtoaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    // Two parameters are required and five are optional. The upper limit must match the highest
    // index SendToAddress reads, which is 6.
    if (fHelp || params.size() < 2 || params.size() > 7) {
        throw std::runtime_error(
            "sendtoaddress \"zorvaneaddress\" amount ( \"comment\" \"comment-to\" subtractfeefromamount use_sl use_cp )\n"
            "\nSend an amount to a given address.\n" +
            PassphraseHelpNote() + "\n\nArguments:\n" + SendToAddressArguments() +
            "6. \"use_sl\"      (bool, optional, default=false) Send this transaction as a SwiftLock request\n"
            "7. \"use_cp\"      (bool, optional, default=false) Use anonymized funds only (CloakPay)\n"
            "\nResult:\n"
            "\"transactionid\"  (string) The transaction id.\n"
            "\nExamples:\n" +
            HelpExampleCli("sendtoaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 0.1") +
            HelpExampleCli("sendtoaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 0.1 \"donation\" \"seans outpost\"") +
            HelpExampleCli("sendtoaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 0.1 \"\" \"\" true") +
            HelpExampleRpc("sendtoaddress",
                           "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\", 0.1, \"donation\", \"seans outpost\""));
    }

    return SendToAddress(params, false);
}

// Takes the same path as sendtoaddress, but with the lock forced.
UniValue swiftlocktoaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    // The limit of five keeps use_sl and use_cp out of reach. Raising it would let a seventh
    // parameter select CloakPay coins through the shared code, although this command's help does
    // not offer that.
    if (fHelp || params.size() < 2 || params.size() > 5) {
        throw std::runtime_error(
            "swiftlocktoaddress \"zorvaneaddress\" amount ( \"comment\" \"comment-to\" subtractfeefromamount )\n"
            "\nSend an amount to a given address as a SwiftLock request.\n" +
            PassphraseHelpNote() + "\n\nArguments:\n" + SendToAddressArguments() +
            "\nResult:\n"
            "\"transactionid\"  (string) The transaction id.\n"
            "\nExamples:\n" +
            HelpExampleCli("swiftlocktoaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 0.1") +
            HelpExampleCli("swiftlocktoaddress",
                           "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 0.1 \"donation\" \"seans outpost\"") +
            HelpExampleRpc("swiftlocktoaddress",
                           "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\", 0.1, \"donation\", \"seans outpost\""));
    }

    return SendToAddress(params, true);
}

// Sends from an account in two stages: the account's balance is tested here, then
// SendToDestination tests the whole wallet's balance and builds the payment. Both tests have to
// pass.
UniValue sendfrom(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 3 || params.size() > 7) {
        throw std::runtime_error(
            "sendfrom \"fromaccount\" \"tozorvaneaddress\" amount ( minconf addlockconf \"comment\" \"comment-to\" )\n"
            "\nDEPRECATED (use sendtoaddress). Sent an amount from an account to a Zorvane address." +
            PassphraseHelpNote() +
            "\n\nArguments:\n"
            "1. \"fromaccount\"       (string, required) The name of the account to send funds from. May be the "
            "default account using \"\".\n"
            "2. \"tozorvaneaddress\"  (string, required) The Zorvane address to send funds to.\n"
            "3. amount                (numeric or string, required) The amount in QVX (transaction fee is added on "
            "top).\n"
            "4. minconf               (numeric, optional, default=1) Only use funds with at least this many "
            "confirmations.\n"
            "5. addlockconf           (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "6. \"comment\"           (string, optional) A comment used to store what the transaction is for. \n"
            "                                     This is not part of the transaction, just kept in your wallet.\n"
            "7. \"comment-to\"        (string, optional) An optional comment to store the name of the person or "
            "organization \n"
            "                                     to which you're sending the transaction. This is not part of the "
            "transaction, \n"
            "                                     it is just kept in your wallet.\n"
            "\nResult:\n"
            "\"transactionid\"        (string) The transaction id.\n"
            "\nExamples:\n" +
            HelpExampleCli("sendfrom", "\"\" \"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 0.01") +
            HelpExampleCli("sendfrom", "\"tabby\" \"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 0.01 6 false \"donation\" "
                                       "\"seans outpost\"") +
            HelpExampleRpc("sendfrom", "\"tabby\", \"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\", 0.01, 6, false, "
                                       "\"donation\", \"seans outpost\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const std::string strAccount = ParseAccountName(params[0]);
    const CFerroxAddress address = ParseZorvaneAddress(params[1]);
    const CAmount nAmount = ParseSendAmount(params[2]);
    // Used only for the account balance test below; SendToDestination is not given a depth. The
    // same holds for fAddLockConf.
    const int nMinDepth = OptionalInt(params, 3, 1);
    const bool fAddLockConf = OptionalBool(params, 4);
    CWalletTx wtx;
    // The account reaches SendToDestination only through this field, since that function has no
    // account parameter. It has to be set before the call because the transaction is committed
    // inside it.
    wtx.strSourceAccount = strAccount;
    SetValueIfGiven(wtx, params, 5, "comment");
    SetValueIfGiven(wtx, params, 6, "to");

    CheckWalletUnlocked();
    // Compares the amount alone, without the fee. An account holding 5 passes for an amount of 5,
    // and the fee then comes on top.
    if (nAmount > AccountBalance(*pwalletMain, strAccount, nMinDepth, OWN_SPENDABLE, fAddLockConf)) {
        throw JSONRPCError(RPC_WALLET_INSUFFICIENT_FUNDS, "Account has insufficient funds");
    }
    // The three false arguments mean that the sender pays the fee, no SwiftLock is requested, and
    // coins are not limited to denominated ones.
    SendToDestination(*pwalletMain, address.Get(), nAmount, false, wtx, false, false);
    return wtx.GetHash().GetHex();
}

// Pays several addresses with a single transaction. It does not use SendToDestination, which
// handles one recipient, but repeats its steps with a recipient list: connection check, balance
// test, create, commit. Nothing is created until every address and amount has been accepted, so
// one bad entry refuses the whole send.
UniValue sendmany(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 2 || params.size() > 8) {
        throw std::runtime_error(
            "sendmany \"fromaccount\" {\"address\":amount,...} ( minconf addlockconf \"comment\" "
            "[\"address\",...] use_sl use_cp )\n"
            "\nSend multiple times. Amounts are double-precision floating point numbers." +
            PassphraseHelpNote() +
            "\n\nArguments:\n"
            "1. \"fromaccount\"         (string, required) DEPRECATED. The account to send the funds from. Should "
            "be \"\" for the default account\n"
            "2. \"amounts\"             (string, required) A json object with addresses and amounts\n"
            "    {\n"
            "      \"address\":amount   (numeric or string) The Zorvane address is the key, the numeric amount (can "
            "be string) in QVX is the value\n"
            "      ,...\n"
            "    }\n"
            "3. minconf                 (numeric, optional, default=1) Only use the balance confirmed at least this "
            "many times.\n"
            "4. addlockconf             (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "5. \"comment\"             (string, optional) A comment\n"
            "6. subtractfeefromamount   (string, optional) A json array with addresses.\n"
            "                           The fee will be equally deducted from the amount of each selected address.\n"
            "                           Those recipients will receive less QVX than you enter in their "
            "corresponding amount field.\n"
            "                           If no addresses are specified here, the sender pays the fee.\n"
            "    [\n"
            "      \"address\"            (string) Subtract fee from this address\n"
            "      ,...\n"
            "    ]\n"
            "7. \"use_sl\"              (bool, optional, default=false) Send this transaction as a SwiftLock "
            "request\n"
            "8. \"use_cp\"              (bool, optional, default=false) Use anonymized funds only (CloakPay)\n"
            "\nResult:\n"
            "\"transactionid\"          (string) The transaction id for the send. Only 1 transaction is created "
            "regardless of \n"
            "                                    the number of addresses.\n"
            "\nExamples:\n"
            "\nSend two amounts to two different addresses:\n" +
            HelpExampleCli("sendmany", "\"\" \"{\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\":0.01,"
                                       "\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\":0.02}\"") +
            "\nSend two amounts to two different addresses setting the confirmation and comment:\n" +
            HelpExampleCli("sendmany", "\"\" \"{\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\":0.01,"
                                       "\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\":0.02}\" 6 false \"testing\"") +
            "\nAs a json rpc call\n" +
            HelpExampleRpc("sendmany", "\"\", \"{\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\":0.01,"
                                       "\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\":0.02}\", 6, false, \"testing\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // Done before any parameter is parsed, so a missing connection manager is reported ahead of a
    // malformed address or amount.
    CheckPeerToPeer(*pwalletMain);
    const std::string strAccount = ParseAccountName(params[0]);
    const UniValue& sendTo = params[1].get_obj();
    const int nMinDepth = OptionalInt(params, 2, 1);
    const bool fAddLockConf = OptionalBool(params, 3);

    CWalletTx wtx;
    wtx.strSourceAccount = strAccount;
    SetValueIfGiven(wtx, params, 4, "comment");
    UniValue subtractFeeFrom(UniValue::VARR);
    // Only leaving the parameter out counts as not given. An explicit null is not an array and
    // throws, so a caller who wants just use_sl or use_cp must pass [] here.
    if (params.size() > 5) subtractFeeFrom = params[5].get_array();

    // By index: the object may hold a key twice, which is refused below.
    std::set<CFerroxAddress> setAddress;
    std::vector<CRecipient> vecSend;
    vecSend.reserve(sendTo.size());
    CAmount nTotalAmount = 0;
    const std::vector<std::string>& keys = sendTo.getKeys();
    const std::vector<UniValue>& values = sendTo.getValues();
    // Keys and values are parallel lists, with entry i of each forming one pair. Looking values up
    // by key instead would find the same amount for both copies of a repeated key.
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& name = keys[i];
        const CFerroxAddress address(name);
        if (!address.IsValid()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid Zorvane address: " + name);
        // The set holds parsed addresses, and insert reports false for one already present. The
        // whole command is then refused instead of paying that address twice or merging the
        // amounts.
        if (!setAddress.insert(address).second) {
            throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + name);
        }
        // Left non-const so that the std::move below can really move the script; a const one would
        // be copied without any warning.
        CScript scriptPubKey = GetScriptForDestination(address.Get());
        const CAmount nAmount = ParseSendAmount(values[i]);
        // The running total covers the amounts without the fee. It is what the account balance is
        // measured against after the loop.
        nTotalAmount += nAmount;
        bool fSubtractFeeFromAmount = false;
        // Matches on the exact text of the key. For amounts {A: 1, B: 2} and the list ["B"], A
        // gets false and B gets true. A listed address that is not a recipient has no effect. The
        // loop does not stop at a match, so a later element that is not a string still throws.
        for (size_t idx = 0; idx < subtractFeeFrom.size(); ++idx) {
            if (subtractFeeFrom[idx].get_str() == name) fSubtractFeeFromAmount = true;
        }
        vecSend.push_back({std::move(scriptPubKey), nAmount, fSubtractFeeFromAmount});
    }

    CheckWalletUnlocked();
    // For 0.01 and 0.02 the total is 0.03, so an account holding 0.02 is refused while one holding
    // exactly 0.03 passes. The fee is not part of this test.
    if (AccountBalance(*pwalletMain, strAccount, nMinDepth, OWN_SPENDABLE, fAddLockConf) < nTotalAmount) {
        throw JSONRPCError(RPC_WALLET_INSUFFICIENT_FUNDS, "Account has insufficient funds");
    }
    // Read only after the unlock and balance checks, so a wrong kind of value in either flag is
    // reported after those errors.
    const bool fUseSwiftLock = OptionalBool(params, 6);
    const bool fUseCloakPay = OptionalBool(params, 7);

    CReserveKey keyChange(pwalletMain.get());
    CAmount nFeeRequired = 0;
    int nChangePosRet = -1;
    std::string strFailReason;
    // Any creation failure is reported with the insufficient funds code and the wallet's own
    // reason. SendToDestination uses the general wallet error for the same call, so clients see
    // different codes from the two paths.
    if (!pwalletMain->CreateTransaction(vecSend, wtx, keyChange, nFeeRequired, nChangePosRet, strFailReason, nullptr,
                                        true, fUseCloakPay ? ONLY_DENOMINATED : ALL_COINS, fUseSwiftLock)) {
        throw JSONRPCError(RPC_WALLET_INSUFFICIENT_FUNDS, strFailReason);
    }
    CheckCommitted(pwalletMain->CommitTransaction(wtx, keyChange, g_connman.get(), CommitCommand(fUseSwiftLock)),
                   "Transaction commit failed");
    return wtx.GetHash().GetHex();
}

// Decodes the given transaction, lets the wallet add inputs and possibly a change output to a
// copy, and returns the result as hex. It commits nothing and reserves no key itself; signing and
// sending are left to later commands.
UniValue fundrawtransaction(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            "fundrawtransaction \"hexstring\" includeWatching\n"
            "\nAdd inputs to a transaction until it has enough in value to meet its out value.\n"
            "This will not modify existing inputs, and will add one change output to the outputs.\n"
            "Note that inputs which were signed may need to be resigned after completion since in/outputs have been "
            "added.\n"
            "The inputs added will not be signed, use signrawtransaction for that.\n"
            "Note that all existing inputs must have their previous output transaction be in the wallet.\n"
            "Note that all inputs selected must be of standard form and P2SH scripts must be "
            "in the wallet using importaddress or addmultisigaddress (to calculate fees).\n"
            "Only pay-to-pubkey, multisig, and P2SH versions thereof are currently supported for watch-only\n"
            "\nArguments:\n"
            "1. \"hexstring\"     (string, required) The hex string of the raw transaction\n"
            "2. includeWatching (boolean, optional, default false) Also select inputs which are watch only\n"
            "\nResult:\n"
            "{\n"
            "  \"hex\":       \"value\", (string)  The resulting raw transaction (hex-encoded string)\n"
            "  \"fee\":       n,         (numeric) Fee the resulting transaction pays\n"
            "  \"changepos\": n          (numeric) The position of the added change output, or -1\n"
            "}\n"
            "\"hex\"             \n"
            "\nExamples:\n"
            "\nCreate a transaction with no inputs\n" +
            HelpExampleCli("createrawtransaction", "\"[]\" \"{\\\"myaddress\\\":0.01}\"") +
            "\nAdd sufficient unsigned inputs to meet the output value\n" +
            HelpExampleCli("fundrawtransaction", "\"rawtransactionhex\"") + "\nSign the transaction\n" +
            HelpExampleCli("signrawtransaction", "\"fundedtransactionhex\"") + "\nSend the transaction\n" +
            HelpExampleCli("sendrawtransaction", "\"signedtransactionhex\""));
    }

    // Checks the JSON kinds before any decoding, so a second parameter of the wrong kind is
    // reported even when the hex is also bad.
    RPCTypeCheck(params, {UniValue::VSTR, UniValue::VBOOL});
    CTransaction origTx;
    if (!DecodeHexTx(origTx, params[0].get_str())) throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "TX decode failed");
    // Having no inputs is fine, since adding them is the purpose of the command, but without an
    // output there is no value to fund.
    if (origTx.vout.empty()) throw JSONRPCError(RPC_INVALID_PARAMETER, "TX must have at least one output");
    // The size test is needed because get_bool throws on an absent parameter; leaving it out has
    // to mean false.
    const bool includeWatching = params.size() > 1 && params[1].get_bool();

    // A CTransaction is not meant to be changed after construction, so the funding works on a
    // mutable copy, which is turned back into a CTransaction for encoding below.
    CMutableTransaction tx(origTx);
    CAmount nFee = 0;
    // Starts at -1, the value the help gives for a transaction without an added change output.
    int nChangePos = -1;
    std::string strFailReason;
    if (!pwalletMain->FundTransaction(tx, nFee, nChangePos, strFailReason, includeWatching)) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, strFailReason);
    }

    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", EncodeHexTx(CTransaction(tx)));
    result.pushKV("changepos", nChangePos);
    result.pushKV("fee", ValueFromAmount(nFee));
    return result;
}

// Replaces the fee rate held in the global payTxFee. Nothing here writes it to the wallet file.
UniValue settxfee(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "settxfee amount\n"
            "\nSet the transaction fee per kB. Overwrites the paytxfee parameter.\n"
            "\nArguments:\n"
            "1. amount         (numeric or string, required) The transaction fee in QVX/kB\n"
            "\nResult\n"
            "true|false        (boolean) Returns true if successful\n"
            "\nExamples:\n" +
            HelpExampleCli("settxfee", "0.00001") + HelpExampleRpc("settxfee", "0.00001"));
    }

    // The send commands hold these same locks while they build a transaction, so the rate cannot
    // be changed by this command halfway through one of them.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    // AmountFromValue runs before the assignment, so if it throws on a bad amount, the previous
    // rate stays in force.
    payTxFee = CFeeRate(AmountFromValue(params[0]));
    return true;
}
