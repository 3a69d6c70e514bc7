// "setupmasternode" and "deletemasternode": a wallet turns its own node into a masternode and
// back; both ask the node to shut down so that the next start reads the new settings.
#include "masternode/rpc_masternode_commands.h"

#include "masternode/masternode_setup_files.h"
#include "masternode/rpc_masternode_util.h"
#include "net/binary_file.h"
#include "net/connman.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "rpc/wallet_seam.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/shutdown.h"
#include "util/time.h"
#include "wallet/rpc_account_address.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The endpoint text written into both files; a text that is no numeric address is refused.
std::string CheckedSetupEndpoint(const std::string& strIP)
{
    std::string strEndpoint;
    std::string strError;
    if (!SetupEndpointText(strIP, strEndpoint, strError)) throw JSONRPCError(RPC_INVALID_PARAMETER, strError);
    return strEndpoint;
}

bool AnyFileAt(const boost::filesystem::path& path)
{
    boost::system::error_code ec;
    return boost::filesystem::symlink_status(path, ec).type() != boost::filesystem::file_not_found;
}

// Pays the collateral to the wallet's own "Masternode payment" address; the payment's errors end
// the command. A locked wallet is refused first, before a key is taken from its pool.
void PayCollateralToSelf()
{
    EnsureUnlockedWalletForMasternodes();
    const CFerroxAddress address = GetOrCreateAccountAddress(*pwalletMain, SETUP_COLLATERAL_ACCOUNT, false);
    UniValue params(UniValue::VARR);
    params.push_back(address.ToString());
    params.push_back("10000");
    sendtoaddress(params, false);
}

void ThrowSetupFailure(const std::string& strError) { throw JSONRPCError(RPC_MISC_ERROR, strError); }

// "masternode.conf" first, so that a failure of "zorvane.conf" can take it back: the files stay as
// they were unless both are written.
void WriteSetupFiles(const std::string& strKey, const std::string& strEndpoint,
                     const std::pair<std::string, std::string>& collateral)
{
    std::string strError;
    std::string strRead;
    std::string strKept;
    std::string strConfig;
    if (!ReadConfigFileText(strRead, strError) || !WithoutSetupOptions(strRead, strKept, strError) ||
        !WithSetupOptions(strKept, strKey, strEndpoint, strConfig, strError)) {
        ThrowSetupFailure(strError);
    }
    if (!WriteMasternodeConf(SETUP_MASTERNODE_ALIAS, strEndpoint, strKey, collateral.first, collateral.second,
                             strError)) {
        ThrowSetupFailure(strError);
    }
    if (!WriteConfigFileText(strConfig, strError)) {
        boost::system::error_code ec;
        boost::filesystem::remove(GetMasternodeConfigFilePath(), ec);
        ThrowSetupFailure(strError);
    }
}

} // namespace

UniValue setupmasternode(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) {
        throw std::runtime_error("setupmasternode \"IPAddress\"\n\nSetup a new masternode.\n" + PassphraseHelpNote() +
                                 "\nArguments:\n1. \"IPAddress\" (string, required) Your external ip.\n" +
                                 HelpExampleCli("setupmasternode", "\"X.X.X.X\""));
    }
    const std::string strIP = params[0].get_str();
    // Before any payment: a configuration file the set-up cannot edit ends it here.
    std::string strError;
    if (!ReadSetupOptions(strError)) ThrowSetupFailure(strError);
    const std::string strKey = MakeMasternodeKeyText();
    const std::string strEndpoint = CheckedSetupEndpoint(strIP);
    if (AnyFileAt(GetMasternodeConfigFilePath())) {
        return "Error Masternode already exist \nPlease delete it (deletemasternode) first if you want to use the "
               "Masternode setup tool.";
    }
    std::vector<std::pair<std::string, std::string>> vecOutputs = ListCollateralOutputs();
    if (vecOutputs.empty()) {
        PayCollateralToSelf();
        vecOutputs = ListCollateralOutputs();
        if (vecOutputs.empty()) return "Error : Outputs not found";
    }
    WriteSetupFiles(strKey, strEndpoint, vecOutputs.front());
    pwalletMain->ResendTransactionsBefore(GetTimeSeconds() + SETUP_RESEND_WINDOW_SECONDS, g_connman.get());
    StartShutdown();
    return "Setup complete, please restart your wallet and wait for 1 confirmation on your collateral transaction.";
}

UniValue deletemasternode(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error("deletemasternode\n\nDelete your masternode configuration.\n");
    }
    std::string strError;
    if (!DeleteMasternodeSetup(strError)) ThrowSetupFailure(strError);
    StartShutdown();
    return "Masternode successfuly deleted, please restart your wallet.";
}
