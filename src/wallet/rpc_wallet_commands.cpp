#include "wallet/rpc_wallet_commands.h"

#include "rpc/command_table.h"
#include "rpc/server.h"
#include "wallet/db_env.h"
#include "wallet/rpc_wallet_util.h"

#include <exception>
#include <mutex>

namespace {

// Every call of the node runs through here. A call during which a write, commit or sync of the
// wallet's files failed on its thread answers -4 "Error: The wallet's changes could not be written
// to the disk", whether it went on to succeed or failed in a later step (a key pool that seemed
// empty, a key that could not be added): the node is stopping, or the change is not there. A call
// that committed a payment answers what it answers for it (CDBAfterCommitScope): the payment
// goes out, whatever else failed around it.
UniValue AnswerWriteFailure(rpcfn_type handler, const UniValue& params)
{
    const CDBWriteFailureWatch watch;
    UniValue result;
    try {
        result = handler(params, false);
    } catch (const UniValue&) {
        if (watch.Met()) ThrowWalletWriteFailure();
        throw;
    } catch (const std::exception&) {
        if (watch.Met()) ThrowWalletWriteFailure();
        throw;
    }
    if (watch.Met()) ThrowWalletWriteFailure();
    return result;
}

} // namespace

void RegisterWalletRPCCommands()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetRPCHandlerRunner(&AnswerWriteFailure);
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
