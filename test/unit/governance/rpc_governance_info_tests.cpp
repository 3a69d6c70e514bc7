// "getgovernanceinfo", "getsuperblockbudget" and "voteraw" as the installed layer binds them, with
// test masternodes in the list.
#include "governance_layer_fixture.h"
#include "rpc_call.h"

#include "governance/superblock.h"
#include "net/connman.h"
#include "rpc/server.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

namespace {

using govtest::GovernanceLayerTest;

using govtest::Call;
using govtest::ErrorOf;

// Brings a connection manager to the installed layer for the duration of each test. The tests go
// through Call, which yields the RPC result, and ErrorOf, which turns a failed call into a pair of
// code and message, so both outcomes can be compared by value.
class GovernanceInfoRPCTest : public GovernanceLayerTest
{
protected:
    void SetUp() override
    {
        GovernanceLayerTest::SetUp();
        // Made only once the layer stands, and dropped in TearDown before the layer goes, so it
        // never outlives the base fixture's state.
        g_connman = std::make_unique<CConnman>();
    }
    void TearDown() override
    {
        g_connman.reset();
        GovernanceLayerTest::TearDown();
    }
    // voteraw's seven arguments for the vote.
    static std::vector<UniValue> VoteArgs(const CGovernanceVote& vote, const std::string& strSignal = "funding",
                                          const std::string& strOutcome = "yes")
    {
        // Positions matter: VoteRawTable spoils entries by index, 0 being the masternode hash, 2
        // the object hash and 6 the signature. Signal and outcome are plain text and are not read
        // from the vote, so they have to agree with what was signed for the call to succeed.
        return {UniValue(vote.GetMasternodeOutpoint().hash.ToString()),
                UniValue(static_cast<int>(vote.GetMasternodeOutpoint().n)),
                UniValue(vote.GetParentHash().ToString()),
                UniValue(strSignal),
                UniValue(strOutcome),
                UniValue(vote.GetTimestamp()),
                UniValue(EncodeBase64Bytes(vote.vchSig.data(), vote.vchSig.size()))};
    }
};

TEST_F(GovernanceInfoRPCTest, GovernanceInfoOnRegtest)
{
    // Comparing the written text pins the key order and the number format too, such as the fee's
    // eight decimals. The cycle is 10, yet the next superblock is 1500, because none comes before
    // that height on regtest.
    const UniValue info = Call("getgovernanceinfo", {});
    EXPECT_EQ(info.write(), "{\"governanceminquorum\":1,\"masternodewatchdogmaxseconds\":7200,\"proposalfee\":5.00000000,"
                            "\"superblockcycle\":10,\"lastsuperblock\":0,\"nextsuperblock\":1500,\"maxgovobjdatasize\":16384}");
    // A surplus argument is answered with the help text under code -1. The rfind from position 0
    // is a "starts with" test, so the rest of the help may change freely.
    const auto [nCode, strHelp] = ErrorOf(Call("getgovernanceinfo", {UniValue(1)}));
    EXPECT_EQ(nCode, -1);
    EXPECT_EQ(strHelp.rfind("getgovernanceinfo\nReturns an object containing governance parameters.\n", 0), 0u);
}

TEST(SuperblockNeighboursTest, Table)
{
    // A last height of 0 means that no superblock has come yet. A superblock height counts as its
    // own last one: on main 3250000 gives 3250000 and 3300000, while one block earlier gives 0 and
    // 3250000.
    struct Case {
        const char* strNetwork;
        int nHeight;
        int nLast;
        int nNext;
    };
    const std::vector<Case> cases = {
        {"main", 3249999, 0, 3250000},       {"main", 3250000, 3250000, 3300000},
        {"main", 3299999, 3250000, 3300000}, {"test", 299, 0, 300},
        {"test", 300, 300, 400},             {"regtest", -1, 0, 1500},
    };
    for (const Case& c : cases) {
        mntest::ScopedNetwork network(c.strNetwork);
        // No row expects -1, so an output that is left unwritten fails the comparison.
        int nLast = -1;
        int nNext = -1;
        GetSuperblockNeighbours(c.nHeight, nLast, nNext);
        EXPECT_EQ(std::make_pair(nLast, nNext), std::make_pair(c.nLast, c.nNext)) << c.strNetwork << " " << c.nHeight;
    }
}

TEST_F(GovernanceInfoRPCTest, SuperblockBudget)
{
    // 1500 is a superblock height on regtest, so the zero comes from the switch and not from the
    // height. The budget is returned as text with two decimals.
    EXPECT_EQ(Call("getsuperblockbudget", {UniValue(1500)}).get_str(), "0.00") << "superblocks are off";
    EXPECT_EQ(Call("getsuperblockbudget", {UniValue(0)}).get_str(), "0.00");
    EXPECT_EQ(ErrorOf(Call("getsuperblockbudget", {UniValue(-1)})), std::make_pair(-8, std::string("Block height out of range")));
    EXPECT_EQ(ErrorOf(Call("getsuperblockbudget", {})).first, -1);
}

TEST_F(GovernanceInfoRPCTest, VoteRawTable)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const mntest::TestMasternode unlisted = MakeMasternode();
    const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
    Store(trigger);
    const uint256 hash = trigger.ComputeHash();
    const CGovernanceVote vote = SignedVote(mn, hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    // Names the listed masternode but carries the other one's signature, so the list lookup
    // succeeds and the signature check is what refuses it. The vote in strangers is the opposite
    // case: correctly signed, but refused at the lookup.
    CGovernanceVote foreign = vote;
    foreign.vchSig = SignedVote(unlisted, hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow).vchSig;
    const CGovernanceVote strangers = SignedVote(unlisted, hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);
    // Correctly signed by a listed masternode, but for a random parent hash that no stored object
    // has.
    const CGovernanceVote orphan = SignedVote(mn, GetRandHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES, nNow);

    std::vector<UniValue> badHex = VoteArgs(vote);
    badHex[0] = UniValue("xyz");
    std::vector<UniValue> numberMnHash = VoteArgs(vote);
    numberMnHash[0] = UniValue(5);
    std::vector<UniValue> numberObjectHash = VoteArgs(vote);
    numberObjectHash[2] = UniValue(5);
    std::vector<UniValue> badBase64 = VoteArgs(vote);
    badBase64[6] = UniValue("A"); // a lone character: an incomplete group
    struct Case {
        const char* name;
        std::vector<UniValue> args;
        int nCode;
        // Empty when only the code is compared.
        std::string strMessage;
    };
    const std::vector<Case> cases = {
        {"not hex", badHex, -8, "mn tx hash must be hexadecimal string (not 'xyz')"},
        {"unknown signal", VoteArgs(vote, "bogus"), -8,
         "Invalid vote signal. Please using one of the following: (funding|valid|delete|endorsed) OR `custom vigilor code` "},
        {"capital outcome", VoteArgs(vote, "funding", "YES"), -8,
         "Invalid vote outcome. Please use one of the following: 'yes', 'no' or 'abstain'"},
        {"bad base64", badBase64, -5, "Malformed base64 encoding"},
        {"unlisted", VoteArgs(strangers), -32603,
         "Failure to find masternode in list : " + unlisted.outpoint.ToStringShort()},
        {"foreign signature", VoteArgs(foreign), -32603, "Failure to verify vote."},
        {"unknown object", VoteArgs(orphan), -32603, ""},
        {"six arguments", std::vector<UniValue>(6, UniValue(1)), -1, ""},
        {"a number for the masternode hash", numberMnHash, -1, "JSON value is not a string as expected"},
        {"a number for the object hash", numberObjectHash, -1, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) {
        const auto [nCode, strMessage] = ErrorOf(Call("voteraw", c.args));
        EXPECT_EQ(nCode, c.nCode) << c.name << ": " << strMessage;
        if (!c.strMessage.empty()) { EXPECT_EQ(strMessage, c.strMessage) << c.name; }
    }
    // Only the start of the message is pinned for the orphan, whose table row left the text open.
    EXPECT_EQ(ErrorOf(Call("voteraw", VoteArgs(orphan))).second.rfind("Error voting : ", 0), 0u);

    // Comes last, so the refused calls above have run against the same object without hindering
    // the proper vote.
    EXPECT_EQ(Call("voteraw", VoteArgs(vote)).get_str(), "Voted successfully");
    EXPECT_TRUE(governance.KnowsVoteHash(vote.GetHash()));
}

} // namespace
