// "gobject count", "get", "getvotes", "getcurrentvotes", "list" and "diff": the store as JSON.
// get, list and diff hold cs_main and governance.cs while they build their result (the validity
// check in it reads the chain); the vote views hold governance.cs only.
#include "governance/rpc_gobject.h"

#include "chain/chainstate_globals.h"
#include "governance/governance_manager.h"
#include "governance/governance_object.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "util/time.h"

#include <boost/lexical_cast.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The members every object view starts with. Requires governance.cs.
void PushObjectIdentity(const CGovernanceObject& govobj, UniValue& entry)
{
    entry.pushKV("DataHex", govobj.GetDataAsHex());
    entry.pushKV("DataString", govobj.GetDataAsString());
    entry.pushKV("Hash", govobj.ComputeHash().ToString());
    entry.pushKV("CollateralHash", govobj.GetCollateralHash().ToString());
    entry.pushKV("ObjectType", govobj.GetObjectType());
    entry.pushKV("CreationTime", govobj.GetCreationTime());
    // A default-constructed input means no masternode was set on the object, so the key is left
    // out rather than shown empty. GObjectSubmit sets one for triggers and watchdogs only.
    if (govobj.GetMasternodeVin() != CTxIn()) {
        entry.pushKV("SigningMasternode", govobj.GetMasternodeVin().prevout.ToStringShort());
    }
}

// The four keys are the same for every signal, and pushKV replaces a key that is already there. An
// entry can therefore hold one tally directly, as in GObjectList; GObjectGet gives each signal a
// nested object of its own.
void PushTally(const CGovernanceObject& govobj, int32_t nSignal, UniValue& entry)
{
    entry.pushKV("AbsoluteYesCount", govobj.GetAbsoluteYesCount(nSignal));
    entry.pushKV("YesCount", govobj.GetYesCount(nSignal));
    entry.pushKV("NoCount", govobj.GetNoCount(nSignal));
    entry.pushKV("AbstainCount", govobj.GetAbstainCount(nSignal));
}

// The local validity (run now, collateral unchecked) under strValidityKey, then the cached
// outcome flags. Requires cs_main and governance.cs.
void PushValidityAndFlags(const CGovernanceObject& govobj, const char* strValidityKey, UniValue& entry)
{
    std::string strError;
    entry.pushKV(strValidityKey, govobj.CheckLocally(strError, false));
    // Must follow the CheckLocally call above, which fills strError.
    entry.pushKV("IsValidReason", strError);
    entry.pushKV("fCachedValid", govobj.IsSetCachedValid());
    entry.pushKV("fCachedFunding", govobj.IsSetCachedFunding());
    entry.pushKV("fCachedDelete", govobj.IsSetCachedDelete());
    entry.pushKV("fCachedEndorsed", govobj.IsSetCachedEndorsed());
}

// Keyed by vote hash, so votes with equal hashes would share one member. An empty vector gives an
// empty object, not null.
UniValue VoteMap(const std::vector<CGovernanceVote>& votes)
{
    UniValue result(UniValue::VOBJ);
    for (const CGovernanceVote& vote : votes) result.pushKV(vote.GetHash().ToString(), vote.ToString());
    return result;
}

// Reads the cached flags, not the vote counts. Any word other than the four falls through to true,
// which is how "all" works, so GObjectList has to refuse unknown words first.
bool PassesSignalFilter(const CGovernanceObject& govobj, const std::string& strSignal)
{
    if (strSignal == "valid") return govobj.IsSetCachedValid();
    if (strSignal == "funding") return govobj.IsSetCachedFunding();
    if (strSignal == "delete") return govobj.IsSetCachedDelete();
    if (strSignal == "endorsed") return govobj.IsSetCachedEndorsed();
    return true;
}

// Falls through to true like the signal filter. An object that is none of the three types is
// listed only under "all".
bool PassesTypeFilter(const CGovernanceObject& govobj, const std::string& strType)
{
    if (strType == "proposals") return govobj.GetObjectType() == GOVERNANCE_OBJECT_PROPOSAL;
    if (strType == "triggers") return govobj.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER;
    if (strType == "watchdogs") return govobj.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG;
    return true;
}

} // namespace

UniValue GObjectCount(const UniValue&)
{
    return governance.ToString();
}

