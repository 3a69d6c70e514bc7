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
        BindRPCHandler("gettransaction", &gettransaction);
        BindRPCHandler("listsinceblock", &listsinceblock);
        BindRPCHandler("listtransactions", &listtransactions);
        BindRPCHandler("addmultisigaddress", &addmultisigaddress);
        BindRPCHandler("getaccountaddress", &getaccountaddress);
        BindRPCHandler("getaccount", &getaccount);
        BindRPCHandler("getaddressesbyaccount", &getaddressesbyaccount);
        BindRPCHandler("getnewaddress", &getnewaddress);
        BindRPCHandler("getrawchangeaddress", &getrawchangeaddress);
        BindRPCHandler("listaddressgroupings", &listaddressgroupings);
        BindRPCHandler("move", &move);
        BindRPCHandler("setaccount", &setaccount);
        BindRPCHandler("signmessage", &signmessage);
        BindRPCHandler("listlockunspent", &listlockunspent);
        BindRPCHandler("listunspent", &listunspent);
        BindRPCHandler("lockunspent", &lockunspent);
        BindRPCHandler("dumpprivkey", &dumpprivkey);
        BindRPCHandler("dumphdinfo", &dumphdinfo);
        BindRPCHandler("importprivkey", &importprivkey);
        BindRPCHandler("importaddress", &importaddress);
        BindRPCHandler("importpubkey", &importpubkey);
        BindRPCHandler("dumpwallet", &dumpwallet);
        BindRPCHandler("importwallet", &importwallet);
        BindRPCHandler("importelectrumwallet", &importelectrumwallet);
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
