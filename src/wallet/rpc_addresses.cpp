// The commands that hand out addresses and keep the address book's labels (the accounts):
// getnewaddress, getaccountaddress, getrawchangeaddress, addmultisigaddress, setaccount,
// getaccount, getaddressesbyaccount and listaddressgroupings.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "rpc/help_examples.h"
#include "rpc/multisig.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "textforms/base58_address.h"
#include "wallet/db_handle.h"
#include "wallet/reserve_key.h"
#include "wallet/rpc_account_address.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// params[index] as an account name; "" when the array is shorter.
std::string OptionalAccountName(const UniValue& params, size_t index)
{
    // The size test comes first because callers may leave the trailing account out. With two
    // parameters and index 2 the result is "", the default account's name, and params[2] is not
    // looked at.
    return params.size() > index ? ParseAccountName(params[index]) : std::string();
}

} // namespace

// Each successful call uses up another receiving key, so two calls in a row give two addresses.
// getaccountaddress differs in that it repeats the account's current address until that one has
// been paid.
UniValue getnewaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 1) {
        throw std::runtime_error(
            "getnewaddress ( \"account\" )\n"
            "\nReturns a new Zorvane address for receiving payments.\n"
            "If 'account' is specified (DEPRECATED), it is added to the address book \n"
            "so payments received with the address will be credited to 'account'.\n"
            "\nArguments:\n"
            "1. \"account\"        (string, optional) DEPRECATED. The account name for the address to be linked "
            "to. If not provided, the default account \"\" is used. It can also be set to the empty string \"\" to "
            "represent the default account. The account does not need to exist, it will be created if there is no "
            "account by the given name.\n"
            "\nResult:\n"
            "\"zorvaneaddress\"    (string) The new Zorvane address\n"
            "\nExamples:\n" +
            HelpExampleCli("getnewaddress", "") + HelpExampleRpc("getnewaddress", ""));
    }

    // Both locks stay held until the reply is built, so no other thread can change the wallet
    // between the top-up, the taking of the key and its labelling. TopUpKeyPoolIfUnlocked locks
    // cs_wallet again underneath, which relies on the mutex being recursive. cs_main comes first,
    // the same order as in AccountAddress; a reversed order could deadlock.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    // Read before the pool is touched, so a name that ParseAccountName throws on costs no key.
    const std::string strAccount = OptionalAccountName(params, 0);
    // The pool's top-up, the key taken from it and its label reach the disk in one checkpoint,
    // before the reply.
    CDBSyncBatch syncBatch;
    // Topping up first lets an unlocked wallet take its key from a refilled pool. A locked wallet
    // skips this step and lives off the keys it has left, until TakeReceivingKey throws the
    // key-pool error.
    TopUpKeyPoolIfUnlocked(*pwalletMain);
    const CPubKey newKey = TakeReceivingKey(*pwalletMain);
    const CKeyID keyID = newKey.GetID();
    // When the label cannot be stored the command throws instead of replying, so nobody is handed
    // an address that is missing from the account. The key has left the pool by then, and nothing
    // here puts it back.
    if (!pwalletMain->SetAddressBookEntry(keyID, strAccount, "receive")) ThrowWalletWriteFailure();
    FinishWalletWrites(syncBatch);
    return CFerroxAddress(keyID).ToString();
}

UniValue getaccountaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "getaccountaddress \"account\"\n"
            "\nDEPRECATED. Returns the current Zorvane address for receiving payments to this account.\n"
            "\nArguments:\n"
            "1. \"account\"       (string, required) The account name for the address. It can also be set to the "
            "empty string \"\" to represent the default account. The account does not need to exist, it will be "
            "created and a new address created  if there is no account by the given name.\n"
            "\nResult:\n"
            "\"zorvaneaddress\"   (string) The account Zorvane address\n"
            "\nExamples:\n" +
            HelpExampleCli("getaccountaddress", "") + HelpExampleCli("getaccountaddress", "\"\"") +
            HelpExampleCli("getaccountaddress", "\"myaccount\"") + HelpExampleRpc("getaccountaddress", "\"myaccount\""));
    }

    // Taken here although AccountAddress takes the same two locks again, because
    // CurrentAccountAddress requires its caller to hold them and the batch below must span the
    // whole change.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    const std::string strAccount = ParseAccountName(params[0]);
    // A fresh key, its label and the account record reach the disk before the reply.
    CDBSyncBatch syncBatch;
    // With false the stored key stays current as long as no wallet transaction pays it. For
    // example, two calls before a payment both return address A; once a wallet transaction has an
    // output to A, the next call takes a fresh key B, stores it as the account's record and
    // returns B. No top-up comes first, since the pool is needed only when a fresh key is.
    const CFerroxAddress address = CurrentAccountAddress(*pwalletMain, strAccount, false);
    FinishWalletWrites(syncBatch);
    return address.ToString();
}