UniValue GObjectGet(const UniValue& params)
{
    CheckUsage(params, 2, 2, "gobject get <governance-hash>");
    const uint256 hash = HashParam(params, 1, "GovObj hash");
    // Taken after the parameters are parsed, so bad input fails without waiting for a lock. The
    // pointer found below refers to the store's own object, so governance.cs must stay held until
    // the entry is complete.
    LOCK2(cs_main, governance.cs);
    const CGovernanceObject* pGovObj = governance.FindObject(hash);
    if (pGovObj == nullptr) throw JSONRPCError(RPC_INVALID_PARAMETER, "Unknown governance object");

    UniValue entry(UniValue::VOBJ);
    PushObjectIdentity(*pGovObj, entry);
    const std::pair<const char*, int32_t> tallies[] = {{"FundingResult", VOTE_SIGNAL_FUNDING},
                                                       {"ValidResult", VOTE_SIGNAL_VALID},
                                                       {"DeleteResult", VOTE_SIGNAL_DELETE},
                                                       {"EndorsedResult", VOTE_SIGNAL_ENDORSED}};
    for (const auto& [strKey, nSignal] : tallies) {
        UniValue tally(UniValue::VOBJ);
        PushTally(*pGovObj, nSignal, tally);
        entry.pushKV(strKey, tally);
    }
    PushValidityAndFlags(*pGovObj, "fLocalValidity", entry);
    return entry;
}

UniValue GObjectGetVotes(const UniValue& params)
{
    if (params.size() != 2) throw std::runtime_error("Correct usage is 'gobject getvotes <governance-hash>'");
    const uint256 hash = HashParam(params, 1, "Governance hash");
    LOCK(governance.cs);
    // Tells an unknown object, which is an error, from a known one without votes, which gives an
    // empty object. The lookup and the listing share one lock, so the object cannot disappear
    // between them.
    if (governance.FindObject(hash) == nullptr) throw JSONRPCError(RPC_INVALID_PARAMETER, "Unknown governance-hash");
    return VoteMap(governance.ListObjectVotes(hash));
}

UniValue GObjectGetCurrentVotes(const UniValue& params)
{
    // The subcommand counts as one, so a txid without its index (size 3) is refused.
    if (params.size() != 2 && params.size() != 4) {
        throw std::runtime_error("Correct usage is 'gobject getcurrentvotes <governance-hash> [txid vout_index]'");
    }
    const uint256 hash = HashParam(params, 1, "Governance hash");
    COutPoint outpointFilter;
    if (params.size() == 4) {
        const uint256 hashCollateral = HashParam(params, 2, "Masternode Collateral hash");
        // The index has to arrive as a JSON string: "1" is read, a bare 1 fails in StringParam,
        // and "1x" or an empty text makes lexical_cast throw.
        outpointFilter = COutPoint(hashCollateral, boost::lexical_cast<uint32_t>(StringParam(params, 3)));
    }
    LOCK(governance.cs);
    if (governance.FindObject(hash) == nullptr) throw JSONRPCError(RPC_INVALID_PARAMETER, "Unknown governance-hash");
    return VoteMap(governance.CollectCurrentVotes(hash, outpointFilter));
}

UniValue GObjectList(const UniValue& params, bool fDiff)
{
    CheckUsage(params, 0, 3, "gobject [list|diff] ( signal type )");
    const std::string strSignal = params.size() > 1 ? StringParam(params, 1) : "valid";
    if (strSignal != "valid" && strSignal != "funding" && strSignal != "delete" && strSignal != "endorsed" &&
        strSignal != "all") {
        // Comes back as an ordinary text result, not an RPC error. It leaves before nTimeLastDiff
        // is touched, so a mistyped filter does not move the starting point of the next diff.
        return "Invalid signal, should be 'valid', 'funding', 'delete', 'endorsed' or 'all'";
    }
    const std::string strType = params.size() > 2 ? StringParam(params, 2) : "all";
    if (strType != "proposals" && strType != "triggers" && strType != "watchdogs" && strType != "all") {
        return "Invalid type, should be 'proposals', 'triggers', 'watchdogs' or 'all'";
    }

    LOCK2(cs_main, governance.cs);
    // Has to be read before the mark is overwritten below, or a diff would start from the present
    // moment.
    const int64_t nStartTime = fDiff ? governance.nTimeLastDiff : 0;
    const std::vector<CGovernanceObject*> objects = governance.ListObjectsSince(nStartTime);
    // Both list and diff move the mark, and they do so before filtering. If "diff funding" runs at
    // time 1000 and skips an object created at 900, the next diff starts from 1000 whatever its
    // filter.
    governance.nTimeLastDiff = GetTimeSeconds();

    UniValue result(UniValue::VOBJ);
    for (const CGovernanceObject* pGovObj : objects) {
        if (!PassesSignalFilter(*pGovObj, strSignal) || !PassesTypeFilter(*pGovObj, strType)) continue;
        UniValue entry(UniValue::VOBJ);
        PushObjectIdentity(*pGovObj, entry);
        // Only the funding counts are shown here, directly in the entry; GObjectGet has the
        // tallies of all four signals.
        PushTally(*pGovObj, VOTE_SIGNAL_FUNDING, entry);
        PushValidityAndFlags(*pGovObj, "fBlockchainValidity", entry);
        result.pushKV(pGovObj->ComputeHash().ToString(), entry);
    }
    return result;
}
