// Governance objects under load: the tallies' flags over a large list, one vote applied (its
// checks with the signature, the records, the file) against the bare signature check, the vote
// file's reindex after a reload; the store's vote intake and its clean-up erasing one object beside
// a full vote-to-object cache.
#include "chainparams/chainparams.h"
#include "governance/governance_manager.h"
#include "governance/governance_object.h"
#include "governance/vote_file.h"
#include "masternode/masternode_man.h"
#include "net/connman.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/adjusted_time.h"
#include "util/random.h"

#include "signing_context.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int LIST_SIZE = 5000;
constexpr int FILE_VOTES = 100000;
constexpr int CACHED_VOTES = 1000000;

// nCount enabled masternodes of the current protocol, listed for the scope of the object.
class ScopedList
{
public:
    explicit ScopedList(int nCount)
    {
        SelectParams("main");
        LOCK(masternodeRegistry.cs);
        for (int i = 0; i < nCount; i++) {
            CMasternode mn;
            mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
            mn.nProtocolVersion = PROTOCOL_VERSION;
            mn.nState = MASTERNODE_ENABLED;
            outpoints.push_back(mn.vin.prevout);
            masternodeRegistry.mapEntries.emplace(mn.vin.prevout, mn);
        }
    }
    ~ScopedList()
    {
        masternodeRegistry.ClearAll();
        SelectParams("regtest");
    }
    ScopedList(const ScopedList&) = delete;
    ScopedList& operator=(const ScopedList&) = delete;

    std::vector<COutPoint> outpoints;
};

// [["proposal",{"name":"p","type":1}]] as hex.
const std::string PROPOSAL_DATA = "5b5b2270726f706f73616c222c7b226e616d65223a2270222c2274797065223a317d5d5d";

void GovernanceRecomputeFlags5000(benchmark::State& state)
{
    const ScopedList list(LIST_SIZE);
    CGovernanceObject object(uint256(), 1, 0, uint256(), PROPOSAL_DATA);
    for (size_t i = 0; i < list.outpoints.size(); i++) {
        for (int32_t nSignal = VOTE_SIGNAL_FUNDING; nSignal <= VOTE_SIGNAL_ENDORSED; nSignal++) {
            object.VoteInstanceOf(list.outpoints[i], nSignal).nOutcome = 1 + static_cast<int32_t>((i + nSignal) % 3);
        }
    }
    for (auto _ : state) {
        object.RecomputeCachedFlags();
        benchmark::DoNotOptimize(object.IsSetCachedFunding());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(GovernanceRecomputeFlags5000);

// One listed masternode with keys and a signed vote of it.
struct SignedVoter {
    CKey key;
    CGovernanceVote vote;

    explicit SignedVoter(const uint256& hashParent)
    {
        StartSigningContextOnce();
        key.MakeNewKey(true);
        CMasternode mn;
        mn.vin = CTxIn(COutPoint(GetRandHash(), 0));
        mn.nProtocolVersion = PROTOCOL_VERSION;
        mn.nState = MASTERNODE_ENABLED;
        mn.pubKeyMasternode = key.GetPubKey();
        {
            LOCK(masternodeRegistry.cs);
            masternodeRegistry.mapEntries.emplace(mn.vin.prevout, mn);
        }
        vote = CGovernanceVote(mn.vin.prevout, hashParent, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
        if (!vote.Sign(key, key.GetPubKey())) std::abort();
    }
};

void GovernanceProcessVote(benchmark::State& state)
{
    const ScopedList list(0);
    CGovernanceObject object(uint256(), 1, 0, uint256(), PROPOSAL_DATA);
    const SignedVoter voter(object.ComputeHash());
    CConnman connman;
    for (auto _ : state) {
        CGovernanceException exception;
        if (!object.ProcessVote(nullptr, voter.vote, exception, connman)) {
            state.SkipWithError(exception.what());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(GovernanceProcessVote);

void GovernanceVoteSignatureOnly(benchmark::State& state)
{
    const ScopedList list(0);
    const SignedVoter voter(GetRandHash());
    const CPubKey pubKey = voter.key.GetPubKey();
    for (auto _ : state) {
        std::string strError;
        benchmark::DoNotOptimize(CMessageSigner::VerifyMessage(pubKey, voter.vote.vchSig, voter.vote.SignedText(), strError));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(GovernanceVoteSignatureOnly);

void GovernanceVoteFileRebuildIndex100000(benchmark::State& state)
{
    CGovernanceVoteFile file;
    const uint256 hashParent = GetRandHash();
    for (int i = 0; i < FILE_VOTES; i++) {
        CGovernanceVote vote(COutPoint(GetRandHash(), 0), hashParent, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
        file.AddVote(vote);
    }
    for (auto _ : state) {
        file.RebuildIndex();
        benchmark::DoNotOptimize(file.GetVoteCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * FILE_VOTES);
}
BENCHMARK(GovernanceVoteFileRebuildIndex100000)->Unit(benchmark::kMillisecond);

// The store emptied for the scope of the object.
class ScopedStore
{
public:
    ScopedStore() { Empty(); }
    ~ScopedStore() { Empty(); }
    ScopedStore(const ScopedStore&) = delete;
    ScopedStore& operator=(const ScopedStore&) = delete;

private:
    static void Empty()
    {
        LOCK(governance.cs);
        governance.Clear();
    }
};

// Votes per second through the store: the invalid-vote cache, the object lookup, the object's
// checks with the signature, and the vote-to-object index.
void GovernanceStoreProcessVote(benchmark::State& state)
{
    const ScopedList list(0);
    const ScopedStore store;
    CGovernanceObject object(uint256(), 1, 0, uint256(), PROPOSAL_DATA);
    const uint256 hashObject = object.ComputeHash();
    {
        LOCK(governance.cs);
        governance.mapObjects.emplace(hashObject, object);
    }
    const SignedVoter voter(hashObject);
    CConnman connman;
    for (auto _ : state) {
        CGovernanceException exception;
        if (!governance.ProcessVote(nullptr, voter.vote, exception, connman)) {
            state.SkipWithError(exception.what());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(GovernanceStoreProcessVote);

// One expired object erased by the clean-up while the vote-to-object cache holds 1000000 votes of
// another object: the erase walks the whole cache.
void GovernanceCleanEraseBeside1000000Votes(benchmark::State& state)
{
    const ScopedList list(0);
    const ScopedStore store;
    CGovernanceObject bystander(uint256(), 1, 0, uint256(), PROPOSAL_DATA);
    {
        LOCK(governance.cs);
        CGovernanceObject* pBystander = &governance.mapObjects.emplace(bystander.ComputeHash(), bystander).first->second;
        for (int i = 0; i < CACHED_VOTES; i++) governance.cmapVoteToObject.Insert(GetRandHash(), pBystander);
    }
    int nRevision = 2;
    for (auto _ : state) {
        state.PauseTiming();
        CGovernanceObject erased(uint256(), nRevision++, 0, uint256(), PROPOSAL_DATA);
        erased.ExpireAt(GetNetworkAdjustedTime() - 600);
        {
            LOCK(governance.cs);
            governance.mapObjects.emplace(erased.ComputeHash(), erased);
        }
        state.ResumeTiming();
        governance.UpdateCachesAndClean();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(GovernanceCleanEraseBeside1000000Votes)->Unit(benchmark::kMillisecond);

} // namespace
