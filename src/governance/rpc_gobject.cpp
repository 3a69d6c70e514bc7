// "gobject": one command table row, thirteen subcommands chosen by the first parameter. A help
// request or an unknown subcommand (matched exactly) fails with the help text.
#include "governance/rpc_gobject.h"
#include "governance/rpc_governance_commands.h"

#include "rpc/command_table.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "util/format.h"
#include "wallet/rpc_wallet_util.h"

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One row serves both the dispatch and the help text, so a subcommand added to the table appears
// in both. run receives the whole parameter array, with the subcommand's name still at index 0.
struct GObjectSubcommand {
    const char* name;
    const char* description;
    std::function<UniValue(const UniValue&)> run;
};

// In the order of the help text.
const std::vector<GObjectSubcommand>& Subcommands()
{
    // Built on the first call and shared afterwards. "list" and "diff" run the same function and
    // differ only in the flag their lambdas pass.
    static const std::vector<GObjectSubcommand> subcommands = {
        {"check", "Validate governance object data (proposal only)", GObjectCheck},
        {"prepare", "Prepare governance object by signing and creating tx", GObjectPrepare},
        {"submit", "Submit governance object to network", GObjectSubmit},
        {"deserialize", "Deserialize governance object from hex string to JSON", GObjectDeserialize},
        {"count", "Count governance objects and votes", GObjectCount},
        {"get", "Get governance object by hash", GObjectGet},
        {"getvotes", "Get all votes for a governance object hash (including old votes)", GObjectGetVotes},
        {"getcurrentvotes",
         "Get only current (tallying) votes for a governance object hash (does not include old votes)",
         GObjectGetCurrentVotes},
        {"list", "List governance objects (can be filtered by signal and/or object type)",
         [](const UniValue& params) { return GObjectList(params, false); }},
        {"diff", "List differences since last diff", [](const UniValue& params) { return GObjectList(params, true); }},
        {"vote-alias", "Vote on a governance object by masternode alias (using masternode.conf setup)",
         GObjectVoteAlias},
        {"vote-conf", "Vote on a governance object by masternode configured in zorvane.conf", GObjectVoteConf},
        {"vote-many", "Vote on a governance object by all masternodes (using masternode.conf setup)",
         GObjectVoteMany},
    };
    return subcommands;
}

std::string GObjectHelp()
{
    std::string strHelp = "gobject \"command\"...\nManage governance objects\n\nAvailable commands:\n";
    for (const GObjectSubcommand& subcommand : Subcommands()) {
        // Names are padded to 19 characters so that the dashes line up; a longer name would push
        // its own dash to the right.
        strHelp += FormatToString("  %-19s- %s\n", subcommand.name, subcommand.description);
    }
    return strHelp;
}

UniValue gobject(const UniValue& params, bool fHelp)
{
    // Without parameters the command is empty, matches no row and so ends in the help text. A
    // first parameter that is not a string throws here, even for a help request.
    const std::string strCommand = params.empty() ? std::string() : StringParam(params, 0);
    if (!fHelp) {
        for (const GObjectSubcommand& subcommand : Subcommands()) {
            if (strCommand == subcommand.name) return subcommand.run(params);
        }
    }
    throw std::runtime_error(GObjectHelp());
}

} // namespace

// An index past the end yields a null value, so get_str throws for a missing parameter as it does
// for one of another type. The reference points into params and must not outlive it.
const std::string& StringParam(const UniValue& params, size_t index)
{
    return params[index].get_str();
}

uint256 HashParam(const UniValue& params, size_t index, const std::string& strName)
{
    // The result is dropped: the call is made for its throw, so that ParseHashV sees only strings.
    StringParam(params, index);
    return ParseHashV(params[index], strName);
}

// Both bounds are inclusive. For a subcommand the count includes its own name, so one argument
// after it makes 2.
void CheckUsage(const UniValue& params, size_t nMin, size_t nMax, const std::string& strUsage)
{
    if (params.size() < nMin || params.size() > nMax) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Correct usage is '" + strUsage + "'");
    }
}

void BindGObjectRPCCommand()
{
    static std::once_flag once;
    // The command writes the wallet only to commit the collateral of "prepare", which is not made
    // when it answers an error (see the wallet's payment commands).
    std::call_once(once, [] { BindRPCHandler("gobject", &AnswerWriteFailure<&gobject, WALLET_WRITE_FAILED_ERROR>); });
}
