// SwiftLock's value types: the lock request's checks against the chain state, the vote's wire
// form, hash and signed text, the tallies, and the voter's rank on the locked coin's block.
#include "masternode/swiftlock_candidate.h"
#include "masternode/swiftlock_request.h"
#include "masternode/swiftlock_vote.h"

#include "chain/chainstate_globals.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"

#include "swiftlock_test_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swiftlocktest::SwiftLockTest;

// Tests lock requests, votes and vote tallies against coins placed straight into the chain state.
// One helper adds an unspent coin of a chosen value and age, and the other builds a request that
// spends such coins and leaves an exact fee, so each rule can be tested on both sides of its
// limit. Votes are then checked as bytes, as entries in a tally, and finally as signed messages
// whose validity depends on the voter's rank at a height derived from the coin.
class SwiftLockRequestTest : public SwiftLockTest
{
protected:
    // An unspent coin of nValue paying the fixture key, confirmed nConfirmations times.
    COutPoint AddCoin(CAmount nValue, int nConfirmations = 50)
    {
        // A random transaction hash keeps each coin distinct from the others and from the chain's
        // own.
        const COutPoint outpoint(GetRandHash(), 0);
        LOCK(cs_main);
        // The block holding the coin counts as its first confirmation, hence the + 1: with the tip
        // at 100 and 50 confirmations the height is 51. cs_main is held because both the tip and
        // the coin set are read or changed here.
        pcoinsTip->AddCoin(outpoint, Coin(node.ToKey(nValue), chainActive.Height() + 1 - nConfirmations, false), false);
        return outpoint;
    }
    // Spends the coins (nEach each) to one output that leaves nFee.
    CTxLockRequest Spending(const std::vector<COutPoint>& coins, CAmount nEach, CAmount nFee) const
    {
        CMutableTransaction mtx;
        for (const COutPoint& coin : coins) mtx.vin.emplace_back(coin);
        // The fee is whatever the output leaves over: three coins with a fee of 30000 pay out 3 *
        // nEach - 30000. The count is cast so that the arithmetic stays signed.
        mtx.vout.push_back(node.ToKey(nEach * static_cast<CAmount>(coins.size()) - nFee));
        return CTxLockRequest(mtx);
    }
};

TEST_F(SwiftLockRequestTest, RequestChecks)
{
    const CAmount COIN = PILTS_PER_COIN;
    std::vector<COutPoint> many;
    for (int i = 0; i < 101; i++) many.push_back(AddCoin(COIN));
    CMutableTransaction noOutputs;
    noOutputs.vin.emplace_back(AddCoin(COIN));
    CMutableTransaction notFinal(Spending({AddCoin(COIN)}, COIN, 10000));
    // A lock time below 500000000 is read as a block height, here one the test chain has not
    // reached. The sequence must be changed as well, because a transaction whose inputs all have
    // the maximum sequence is final whatever its lock time.
    notFinal.nLockTime = 500000;
    notFinal.vin[0].nSequence = 0;

    // A null line means that IsValid must log nothing under its own name, even where it refuses,
    // as for the request without outputs. The 101-input case is the reverse: it logs a warning and
    // is still valid.
    const struct {
        const char* name;
        CTxLockRequest request;
        bool fValid;
        const char* line;
    } cases[] = {
        {"no outputs", CTxLockRequest(noOutputs), false, nullptr},
        {"101 inputs only warn", Spending(many, COIN, 101 * 10000), true, "WARNING: Too many inputs"},
        {"not final", CTxLockRequest(notFinal), false, "Transaction is not final"},
        {"unknown coin", Spending({COutPoint(GetRandHash(), 1)}, COIN, 10000), false, "Failed to find UTXO"},
        {"4 confirmations", Spending({AddCoin(COIN, 4)}, COIN, 10000), false,
         "too new: nTxAge=4, nConfirmationsRequired=5"},
        {"5 confirmations", Spending({AddCoin(COIN, 5)}, COIN, 10000), true, nullptr},
        {"1000 QVX", Spending({AddCoin(1000 * COIN)}, 1000 * COIN, 10000), true, nullptr},
        {"1000 QVX and a pilt", Spending({AddCoin(1000 * COIN + 1)}, 1000 * COIN + 1, 10000), false,
         "Transaction value too high: nValueIn=100000000001"},
        {"one input, fee 9999", Spending({AddCoin(COIN)}, COIN, 9999), false,
         "did not include enough fees in transaction: fees=9999"},
        {"one input, fee 10000", Spending({AddCoin(COIN)}, COIN, 10000), true, nullptr},
        {"three inputs, fee 29999", Spending({AddCoin(COIN), AddCoin(COIN), AddCoin(COIN)}, COIN, 29999), false,
         "fees=29999"},
        {"three inputs, fee 30000", Spending({AddCoin(COIN), AddCoin(COIN), AddCoin(COIN)}, COIN, 30000), true,
         nullptr},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps one case's log lines from satisfying the next.
        nodetest::NetLogCapture capture({"swiftlock"});
        EXPECT_EQ(c.request.IsValid(), c.fValid) << c.name;
        const std::string log = capture.Finish();
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.name << ": " << log;
        } else {
            EXPECT_EQ(log.find("CTxLockRequest::IsValid"), std::string::npos) << c.name << ": " << log;
        }
    }
}

