/*
 * Serves the "spork" command over the shared sporkRegistry. One word lists the sporks, by value or
 * by whether each is on; a name with a number signs, stores and relays a new value and then acts
 * on it. All other forms end in the usage text, thrown as an exception. BindSporkRPCCommand
 * registers the handler once, however often it is called.
 */
#include "masternode/rpc_masternode_commands.h"

#include "masternode/spork_manager.h"
#include "rpc/command_table.h"
#include "rpc/help_examples.h"
#include "rpc/require_connman.h"
#include "rpc/wallet_seam.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// One key per named spork, ids ascending, with the value valueOf gives.
template <typename ValueOf>
UniValue ListSporks(ValueOf valueOf)
{
    UniValue ret(UniValue::VOBJ);
    for (int nSporkID = SPORK_START; nSporkID <= SPORK_END; ++nSporkID) {
        const std::string strName = CSporkManager::GetSporkNameByID(nSporkID);
        // Ids in the range without a row in the name table come back as "Unknown" and are skipped,
        // so gaps in the numbering do not show up as keys.
        if (strName != "Unknown") ret.pushKV(strName, valueOf(nSporkID));
    }
    return ret;
}

} // namespace

UniValue spork(const UniValue& params, bool fHelp)
{
    if (params.size() == 1 && params[0].get_str() == "show") {
        return ListSporks([](int nSporkID) { return sporkRegistry.GetSporkValue(nSporkID); });
    }
    if (params.size() == 1 && params[0].get_str() == "active") {
        return ListSporks([](int nSporkID) { return sporkRegistry.IsSporkActive(nSporkID); });
    }
    if (params.size() == 2) {
        // The name is resolved first, so a misspelt one gets its own answer before a connection
        // manager or a numeric value is asked for.
        const int nSporkID = CSporkManager::GetSporkIDByName(params[0].get_str());
        if (nSporkID == -1) return "Invalid spork name";
        CConnman& connman = RequireConnman();
        const int64_t nValue = params[1].get_int64();
        if (!sporkRegistry.SignAndRelaySpork(nSporkID, nValue, connman)) return "failure";
        // Runs only after the value was signed and stored. With SPORK_12_RECONSIDER_BLOCKS and
        // 100, the 100 is kept as the spork's value and also taken as the number of blocks to
        // reprocess. "success" is returned even if ExecuteSpork declines.
        sporkRegistry.ExecuteSpork(nSporkID, nValue);
        return "success";
    }
    (void)fHelp; // a help request arrives without parameters and lands here
    throw std::runtime_error("spork \"show\" | \"active\" | <name> <value>\n"
                             "\nWithout a value, shows every spork: \"show\" their values, \"active\" whether each\n"
                             "is on. With a name and a value, signs and broadcasts the new value (needs the\n"
                             "spork signing key, -sporkkey).\n"
                             "\nArguments:\n"
                             "1. \"show\"|\"active\"|name  (string, required)\n"
                             "2. value                  (numeric, optional) an epoch time: the spork is on once\n"
                             "                          it has passed, off while it lies ahead\n"
                             "\nExamples:\n" +
                             HelpExampleCli("spork", "show") + HelpExampleRpc("spork", "\"show\"") +
                             PassphraseHelpNote());
}

void BindSporkRPCCommand()
{
    static std::once_flag once;
    std::call_once(once, [] { BindRPCHandler("spork", &spork); });
}
