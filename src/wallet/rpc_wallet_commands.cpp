#include "wallet/rpc_wallet_commands.h"

#include "rpc/command_table.h"

#include <mutex>

void RegisterWalletRPCCommands()
{
    static std::once_flag once;
    std::call_once(once, [] {
        BindRPCHandler("fundrawtransaction", &fundrawtransaction);
        BindRPCHandler("swiftlocktoaddress", &swiftlocktoaddress);
        BindRPCHandler("getbalance", &getbalance);
        BindRPCHandler("getreceivedbyaccount", &getreceivedbyaccount);
        BindRPCHandler("getreceivedbyaddress", &getreceivedbyaddress);
        BindRPCHandler("getunconfirmedbalance", &getunconfirmedbalance);
        BindRPCHandler("listaccounts", &listaccounts);
        BindRPCHandler("listreceivedbyaccount", &listreceivedbyaccount);
        BindRPCHandler("listreceivedbyaddress", &listreceivedbyaddress);
        BindRPCHandler("sendfrom", &sendfrom);
        BindRPCHandler("sendmany", &sendmany);
        BindRPCHandler("sendtoaddress", &sendtoaddress);
        BindRPCHandler("settxfee", &settxfee);
        BindRPCHandler("walletpassphrase", &walletpassphrase);
        BindRPCHandler("walletpassphrasechange", &walletpassphrasechange);
        BindRPCHandler("walletlock", &walletlock);
        BindRPCHandler("encryptwallet", &encryptwallet);
        BindRPCHandler("keepass", &keepass);
        BindRPCHandler("backupwallet", &backupwallet);
        BindRPCHandler("keypoolrefill", &keypoolrefill);
        BindRPCHandler("getwalletinfo", &getwalletinfo);
        BindRPCHandler("resendwallettransactions", &resendwallettransactions);
        BindRPCHandler("abandontransaction", &abandontransaction);
    });
}
