/*
 * Registers the masternode operator commands in the RPC command table, pairing each command's name
 * with the function that answers it.
 */
#include "masternode/rpc_masternode_commands.h"

#include "rpc/command_table.h"
#include "wallet/rpc_wallet_util.h"

#include <mutex>

void BindMasternodeRPCCommands()
{
    static std::once_flag once;
    std::call_once(once, [] {
        BindRPCHandler("masternode", &masternode);
        BindRPCHandler("masternodelist", &masternodelist);
        BindRPCHandler("masternodebroadcast", &masternodebroadcast);
        BindRPCHandler("getpoolinfo", &getpoolinfo);
        BindRPCHandler("cloakpay", &cloakpay);
        BindRPCHandler("vigilorping", &vigilorping);
        // This handler alone is bound through the AnswerWriteFailure template; the others are
        // registered by their own address.
        BindRPCHandler("setupmasternode", &AnswerWriteFailure<&setupmasternode>);
        BindRPCHandler("deletemasternode", &deletemasternode);
    });
}
