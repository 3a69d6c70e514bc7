// keepass: a key for the password manager's plug-in, the node's association with it, and the
// wallet passphrase stored there. Needs no wallet and takes no lock: the plug-in is asked over
// HTTP on the calling thread.
#include "wallet/rpc_wallet_commands.h"

#include "wallet/keepass.h"
#include "wallet/rpc_secret_param.h"

#include <stdexcept>
#include <string>

namespace {

std::string Text(const SecureString& secret) { return std::string(secret.begin(), secret.end()); }

} // namespace

UniValue keepass(const UniValue& params, bool fHelp)
{
    const std::string strCommand = params.empty() ? std::string() : params[0].get_str();
    if (fHelp || (strCommand != "genkey" && strCommand != "init" && strCommand != "setpassphrase")) {
        throw std::runtime_error("keepass <genkey|init|setpassphrase>\n");
    }

    if (strCommand == "genkey") return "Generated Key: " + Text(CKeePassIntegrator::generateKeePassKey());
    if (strCommand == "init") {
        std::string strId;
        SecureString sKey;
        keePassInt.rpcAssociate(strId, sKey);
        return "Association successful. Id: " + strId + " - Key: " + Text(sKey);
    }
    // An error, not a result: a caller that checks only for errors would think the passphrase stored.
    if (params.size() != 2) throw std::runtime_error("setlogin: invalid number of parameters. Requires a passphrase");
    keePassInt.updatePassphrase(TakeSecretParam(params, 1));
    return "setlogin: Updated credentials.";
}
