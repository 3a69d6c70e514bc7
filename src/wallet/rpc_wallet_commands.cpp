#include "wallet/rpc_wallet_commands.h"

#include "rpc/command_table.h"
#include "wallet/rpc_wallet_util.h"

#include <mutex>

void RegisterWalletRPCCommands()
{
    static std::once_flag once;
    // A payment that answers an error was not committed: whatever of its record reached the disk
    // loads as abandoned (CWallet::CommitTransaction), and nothing else it writes (key-pool keys)
    // is the caller's change. Its failed writes answer that the changes could not be written.
    std::call_once(once, [] {
        BindRPCHandler("fundrawtransaction", &AnswerWriteFailure<&fundrawtransaction>);
        BindRPCHandler("swiftlocktoaddress", &AnswerWriteFailure<&swiftlocktoaddress, WALLET_WRITE_FAILED_ERROR>);
        BindRPCHandler("getbalance", &AnswerWriteFailure<&getbalance>);
        BindRPCHandler("getreceivedbyaccount", &AnswerWriteFailure<&getreceivedbyaccount>);
        BindRPCHandler("getreceivedbyaddress", &AnswerWriteFailure<&getreceivedbyaddress>);
        BindRPCHandler("getunconfirmedbalance", &AnswerWriteFailure<&getunconfirmedbalance>);
        BindRPCHandler("listaccounts", &AnswerWriteFailure<&listaccounts>);
        BindRPCHandler("listreceivedbyaccount", &AnswerWriteFailure<&listreceivedbyaccount>);
        BindRPCHandler("listreceivedbyaddress", &AnswerWriteFailure<&listreceivedbyaddress>);
        BindRPCHandler("sendfrom", &AnswerWriteFailure<&sendfrom, WALLET_WRITE_FAILED_ERROR>);
        BindRPCHandler("sendmany", &AnswerWriteFailure<&sendmany, WALLET_WRITE_FAILED_ERROR>);
        BindRPCHandler("sendtoaddress", &AnswerWriteFailure<&sendtoaddress, WALLET_WRITE_FAILED_ERROR>);
        BindRPCHandler("settxfee", &AnswerWriteFailure<&settxfee>);
        BindRPCHandler("gettransaction", &AnswerWriteFailure<&gettransaction>);
        BindRPCHandler("listsinceblock", &AnswerWriteFailure<&listsinceblock>);
        BindRPCHandler("listtransactions", &AnswerWriteFailure<&listtransactions>);
        BindRPCHandler("addmultisigaddress", &AnswerWriteFailure<&addmultisigaddress>);
        BindRPCHandler("getaccountaddress", &AnswerWriteFailure<&getaccountaddress>);
        BindRPCHandler("getaccount", &AnswerWriteFailure<&getaccount>);
        BindRPCHandler("getaddressesbyaccount", &AnswerWriteFailure<&getaddressesbyaccount>);
        BindRPCHandler("getnewaddress", &AnswerWriteFailure<&getnewaddress>);
        BindRPCHandler("getrawchangeaddress", &AnswerWriteFailure<&getrawchangeaddress>);
        BindRPCHandler("listaddressgroupings", &AnswerWriteFailure<&listaddressgroupings>);
        BindRPCHandler("move", &AnswerWriteFailure<&move>);
        BindRPCHandler("setaccount", &AnswerWriteFailure<&setaccount>);
        BindRPCHandler("signmessage", &AnswerWriteFailure<&signmessage>);
        BindRPCHandler("listlockunspent", &AnswerWriteFailure<&listlockunspent>);
        BindRPCHandler("listunspent", &AnswerWriteFailure<&listunspent>);
        BindRPCHandler("lockunspent", &AnswerWriteFailure<&lockunspent>);
        BindRPCHandler("dumpprivkey", &AnswerWriteFailure<&dumpprivkey>);
        BindRPCHandler("dumphdinfo", &AnswerWriteFailure<&dumphdinfo>);
        BindRPCHandler("importprivkey", &AnswerWriteFailure<&importprivkey>);
        BindRPCHandler("importaddress", &AnswerWriteFailure<&importaddress>);
        BindRPCHandler("importpubkey", &AnswerWriteFailure<&importpubkey>);
        BindRPCHandler("dumpwallet", &AnswerWriteFailure<&dumpwallet>);
        BindRPCHandler("importwallet", &AnswerWriteFailure<&importwallet>);
        BindRPCHandler("importelectrumwallet", &AnswerWriteFailure<&importelectrumwallet>);
        BindRPCHandler("walletpassphrase", &AnswerWriteFailure<&walletpassphrase>);
        BindRPCHandler("walletpassphrasechange",
                       &AnswerWriteFailure<&walletpassphrasechange, PASSPHRASE_WRITE_UNCERTAIN_ERROR>);
        BindRPCHandler("walletlock", &AnswerWriteFailure<&walletlock>);
        BindRPCHandler("encryptwallet", &AnswerWriteFailure<&encryptwallet>);
        BindRPCHandler("keepass", &AnswerWriteFailure<&keepass>);
        BindRPCHandler("backupwallet", &AnswerWriteFailure<&backupwallet>);
        BindRPCHandler("keypoolrefill", &AnswerWriteFailure<&keypoolrefill>);
        BindRPCHandler("getwalletinfo", &AnswerWriteFailure<&getwalletinfo>);
        BindRPCHandler("resendwallettransactions", &AnswerWriteFailure<&resendwallettransactions>);
        BindRPCHandler("abandontransaction", &AnswerWriteFailure<&abandontransaction>);
    });
}
