// The payment store at the size of a list of 5,000 masternodes: one block's payee check against a
// store that holds the whole storage window of tallies (ten votes a height), the listing of who
// voted for one height, and the payment queue over the 5,000 entries.
#include "chain/block_payment_rules.h"
#include "chain/chain.h"
#include "chain/subsidy.h"
#include "masternode/block_payments.h"
#include "masternode/collateral_lookup.h"
#include "masternode/masternode_payments.h"
#include "primitives/transaction.h"

#include "large_masternode_list.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int ENTRIES = 5000;
constexpr int VOTES_PER_HEIGHT = 10;

// The list, a chain as long as the storage window and a store full of tallies for its heights,
// the collaterals deep enough for the queue.
class ScopedFullStore
{
public:
    ScopedFullStore() : list(ENTRIES, CMasternodePayments::StorageLimitFor(ENTRIES) + 200)
    {
        const int nTip = list.Chain().Tip()->nHeight;
        masternodePayments.nCachedBlockHeight = nTip;
        auto collaterals = std::make_shared<CStoredCollaterals>();
        {
            LOCK(masternodeRegistry.cs);
            for (const auto& [outpoint, mn] : masternodeRegistry.mapEntries) {
                collaterals->coins[outpoint] = Coin(CTxOut(MASTERNODE_COLLATERAL, CScript()), 0, false);
            }
        }
        SetCollateralLookup(collaterals);
        // Each height's votes come from its first ten ranks, as they would.
        CMasternodePaymentVote vote;
        vote.vchSig = {1};
        LOCK2(masternodePayments.cs_mapMasternodeBlocks, masternodePayments.cs_mapMasternodePaymentVotes);
        std::vector<COutPoint> voters;
        {
            LOCK(masternodeRegistry.cs);
            for (const auto& entry : masternodeRegistry.mapEntries) voters.push_back(entry.first);
        }
        for (int h = nTip - CMasternodePayments::StorageLimitFor(ENTRIES); h <= nTip + PAYMENT_VOTE_LEAD; h++) {
            vote.nBlockHeight = h;
            vote.payee = CScript() << h;
            CMasternodeBlockPayees& payees = masternodePayments.mapMasternodeBlocks[h];
            payees.nBlockHeight = h;
            for (int i = 0; i < VOTES_PER_HEIGHT; i++) {
                vote.vinVoter = CTxIn(voters[(h * VOTES_PER_HEIGHT + i) % voters.size()]);
                masternodePayments.mapMasternodePaymentVotes[vote.GetHash()] = vote;
                payees.AddVote(vote);
            }
        }
    }
    ~ScopedFullStore()
    {
        masternodePayments.Clear();
        masternodePayments.nCachedBlockHeight = 0;
        SetCollateralLookup(nullptr);
    }
    ScopedFullStore(const ScopedFullStore&) = delete;
    ScopedFullStore& operator=(const ScopedFullStore&) = delete;

    int Tip() const { return list.Chain().Tip()->nHeight; }

private:
    ScopedLargeList list;
};

void MasternodePayeeCheckOfOneBlock(benchmark::State& state)
{
    const ScopedFullStore store;
    // The main network's rules: its heights here lie below every budget and superblock height.
    SelectParams("main");
    const int nHeight = store.Tip();
    const CAmount nReward = 100 * PILTS_PER_COIN;
    const CAmount nShare = GetMasternodePayment(nHeight, nReward);
    CMutableTransaction coinbase;
    coinbase.vin.emplace_back(COutPoint(), CScript() << 1);
    coinbase.vout.emplace_back(nReward - nShare, CScript() << OP_TRUE);
    coinbase.vout.emplace_back(nShare, CScript() << nHeight);
    const CTransaction tx(coinbase);
    const CMasternodePaymentView view;
    for (auto _ : state) {
        if (!CheckBlockPayee(tx, nHeight, nReward, view)) {
            state.SkipWithError("payee refused");
            break;
        }
    }
    SelectParams("regtest");
}
BENCHMARK(MasternodePayeeCheckOfOneBlock)->Unit(benchmark::kMicrosecond);

void MasternodePreviousBlockVotesOfFiveThousand(benchmark::State& state)
{
    const ScopedFullStore store;
    for (auto _ : state) masternodePayments.CheckPreviousBlockVotes(store.Tip() + PAYMENT_VOTE_LEAD - 1);
}
BENCHMARK(MasternodePreviousBlockVotesOfFiveThousand)->Unit(benchmark::kMillisecond);

void MasternodePaymentQueueOfFiveThousand(benchmark::State& state)
{
    const ScopedFullStore store;
    int nCount = 0;
    CMasternodeInfo info;
    for (auto _ : state) {
        if (!masternodeRegistry.GetNextMasternodeInQueueForPayment(store.Tip() + 1, true, nCount, info)) {
            state.SkipWithError("nobody to pay");
            break;
        }
    }
}
BENCHMARK(MasternodePaymentQueueOfFiveThousand)->Unit(benchmark::kMillisecond);

} // namespace