TEST_F(SwiftLockRequestTest, FeesAndSignatureCountsFollowTheInputs)
{
    // The fee is 10000 per input, with 10000 as the minimum even for none; signatures are ten per
    // input, with no minimum. So 101 inputs need 1010000 and allow 1010.
    const struct {
        size_t nInputs;
        CAmount nFee;
        int nSignatures;
    } cases[] = {{0, 10000, 0}, {1, 10000, 10}, {3, 30000, 30}, {101, 1010000, 1010}};
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        for (size_t i = 0; i < c.nInputs; i++) mtx.vin.emplace_back(COutPoint(GetRandHash(), 0));
        const CTxLockRequest request(mtx);
        EXPECT_EQ(request.RequiredFee(), c.nFee) << c.nInputs;
        EXPECT_EQ(request.MaxSignatureCount(), c.nSignatures) << c.nInputs;
    }
    EXPECT_TRUE(CTxLockRequest().IsEmpty());
    EXPECT_FALSE(Request({1}).IsEmpty());
}

TEST_F(SwiftLockRequestTest, VoteWireFormHashAndSignedText)
{
    // Each field gets a different small value, so its position in the bytes can be recognised.
    // Hashes are serialized with the last hex digits first, which puts 0x11 at byte 0.
    CTxLockVote vote(uint256S("11"), COutPoint(uint256S("22"), 3), COutPoint(uint256S("44"), 5));
    vote.vchSig = std::vector<unsigned char>(65, 0x77);
    const p2ptest::Bytes bytes = p2ptest::Payload(PROTOCOL_VERSION, vote);
    // A hash of 32 bytes and two outpoints of 36 make 104; the signature's length byte and its 65
    // bytes follow.
    ASSERT_EQ(bytes.size(), 104u + 1 + 65);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[32], 0x22);
    EXPECT_EQ(bytes[64], 3);
    EXPECT_EQ(bytes[68], 0x44);
    EXPECT_EQ(bytes[100], 5);
    EXPECT_EQ(bytes[104], 65);
    CHashWriter hasher(SER_GETHASH, PROTOCOL_VERSION);
    // The hash is recomputed from the first 104 wire bytes alone, which leaves out the signature
    // and its length.
    hasher.write(reinterpret_cast<const char*>(bytes.data()), 104);
    EXPECT_EQ(vote.GetHash(), hasher.GetHash());
    // The signed text names the transaction and the locked coin but not the voter's outpoint.
    EXPECT_EQ(vote.SignedText(), uint256S("11").ToString() + uint256S("22").ToString() + "-3");

    // Read back: the memory-only fields are those of a new vote.
    CDataStream ss(bytes, SER_NETWORK, PROTOCOL_VERSION);
    CTxLockVote read;
    ss >> read;
    EXPECT_EQ(read.GetHash(), vote.GetHash());
    EXPECT_EQ(read.vchSig, vote.vchSig);
    EXPECT_EQ(read.nHeightConfirmed, -1);

    // Each of the first 104 bytes counts; the signature does not.
    for (size_t i : {0u, 31u, 32u, 64u, 67u, 68u, 100u, 103u}) {
        p2ptest::Bytes changed = bytes;
        changed[i] ^= 1;
        CDataStream in(changed, SER_NETWORK, PROTOCOL_VERSION);
        CTxLockVote other;
        in >> other;
        EXPECT_NE(other.GetHash(), vote.GetHash()) << i;
    }
    CTxLockVote resigned = vote;
    resigned.vchSig.assign(65, 0x01);
    EXPECT_EQ(resigned.GetHash(), vote.GetHash());
}

