// The wallet's JSON-RPC commands: sending (rpc_send.cpp), balances and received amounts
// (rpc_balances.cpp), the transaction listings (rpc_listings.cpp), addresses and accounts
// (rpc_addresses.cpp, rpc_signmessage.cpp, rpc_move.cpp), unspent outputs and coin locks
// (rpc_unspent.cpp), passphrases, KeePass and housekeeping (rpc_passphrase.cpp, rpc_keepass.cpp,
// rpc_wallet_maintenance.cpp, rpc_wallet_info.cpp), single keys and scripts in and out
// (rpc_key_import.cpp) and whole dump and export files (rpc_dump_files.cpp). Each is a handler of
// rpc/server.h's contract over pwalletMain; without a wallet each answers -32601 "Method not found
// (disabled)" and has no help, except keepass, which needs no wallet.
#ifndef ZORVANE_WALLET_RPC_WALLET_COMMANDS_H
#define ZORVANE_WALLET_RPC_WALLET_COMMANDS_H

#include "script/standard.h"
#include "util/amount.h"

#include <univalue.h>

class CWallet;
class CWalletTx;

// Gives the wallet's rows of the command table their handlers, each through AnswerWriteFailure
// (rpc_wallet_util.h). Start-up only, before StartRPC; a second call does nothing.
void RegisterWalletRPCCommands();

// Pays nValue to dest from the wallet and commits the payment under "sx" with fUseSwiftLock, else
// "tx"; fUseCloakPay spends denominated coins only. wtxNew carries the caller's metadata in and the
// transaction out. Requires cs_main and wallet.cs_wallet, and an unlocked wallet. Throws -6 when
// nValue exceeds the balance, -31 when broadcasting is on without a connection manager, -4 with the
// reason when creation or the commit fails (a refused commit leaves the transaction stored).
void SendToDestination(CWallet& wallet, const CTxDestination& dest, CAmount nValue, bool fSubtractFeeFromAmount,
                       CWalletTx& wtxNew, bool fUseSwiftLock, bool fUseCloakPay);

UniValue sendtoaddress(const UniValue& params, bool fHelp);
UniValue swiftlocktoaddress(const UniValue& params, bool fHelp);
UniValue sendfrom(const UniValue& params, bool fHelp);
UniValue sendmany(const UniValue& params, bool fHelp);
UniValue fundrawtransaction(const UniValue& params, bool fHelp);
UniValue settxfee(const UniValue& params, bool fHelp);

UniValue getbalance(const UniValue& params, bool fHelp);
UniValue getunconfirmedbalance(const UniValue& params, bool fHelp);
UniValue getreceivedbyaddress(const UniValue& params, bool fHelp);
UniValue getreceivedbyaccount(const UniValue& params, bool fHelp);
UniValue listreceivedbyaddress(const UniValue& params, bool fHelp);
UniValue listreceivedbyaccount(const UniValue& params, bool fHelp);
UniValue listaccounts(const UniValue& params, bool fHelp);

UniValue listtransactions(const UniValue& params, bool fHelp);
UniValue listsinceblock(const UniValue& params, bool fHelp);
UniValue gettransaction(const UniValue& params, bool fHelp);
UniValue getnewaddress(const UniValue& params, bool fHelp);
UniValue getaccountaddress(const UniValue& params, bool fHelp);
UniValue getrawchangeaddress(const UniValue& params, bool fHelp);
UniValue addmultisigaddress(const UniValue& params, bool fHelp);
UniValue setaccount(const UniValue& params, bool fHelp);
UniValue getaccount(const UniValue& params, bool fHelp);
UniValue getaddressesbyaccount(const UniValue& params, bool fHelp);
UniValue listaddressgroupings(const UniValue& params, bool fHelp);
UniValue signmessage(const UniValue& params, bool fHelp);
UniValue move(const UniValue& params, bool fHelp);

UniValue listunspent(const UniValue& params, bool fHelp);
UniValue lockunspent(const UniValue& params, bool fHelp);
UniValue listlockunspent(const UniValue& params, bool fHelp);
UniValue dumpprivkey(const UniValue& params, bool fHelp);
UniValue dumphdinfo(const UniValue& params, bool fHelp);
UniValue importprivkey(const UniValue& params, bool fHelp);
UniValue importaddress(const UniValue& params, bool fHelp);
UniValue importpubkey(const UniValue& params, bool fHelp);

UniValue dumpwallet(const UniValue& params, bool fHelp);
UniValue importwallet(const UniValue& params, bool fHelp);
UniValue importelectrumwallet(const UniValue& params, bool fHelp);

// The passphrase (rpc_passphrase.cpp), KeePass (rpc_keepass.cpp), housekeeping
// (rpc_wallet_maintenance.cpp) and the wallet's state (rpc_wallet_info.cpp).
UniValue walletpassphrase(const UniValue& params, bool fHelp);
UniValue walletpassphrasechange(const UniValue& params, bool fHelp);
UniValue walletlock(const UniValue& params, bool fHelp);
UniValue encryptwallet(const UniValue& params, bool fHelp);
// Needs no wallet: answers also under "-disablewallet", and always has its help.
UniValue keepass(const UniValue& params, bool fHelp);
UniValue backupwallet(const UniValue& params, bool fHelp);
UniValue keypoolrefill(const UniValue& params, bool fHelp);
UniValue getwalletinfo(const UniValue& params, bool fHelp);
UniValue resendwallettransactions(const UniValue& params, bool fHelp);
UniValue abandontransaction(const UniValue& params, bool fHelp);

#endif // ZORVANE_WALLET_RPC_WALLET_COMMANDS_H
