// "gobject vote-conf", "vote-many" and "vote-alias": votes signed with the local masternode's key
// or with the keys of "masternode.conf", processed and relayed one masternode at a time. A
// masternode that cannot vote is a failure in the report, not an error; the votes of the others
// stay. Without a connection manager (-31) no masternode is tried. No lock is held here: the list copy, the store and the relay lock for themselves.
#include "governance/rpc_gobject.h"

#include "governance/governance_exception.h"
#include "governance/governance_manager.h"
#include "governance/governance_vote.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_config.h"
#include "masternode/masternode_entry.h"
#include "masternode/masternode_man.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/require_connman.h"
#include "textforms/message_signer.h"
#include "util/format.h"
#include "util/parse_numbers.h"

#include <string>

namespace {

const char* const KEY_ERROR = "Masternode signing error, could not set key correctly";
const char* const NOT_LISTED_ERROR = "Can't find masternode by collateral output";

// What a voting subcommand votes on.
struct VoteRequest {
    uint256 hash;
    int32_t nSignal = VOTE_SIGNAL_NONE;
    int32_t nOutcome = VOTE_OUTCOME_NONE;
};

// Object hash, signal and outcome from parameters 1..3; -8 before any masternode is tried.
VoteRequest ParseVoteRequest(const UniValue& params)
{
    VoteRequest request;
    request.hash = HashParam(params, 1, "Object hash");
    request.nSignal = CGovernanceVote::ConvertVoteSignal(StringParam(params, 2));
    if (request.nSignal == VOTE_SIGNAL_NONE) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid vote signal. Please using one of the following: "
                                                  "(funding|valid|delete|endorsed) OR `custom vigilor code` ");
    }
    request.nOutcome = VoteOutcomeFromText(StringParam(params, 3));
    if (request.nOutcome == VOTE_OUTCOME_NONE) {
        throw JSONRPCError(RPC_INVALID_PARAMETER,
                           "Invalid vote outcome. Please use one of the following: 'yes', 'no' or 'abstain'");
    }
    return request;
}

// The counts and per-masternode statuses of one call, in the order of the attempts.
class VotingReport
{
public:
    void Success(const std::string& strKey)
    {
        UniValue status(UniValue::VOBJ);
        status.pushKV("result", "success");
        detail.__pushKV(strKey, status);
        nSuccessful++;
    }
    void Failure(const std::string& strKey, const std::string& strError)
    {
        UniValue status(UniValue::VOBJ);
        status.pushKV("result", "failed");
        status.pushKV("errorMessage", strError);
        detail.__pushKV(strKey, status);
        nFailed++;
    }
    UniValue ToJSON() const
    {
        UniValue result(UniValue::VOBJ);
        result.pushKV("overall",
                      FormatToString("Voted successfully %d time(s) and failed %d time(s).", nSuccessful, nFailed));
        result.pushKV("detail", detail);
        return result;
    }

private:
    int nSuccessful = 0;
    int nFailed = 0;
    // Appended with __pushKV: two entries of one alias give two members, where pushKV would
    // replace the first.
    UniValue detail{UniValue::VOBJ};
};

// One masternode's vote, signed with its key, into the store and out to peers.
void VoteAs(const VoteRequest& request, const COutPoint& outpoint, const CKey& key, const CPubKey& pubKey,
            const std::string& strKey, const char* pszNotListed, CConnman& connman, VotingReport& report)
{
    CMasternode mn;
    if (!masternodeRegistry.CopyMasternode(outpoint, mn)) {
        report.Failure(strKey, pszNotListed);
        return;
    }
    CGovernanceVote vote(outpoint, request.hash, request.nSignal, request.nOutcome);
    if (!vote.Sign(key, pubKey)) {
        report.Failure(strKey, "Failure to sign.");
        return;
    }
    CGovernanceException exception;
    if (governance.ProcessAndRelayVote(vote, exception, connman)) {
        report.Success(strKey);
    } else {
        report.Failure(strKey, exception.GetMessage());
    }
}

// The entries of "masternode.conf" (all, or those of the alias), each voting with its own key.
// An entry whose output index is no number is left out of the report.
UniValue VoteWithConfEntries(const VoteRequest& request, const std::string* pstrAlias, const char* pszNotListed)
{
    CConnman& connman = RequireConnman();
    VotingReport report;
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        if (pstrAlias != nullptr && entry.alias != *pstrAlias) continue;
        CKey key;
        CPubKey pubKey;
        if (!CMessageSigner::GetKeysFromSecret(entry.privateKey, key, pubKey)) {
            report.Failure(entry.alias, KEY_ERROR);
            continue;
        }
        int32_t nIndex = 0;
        if (!ParseInt32(entry.outputIndex, &nIndex)) continue;
        const COutPoint outpoint(uint256S(entry.txHash), static_cast<uint32_t>(nIndex));
        VoteAs(request, outpoint, key, pubKey, entry.alias, pszNotListed, connman, report);
    }
    return report.ToJSON();
}

} // namespace

UniValue GObjectVoteConf(const UniValue& params)
{
    CheckUsage(params, 4, 4, "gobject vote-conf <governance-hash> [funding|valid|delete] [yes|no|abstain]");
    const VoteRequest request = ParseVoteRequest(params);
    VotingReport report;
    VoteAs(request, localMasternode.Outpoint(), localMasternode.Key(), localMasternode.PubKey(), "zorvane.conf",
           NOT_LISTED_ERROR, RequireConnman(), report);
    return report.ToJSON();
}

UniValue GObjectVoteMany(const UniValue& params)
{
    CheckUsage(params, 4, 4, "gobject vote-many <governance-hash> [funding|valid|delete] [yes|no|abstain]");
    return VoteWithConfEntries(ParseVoteRequest(params), nullptr, NOT_LISTED_ERROR);
}

UniValue GObjectVoteAlias(const UniValue& params)
{
    CheckUsage(params, 5, 5,
               "gobject vote-alias <governance-hash> [funding|valid|delete] [yes|no|abstain] <alias-name>");
    const VoteRequest request = ParseVoteRequest(params);
    const std::string& strAlias = StringParam(params, 4);
    return VoteWithConfEntries(request, &strAlias,
                               "Masternode must be publically available on network to vote. Masternode not found.");
}