TEST_F(SwiftLockRequestTest, TalliesCountEachVoterOnceAndNothingOnceAttacked)
{
    const COutPoint input(GetRandHash(), 0);
    const uint256 txHash = GetRandHash();
    COutPointLockVotes tally(input);
    for (int i = 0; i < SWIFTLOCK_VOTES_NEEDED; i++) {
        const COutPoint voter(GetRandHash(), 0);
        EXPECT_TRUE(tally.AddVote(CTxLockVote(txHash, input, voter)));
        // The tally becomes ready exactly with the last needed vote, not one earlier.
        EXPECT_EQ(tally.IsReady(), i + 1 == SWIFTLOCK_VOTES_NEEDED);
        // A second vote of the voter is refused, whatever it carries.
        CTxLockVote again(txHash, input, voter);
        again.vchSig.assign(65, static_cast<unsigned char>(i));
        EXPECT_FALSE(tally.AddVote(again));
        EXPECT_TRUE(tally.HasMasternodeVoted(voter));
    }
    // Six voters voted twice, yet six votes count.
    EXPECT_EQ(tally.CountVotes(), 6);
    EXPECT_EQ(tally.ListVotes().size(), 6u);

    CTxLockCandidate candidate(Request({1, 2}));
    // A request with inputs but no tallies must not pass as ready merely because no tally is
    // incomplete.
    EXPECT_FALSE(candidate.IsAllOutPointsReady()) << "no tallies yet";
    const COutPoint first = node.FixtureCoinbase(1);
    const COutPoint second = node.FixtureCoinbase(2);
    candidate.AddOutPointLock(first);
    candidate.AddOutPointLock(second);
    EXPECT_FALSE(candidate.AddVote(CTxLockVote(txHash, input, COutPoint(GetRandHash(), 0)))) << "not an input";
    for (int i = 0; i < SWIFTLOCK_VOTES_NEEDED; i++) {
        const COutPoint voter(GetRandHash(), 0);
        // The same voter may vote once on each input, because each outpoint has its own tally: 6 +
        // 6 = 12.
        EXPECT_TRUE(candidate.AddVote(CTxLockVote(txHash, first, voter)));
        EXPECT_TRUE(candidate.AddVote(CTxLockVote(txHash, second, voter)));
    }
    candidate.AddOutPointLock(first); // kept as it was
    EXPECT_EQ(candidate.CountVotes(), 12);
    EXPECT_TRUE(candidate.IsAllOutPointsReady());
    // The attacked input's six votes stop counting, 12 - 6 = 6, and the whole candidate loses its
    // readiness although the other input still has enough.
    candidate.SetOutpointAttacked(second);
    candidate.SetOutpointAttacked(input); // no tally: nothing
    EXPECT_EQ(candidate.CountVotes(), 6);
    EXPECT_FALSE(candidate.IsAllOutPointsReady());

    // A candidate without a request has no inputs to wait for, and must still not count as ready.
    EXPECT_FALSE(CTxLockCandidate().IsAllOutPointsReady()) << "made from votes";
    EXPECT_TRUE(CTxLockCandidate().lockRequest.IsEmpty());
}

TEST_F(SwiftLockRequestTest, VotersAreRankedOnTheBlockFourAboveTheCoin)
{
    // Eleven voters and a coin height where one of them ranks 11 there, yet 10 or better at the tip.
    const std::vector<mntest::TestMasternode> voters = ListVoters(11);
    const int nTip = TipHeight();
    const mntest::TestMasternode* pvoter = nullptr;
    int nCoinHeight = 0;
    for (int h = 1; h <= 50 && pvoter == nullptr; h++) {
        for (const mntest::TestMasternode& mn : voters) {
            // The second rank is the one at the tip, since the tip less the offset plus the offset
            // is the tip. A check that ranked voters there would accept this vote, so its refusal
            // proves that the coin's height is used.
            if (RankForCoinAt(mn, h) == 11 && RankForCoinAt(mn, nTip - SWIFTLOCK_RANK_HEIGHT_OFFSET) <= 10) {
                pvoter = &mn;
                nCoinHeight = h;
            }
        }
    }
    // The search may find nobody, and the pointer is dereferenced below.
    ASSERT_NE(pvoter, nullptr);
    const CTxLockRequest request = Request({nCoinHeight});
    const COutPoint input = request.vin[0].prevout;
    const CTxLockVote vote = SignedVote(request.GetHash(), input, *pvoter);
    nodetest::NetLogCapture capture({"swiftlock"});
    // The vote is properly signed by a listed masternode, so its rank is the only reason left to
    // refuse it, as the log line confirms.
    EXPECT_FALSE(vote.IsValid(nullptr, connman));
    EXPECT_TRUE(Has(capture.Finish(), "is not in the top 10 (11), vote hash=" + vote.GetHash().ToString()));

    // A voter ranked 1 to 10 with a good signature passes; a bad signature does not.
    for (const mntest::TestMasternode& mn : voters) {
        if (RankForCoinAt(mn, nCoinHeight) > 10) continue;
        CTxLockVote good = SignedVote(request.GetHash(), input, mn);
        EXPECT_TRUE(good.IsValid(nullptr, connman));
        // One flipped bit in the same vote: only the signature differs from the one that just
        // passed.
        good.vchSig[10] ^= 1;
        EXPECT_FALSE(good.IsValid(nullptr, connman));
        break;
    }
    // Unknown voter; an input that is no coin.
    EXPECT_FALSE(CTxLockVote(request.GetHash(), input, COutPoint(GetRandHash(), 0)).IsValid(nullptr, connman));
    // The voter and signature are good here, but a coin that does not exist has no height to rank
    // at.
    EXPECT_FALSE(SignedVote(request.GetHash(), COutPoint(GetRandHash(), 0), voters[0]).IsValid(nullptr, connman));
}

} // namespace