// No address-book entry is written for the key, unlike in getnewaddress. Commands that walk the
// address book, such as listreceivedbyaddress, therefore leave this address out unless it gets a
// label later.
UniValue getrawchangeaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 1) {
        throw std::runtime_error("getrawchangeaddress\n"
                                 "\nReturns a new Zorvane address, for receiving change.\n"
                                 "This is for use with raw transactions, NOT normal use.\n"
                                 "\nResult:\n"
                                 "\"address\"    (string) The address\n"
                                 "\nExamples:\n" +
                                 HelpExampleCli("getrawchangeaddress", "") + HelpExampleRpc("getrawchangeaddress", ""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // As with getnewaddress: one checkpoint for the top-up and the key taken, before the reply.
    CDBSyncBatch syncBatch;
    TopUpKeyPoolIfUnlocked(*pwalletMain);
    // Declared after syncBatch and so destroyed before it: if an exception leaves the function
    // while the key is still reserved, the destructor puts the key back while the batch still
    // exists.
    CReserveKey reservekey(pwalletMain.get());
    CPubKey vchPubKey;
    // Passing true asks for the change chain, which keeps change apart from the receiving keys in
    // an HD wallet; without HD the key comes from the receiving chain.
    if (!reservekey.GetReservedKey(vchPubKey, true)) ThrowKeyPoolRanOut();
    // Without this call the destructor would return the key to the pool, and a later command could
    // hand out the same address again. It must also precede FinishWalletWrites, so that the
    // removal of the pool record belongs to the same checkpoint. vchPubKey is a local object and
    // remains usable afterwards.
    reservekey.KeepReservedKey();
    FinishWalletWrites(syncBatch);
    return CFerroxAddress(vchPubKey.GetID()).ToString();
}

UniValue addmultisigaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 2 || params.size() > 3) {
        throw std::runtime_error(
            "addmultisigaddress nrequired [\"key\",...] ( \"account\" )\n"
            "\nAdd a nrequired-to-sign multisignature address to the wallet.\n"
            "Each key is a Zorvane address or hex-encoded public key.\n"
            "If 'account' is specified (DEPRECATED), assign address to that account.\n"
            "\nArguments:\n"
            "1. nrequired        (numeric, required) The number of required signatures out of the n keys or "
            "addresses.\n"
            "2. \"keysobject\"   (string, required) A json array of Zorvane addresses or hex-encoded public keys\n"
            "     [\n"
            "       \"address\"  (string) Zorvane address or hex-encoded public key\n"
            "       ...,\n"
            "     ]\n"
            "3. \"account\"      (string, optional) DEPRECATED. An account to assign the addresses to.\n"
            "\nResult:\n"
            "\"zorvaneaddress\"  (string) A Zorvane address associated with the keys.\n"
            "\nExamples:\n"
            "\nAdd a multisig address from 2 addresses\n" +
            HelpExampleCli("addmultisigaddress",
                           "2 \"[\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\",\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\"]\"") +
            "\nAs json rpc call\n" +
            HelpExampleRpc("addmultisigaddress",
                           "2, \"[\\\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\\\",\\\"DLQM939MNGDhdnzwyW1pfiwhFQTVJmT7Y9\\\"]\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const std::string strAccount = OptionalAccountName(params, 2);
    // The wallet is passed along because a key may be given as an address, which carries only a
    // hash and not the public key that the script needs.
    const CScript inner = CreateMultisigRedeemscript(params, pwalletMain.get());
    // The id is derived from the script alone, so a repeated call that builds the same script
    // arrives at the same address, whatever account it names.
    const CScriptID innerID(inner);
    // A script already held is not written again, so a repeat still returns and relabels the
    // address; a script that cannot be stored gets no label, since its payments would be lost.
    if (!pwalletMain->HaveCScript(innerID) && !pwalletMain->AddCScript(inner)) {
        throw JSONRPCError(RPC_WALLET_ERROR, "Error adding p2sh redeemScript to wallet");
    }
    // The purpose is "send" here, while getnewaddress and setaccount store "receive". A failed
    // write throws after the script has been added, so the script can be held without a label;
    // repeating the call then skips AddCScript and tries the label again.
    if (!pwalletMain->SetAddressBookEntry(innerID, strAccount, "send")) ThrowWalletWriteFailure();
    return CFerroxAddress(innerID).ToString();
}

UniValue setaccount(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            "setaccount \"zorvaneaddress\" ( \"account\" )\n"
            "\nDEPRECATED. Sets the account associated with the given address.\n"
            "\nArguments:\n"
            "1. \"zorvaneaddress\"  (string, required) The Zorvane address to be associated with an account.\n"
            "2. \"account\"         (string, optional, default=\"\") The account to assign the address to.\n"
            "\nExamples:\n" +
            HelpExampleCli("setaccount", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" \"tabby\"") +
            HelpExampleRpc("setaccount", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\", \"tabby\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const CFerroxAddress address = ParseZorvaneAddress(params[0]);
    const std::string strAccount = OptionalAccountName(params, 1);
    const CTxDestination dest = address.Get();
    // Only a result of OWN_NONE is refused, so a watch-only address can be assigned to an account
    // too. The test runs before anything is written.
    if (IsMineDestination(*pwalletMain, dest) == OWN_NONE) {
        throw JSONRPCError(RPC_MISC_ERROR, "setaccount can only be used with own address");
    }

    // The old account must not keep this address as its current one.
    const auto it = pwalletMain->mapAddressBook.find(dest);
    // An address that has no entry yet belongs to no account, so there is no current address to
    // replace and only the label below is written.
    if (it != pwalletMain->mapAddressBook.end()) {
        // Copied rather than referenced, because the calls below may write to the address book
        // while the name is still needed.
        const std::string strOldAccount = it->second.strLabel;
        // This lookup can itself replace the current key. If the address is current but already
        // paid, the call stores a fresh key and returns that, so the comparison fails and nothing
        // more is needed. If it is current and unpaid, it comes back unchanged and the second
        // call, with true, forces a replacement.
        if (CurrentAccountAddress(*pwalletMain, strOldAccount, false) == address) {
            CurrentAccountAddress(*pwalletMain, strOldAccount, true);
        }
    }
    // Written last, so that a key-pool error while the old account gets its new address leaves
    // this address under its old label.
    if (!pwalletMain->SetAddressBookEntry(dest, strAccount, "receive")) ThrowWalletWriteFailure();
    return NullUniValue;
}

UniValue getaccount(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "getaccount \"zorvaneaddress\"\n"
            "\nDEPRECATED. Returns the account associated with the given address.\n"
            "\nArguments:\n"
            "1. \"zorvaneaddress\"  (string, required) The Zorvane address for account lookup.\n"
            "\nResult:\n"
            "\"accountname\"        (string) the account address\n"
            "\nExamples:\n" +
            HelpExampleCli("getaccount", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\"") +
            HelpExampleRpc("getaccount", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const CFerroxAddress address = ParseZorvaneAddress(params[0]);
    const auto it = pwalletMain->mapAddressBook.find(address.Get());
    // An address without an entry gives "", which is also the name of the default account, so the
    // reply does not tell the two cases apart. Ownership is not checked: a labelled address of
    // someone else returns its label as well.
    return it != pwalletMain->mapAddressBook.end() ? it->second.strLabel : std::string();
}

UniValue getaddressesbyaccount(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "getaddressesbyaccount \"account\"\n"
            "\nDEPRECATED. Returns the list of addresses for the given account.\n"
            "\nArguments:\n"
            "1. \"account\"  (string, required) The account name.\n"
            "\nResult:\n"
            "[                     (json array of string)\n"
            "  \"zorvaneaddress\"  (string) a Zorvane address associated with the given account\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("getaddressesbyaccount", "\"tabby\"") + HelpExampleRpc("getaddressesbyaccount", "\"tabby\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const std::string strAccount = ParseAccountName(params[0]);
    UniValue ret(UniValue::VARR);
    // An account name that no address carries gives an empty array, not an error.
    for (const CTxDestination& dest : pwalletMain->GetAccountAddresses(strAccount)) {
        ret.push_back(CFerroxAddress(dest).ToString());
    }
    return ret;
}

UniValue listaddressgroupings(const UniValue& /*params*/, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp) {
        throw std::runtime_error(
            "listaddressgroupings\n"
            "\nLists groups of addresses which have had their common ownership\n"
            "made public by common use as inputs or as the resulting change\n"
            "in past transactions\n"
            "\nResult:\n"
            "[\n"
            "  [\n"
            "    [\n"
            "      \"zorvaneaddress\",     (string) The Zorvane address\n"
            "      amount,                 (numeric) The amount in QVX\n"
            "      \"account\"             (string, optional) The account (DEPRECATED)\n"
            "    ]\n"
            "    ,...\n"
            "  ]\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("listaddressgroupings", "") + HelpExampleRpc("listaddressgroupings", ""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // Fetched once, under the same locks as the groupings, so amounts and groups describe the same
    // state of the wallet.
    const std::map<CTxDestination, CAmount> balances = pwalletMain->GetAddressBalances();
    UniValue jsonGroupings(UniValue::VARR);
    for (const std::set<CTxDestination>& grouping : pwalletMain->GetAddressGroupings()) {
        UniValue jsonGrouping(UniValue::VARR);
        for (const CTxDestination& dest : grouping) {
            UniValue addressInfo(UniValue::VARR);
            addressInfo.push_back(CFerroxAddress(dest).ToString());
            const auto balance = balances.find(dest);
            // A grouped address can be absent from the balances; it is then listed with 0 instead
            // of being dropped, which keeps the group complete.
            addressInfo.push_back(ValueFromAmount(balance != balances.end() ? balance->second : 0));
            const auto entry = pwalletMain->mapAddressBook.find(dest);
            // The label is the optional third element, so callers must check the length: [address,
            // amount] means no address-book entry, while [address, amount, ""] means an entry in
            // the default account.
            if (entry != pwalletMain->mapAddressBook.end()) addressInfo.push_back(entry->second.strLabel);
            jsonGrouping.push_back(addressInfo);
        }
        jsonGroupings.push_back(jsonGrouping);
    }
    return jsonGroupings;
}
