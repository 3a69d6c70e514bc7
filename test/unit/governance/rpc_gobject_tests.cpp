// "gobject" as the installed layer binds it, with test masternodes in the list: the local
// masternode's and "masternode.conf"'s votes, a changed vote in both vote views, the tallies of
// get and list, a trigger the local masternode submits and signs, and the refusals before any of
// them.
#include "governance_layer_fixture.h"
#include "rpc_call.h"

#include "key/key.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_config.h"
#include "net/connman.h"
#include "textforms/base58_address.h"
#include "textforms/base58_secret.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using govtest::Call;
using govtest::ErrorOf;
using govtest::GovernanceLayerTest;

// Calls gobject subcommands through the RPC table and checks the replies, the errors and the
// effect on the governance store. A typical test lists a masternode, stores a trigger signed by
// it, supplies voting keys through BecomeLocal or through configuration entries, votes, and then
// reads the result back with get, getvotes, getcurrentvotes or list. Errors arrive as values,
// which ErrorOf splits into code and message. A failed vote is no error, however: voting commands
// return a report with one entry for each voter. The fixture puts back the process-wide objects
// that the tests change.
UniValue GObject(const std::vector<std::string>& args)
{
    std::vector<UniValue> values;
    for (const std::string& arg : args) values.emplace_back(arg);
    return Call("gobject", values);
}

// Takes the summary line of a voting report. An error reply has no such text, so get_str throws
// and the test fails.
std::string Overall(const UniValue& report)
{
    return report["overall"].get_str();
}

// The connection manager, the configuration entries and the local masternode are globals, so each
// test sets them up and cleans them up here.
class GObjectRPCTest : public GovernanceLayerTest
{
protected:
    void SetUp() override
    {
        GovernanceLayerTest::SetUp();
        g_connman = std::make_unique<CConnman>();
        // A copy taken before the test adds entries; TearDown puts it back, so they do not reach
        // the next test.
        savedConf = masternodeConfFile;
    }
    // Undoes SetUp in reverse, leaving the base fixture for last.
    void TearDown() override
    {
        masternodeConfFile = savedConf;
        localMasternode.Reset();
        g_connman.reset();
        GovernanceLayerTest::TearDown();
    }

    // The node runs as the masternode: its outpoint and key pair in place.
    static void BecomeLocal(const mntest::TestMasternode& mn)
    {
        {
            // The braces end the lock before SetKeys is called.
            LOCK(localMasternode.cs);
            localMasternode.outpointCollateral = mn.outpoint;
        }
        localMasternode.SetKeys(mn.keyMasternode, mn.pubKeyMasternode);
    }
    // An empty strKey or strIndex stands for the masternode's real value, so a test can spoil one
    // of them and keep the rest correct.
    static void AddConfEntry(const std::string& strAlias, const mntest::TestMasternode& mn,
                             const std::string& strKey = "", const std::string& strIndex = "")
    {
        masternodeConfFile.AddEntry(strAlias, "1.2.3.4:19994", strKey.empty() ? CFerroxSecret(mn.keyMasternode).ToString() : strKey,
                                    mn.outpoint.hash.ToString(),
                                    strIndex.empty() ? std::to_string(mn.outpoint.n) : strIndex);
    }
    // Returns the hash by which the commands address the trigger. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    uint256 StoredTrigger(const mntest::TestMasternode& mn)
    {
        const CGovernanceObject trigger = SignedObject(mn, 2, nNow);
        Store(trigger);
        EXPECT_TRUE(Stored(trigger.ComputeHash()));
        return trigger.ComputeHash();
    }

    CMasternodeConfFile savedConf;
};

TEST_F(GObjectRPCTest, HelpAndUsageRefusals)
{
    // Calling without a subcommand returns the help text as an error with code -1.
    const auto [nCode, strHelp] = ErrorOf(GObject({}));
    EXPECT_EQ(nCode, -1);
    // rfind with position 0 matches only at the start, so this is a prefix test. The remaining
    // lines of the help are not fixed here.
    EXPECT_EQ(strHelp.rfind("gobject \"command\"...\nManage governance objects\n\nAvailable commands:\n"
                            "  check              - Validate governance object data (proposal only)\n"
                            "  prepare            - Prepare governance object by signing and creating tx\n",
                            0),
              0u)
        << strHelp;
    EXPECT_NE(strHelp.find("\n  getcurrentvotes    - Get only current (tallying) votes"), std::string::npos);
    const std::string strLast =
        "\n  vote-many          - Vote on a governance object by all masternodes (using masternode.conf setup)\n";
    // Compares the tail, so nothing may follow the vote-many line.
    EXPECT_EQ(strHelp.substr(strHelp.size() - strLast.size()), strLast);
    // Subcommands are case-sensitive: "List" is unknown and gets the same help.
    EXPECT_EQ(ErrorOf(GObject({"List"})), std::make_pair(-1, strHelp));
    EXPECT_EQ(ErrorOf(Call("gobject", {UniValue(1)})).first, -1) << "a subcommand that is no text";

    // Well-formed as a hash, but no stored object has it, so rows using it get past the format
    // check.
    const std::string strHash = uint256().ToString();
    struct Case {
        std::vector<std::string> args;
        int nCode;
        std::string strMessage;
    };
    // Codes differ between subcommands: wrong usage is -8 for get but -1 for getvotes and
    // getcurrentvotes. Vote arguments are judged before the object is looked up, so a bad signal
    // or outcome is reported even for an unknown hash. Outcomes are case-sensitive, which is why
    // "Yes" is refused.
    const std::vector<Case> cases = {
        {{"check"}, -8, "Correct usage is 'gobject check <data-hex>'"},
        {{"deserialize", "7b7d", "x"}, -8, "Correct usage is 'gobject deserialize <data-hex>'"},
        {{"submit", "0", "1"}, -8,
         "Correct usage is 'gobject submit <parent-hash> <revision> <time> <data-hex> <fee-txid>'"},
        {{"get"}, -8, "Correct usage is 'gobject get <governance-hash>'"},
        {{"get", "xyz"}, -8, "GovObj hash must be hexadecimal string (not 'xyz')"},
        {{"get", strHash}, -8, "Unknown governance object"},
        {{"getvotes"}, -1, "Correct usage is 'gobject getvotes <governance-hash>'"},
        {{"getvotes", strHash}, -8, "Unknown governance-hash"},
        {{"getcurrentvotes", strHash, strHash}, -1,
         "Correct usage is 'gobject getcurrentvotes <governance-hash> [txid vout_index]'"},
        {{"getcurrentvotes", strHash, strHash, "1.5"}, -1,
         "bad lexical cast: source type value could not be interpreted as target"},
        {{"list", "valid", "all", "x"}, -8, "Correct usage is 'gobject [list|diff] ( signal type )'"},
        {{"vote-conf", strHash, "funding"}, -8,
         "Correct usage is 'gobject vote-conf <governance-hash> [funding|valid|delete] [yes|no|abstain]'"},
        {{"vote-many", "xyz", "funding", "yes"}, -8, "Object hash must be hexadecimal string (not 'xyz')"},
        {{"vote-many", strHash, "bogus", "yes"}, -8,
         "Invalid vote signal. Please using one of the following: (funding|valid|delete|endorsed) OR `custom vigilor code` "},
        {{"vote-alias", strHash, "funding", "Yes", "mn1"}, -8,
         "Invalid vote outcome. Please use one of the following: 'yes', 'no' or 'abstain'"},
        {{"vote-alias", strHash, "funding", "yes"}, -8,
         "Correct usage is 'gobject vote-alias <governance-hash> [funding|valid|delete] [yes|no|abstain] <alias-name>'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(GObject(c.args)), std::make_pair(c.nCode, c.strMessage)) << c.args[0];
    }
}

TEST_F(GObjectRPCTest, DataLongerThanPeersReadIsRefused)
{
    // A proposal the validator takes, made as long as asked by its url.
    const auto proposal = [](size_t nHexSize) {
        CKey key;
        key.MakeNewKey(true);
        // Ends inside the url, so that the padding lengthens this field alone and the others stay
        // valid.
        const std::string strHead =
            "[[\"proposal\",{\"name\":\"long\",\"start_epoch\":1500000000,\"end_epoch\":1600000000,"
            "\"payment_amount\":5,\"payment_address\":\"" + CFerroxAddress(key.GetPubKey().GetID()).ToString() +
            "\",\"type\":1,\"url\":\"https://example.org/";
        const std::string strTail = "\"}]]";
        // Two hex digits make one byte, so 16384 digits need 8192 bytes of JSON, and the padding
        // is what head and tail leave over. nHexSize must be even and larger than both together;
        // otherwise the length comes out odd or the subtraction wraps around.
        return govtest::ToHex(strHead + std::string(nHexSize / 2 - strHead.size() - strTail.size(), 'a') + strTail);
    };
    const std::string strLongest = proposal(MAX_GOVERNANCE_OBJECT_DATA_SIZE);
    ASSERT_EQ(strLongest.size(), 16384u);
    // Exactly at the limit is still accepted, which also proves that the padded proposal is valid
    // in every other respect.
    EXPECT_EQ(GObject({"check", strLongest}).write(), "{\"Object status\":\"OK\"}");

    // Two digits more, because a whole byte is the smallest step the lambda can make.
    const std::string strTooLong = proposal(MAX_GOVERNANCE_OBJECT_DATA_SIZE + 2);
    const std::pair<int, std::string> refusal(
        -8, "Governance object data is too long: 16386 characters of hex, at most 16384");
    EXPECT_EQ(ErrorOf(GObject({"check", strTooLong})), refusal);
    // One extra digit makes the length odd, 16387, and the length is still what gets reported.
    EXPECT_EQ(ErrorOf(GObject({"check", strTooLong + "0"})).second,
              "Governance object data is too long: 16387 characters of hex, at most 16384")
        << "counted in characters, whole bytes or not";
    // Taken before the submission so that the store's summary can be compared afterwards.
    const std::string strStore = governance.ToString();
    EXPECT_EQ(ErrorOf(GObject({"submit", "0", "1", "1500000000", strTooLong, uint256().ToString()})), refusal);
    EXPECT_EQ(governance.ToString(), strStore) << "nothing stored";
}

// A number in place of a hash must fail as a wrong type, not be turned into the text "5" and
// judged as hex.
TEST_F(GObjectRPCTest, HashParametersOfAnotherKindAreTypeErrors)
{
    const UniValue hash(uint256().ToString());
    const UniValue five(5);
    // Each row has one number where a text is expected. In the fourth it is the transaction id
    // after a proper hash, in the last the fee transaction at the end of submit.
    const std::vector<std::vector<UniValue>> cases = {
        {UniValue("get"), five},
        {UniValue("getvotes"), five},
        {UniValue("getcurrentvotes"), five},
        {UniValue("getcurrentvotes"), hash, five, UniValue("0")},
        {UniValue("vote-conf"), five, UniValue("funding"), UniValue("yes")},
        {UniValue("vote-many"), five, UniValue("funding"), UniValue("yes")},
        {UniValue("vote-alias"), five, UniValue("funding"), UniValue("yes"), UniValue("mn1")},
        {UniValue("submit"), UniValue("0"), UniValue("1"), UniValue("1500000000"), UniValue("7b7d"), five},
    };
    for (const std::vector<UniValue>& args : cases) {
        const auto [nCode, strMessage] = ErrorOf(Call("gobject", args));
        EXPECT_EQ(nCode, -1) << args[0].get_str() << ": " << strMessage;
        // Tells the two refusals apart: the hex check has its own wording, which must not appear
        // here.
        EXPECT_EQ(strMessage.find("must be hexadecimal"), std::string::npos) << args[0].get_str();
    }
}

TEST_F(GObjectRPCTest, CheckDeserializeAndCount)
{
    CKey key;
    key.MakeNewKey(true);
    const std::string strProposal =
        "[[\"proposal\",{\"name\":\"p-1\",\"start_epoch\":1500000000,\"end_epoch\":1600000000,\"payment_amount\":5,"
        "\"payment_address\":\"" + CFerroxAddress(key.GetPubKey().GetID()).ToString() +
        "\",\"url\":\"https://example.org/p1\",\"type\":1}]]";
    EXPECT_EQ(GObject({"check", govtest::ToHex(strProposal)}).write(), "{\"Object status\":\"OK\"}");
    // Several fields are missing, but only the name is reported because validation stops at the
    // first failure.
    EXPECT_EQ(ErrorOf(GObject({"check", govtest::ToHex("[[\"proposal\",{\"type\":1}]]")})),
              std::make_pair(-8, std::string("Invalid proposal data, error messages:JSON value is not a string as "
                                             "expected;name field not found;Invalid name;")));
    // The type is looked at before the fields, so a trigger gets this message and none about its
    // contents.
    EXPECT_EQ(ErrorOf(GObject({"check", govtest::ObjectData(2)})),
              std::make_pair(-8, std::string("Invalid object type, only proposals can be validated")));

    // The data is parsed and written out again, so the blank inside the braces disappears.
    EXPECT_EQ(GObject({"deserialize", govtest::ToHex("{ }")}).get_str(), "{}");
    EXPECT_EQ(GObject({"deserialize", govtest::ToHex("[1, \"a\"]")}).get_str(), "[1,\"a\"]");
    // Text that is not JSON gives "null" as a normal answer, not an error.
    EXPECT_EQ(GObject({"deserialize", govtest::ToHex("no json")}).get_str(), "null");
    // Arguments after count are accepted and have no effect.
    EXPECT_EQ(GObject({"count", "ignored"}).get_str(), governance.ToString());
}

TEST_F(GObjectRPCTest, LocalMasternodeVotesAndChangesItsVote)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const uint256 hash = StoredTrigger(mn);
    const std::string strHash = hash.ToString();

    // The masternode is listed, but the node does not yet run as it, so no entry matches the local
    // collateral. The failure is part of the report.
    const UniValue notStarted = GObject({"vote-conf", strHash, "funding", "yes"});
    EXPECT_EQ(notStarted.write(), "{\"overall\":\"Voted successfully 0 time(s) and failed 1 time(s).\",\"detail\":{"
                                  "\"zorvane.conf\":{\"result\":\"failed\",\"errorMessage\":\"Can't find masternode "
                                  "by collateral output\"}}}");

    BecomeLocal(mn);
    const UniValue yes = GObject({"vote-conf", strHash, "funding", "yes"});
    EXPECT_EQ(yes.write(), "{\"overall\":\"Voted successfully 1 time(s) and failed 0 time(s).\",\"detail\":{"
                           "\"zorvane.conf\":{\"result\":\"success\"}}}");
    // Moves the clock on so that the second vote is cast later than the first.
    SetMockTime(nNow + 10);
    EXPECT_EQ(Overall(GObject({"vote-conf", strHash, "funding", "no"})),
              "Voted successfully 1 time(s) and failed 0 time(s).");

    // The changed vote replaced the first.
    const UniValue allVotes = GObject({"getvotes", strHash});
    ASSERT_EQ(allVotes.size(), 1u) << allVotes.write();
    // The closing quote in the pattern shows that the entry ends with the signal.
    EXPECT_NE(allVotes.write().find(":NO:FUNDING\""), std::string::npos) << allVotes.write();
    // Asks once for all masternodes and once for this one by its outpoint. The index "+0" is read
    // as a number, so the sign does no harm.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"getcurrentvotes", strHash},
          std::vector<std::string>{"getcurrentvotes", strHash, mn.outpoint.hash.ToString(), "+0"}}) {
        const UniValue current = GObject(args);
        ASSERT_EQ(current.size(), 1u) << current.write();
        EXPECT_NE(current[0].get_str().find(":NO:FUNDING"), std::string::npos) << current.write();
        // Both views use the same key for a vote, so this ties the current vote to the stored one.
        EXPECT_TRUE(allVotes.exists(current.getKeys()[0]));
    }
    // An outpoint that has not voted gives an empty object, not an error.
    const UniValue none = GObject({"getcurrentvotes", strHash, GetRandHash().ToString(), "0"});
    EXPECT_EQ(none.write(), "{}");

    const UniValue entry = GObject({"get", strHash});
    // The earlier yes is gone from the tally: 0 yes minus 1 no gives -1.
    EXPECT_EQ(entry["FundingResult"].write(), "{\"AbsoluteYesCount\":-1,\"YesCount\":0,\"NoCount\":1,\"AbstainCount\":0}");
    EXPECT_EQ(entry["ValidResult"].write(), "{\"AbsoluteYesCount\":0,\"YesCount\":0,\"NoCount\":0,\"AbstainCount\":0}");
    EXPECT_EQ(entry["SigningMasternode"].get_str(), mn.outpoint.ToStringShort());
    EXPECT_EQ(entry["ObjectType"].get_int(), 2);
    // A masternode's trigger is backed by its signature, so the collateral hash stays zero.
    EXPECT_EQ(entry["CollateralHash"].get_str(), uint256().ToString());
    // getKeys keeps the order of insertion, so the order of the fields is checked along with their
    // names.
    EXPECT_EQ(entry.getKeys(),
              (std::vector<std::string>{"DataHex", "DataString", "Hash", "CollateralHash", "ObjectType", "CreationTime",
                                        "SigningMasternode", "FundingResult", "ValidResult", "DeleteResult",
                                        "EndorsedResult", "fLocalValidity", "IsValidReason", "fCachedValid",
                                        "fCachedFunding", "fCachedDelete", "fCachedEndorsed"}));
    EXPECT_TRUE(entry["fLocalValidity"].get_bool()) << entry["IsValidReason"].get_str();

    const UniValue listed = GObject({"list", "all", "triggers"});
    ASSERT_TRUE(listed.exists(strHash)) << listed.write();
    EXPECT_EQ(listed[strHash]["NoCount"].get_int(), 1);
    EXPECT_EQ(listed[strHash]["AbsoluteYesCount"].get_int(), -1);
    EXPECT_TRUE(listed[strHash]["fBlockchainValidity"].get_bool());
    // The same trigger is left out when only proposals are asked for.
    EXPECT_EQ(GObject({"list", "all", "proposals"}).write(), "{}");
}

TEST_F(GObjectRPCTest, ConfEntriesVoteOneByOne)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const mntest::TestMasternode other = ListedMasternode();
    const mntest::TestMasternode unlisted = MakeMasternode();
    const uint256 hash = StoredTrigger(mn);
    const std::string strHash = hash.ToString();
    AddConfEntry("mn1", mn);
    // Uses the outpoint of mn1, so only the unreadable key can make this entry fail.
    AddConfEntry("bad-key", mn, "not-a-key");
    // An index that is not a number drops the entry entirely: it is neither counted nor listed in
    // the detail.
    AddConfEntry("bad-index", mn, "", "x");
    AddConfEntry("unlisted", unlisted);
    AddConfEntry("twin", other);
    // Shares its alias with the entry above but names a masternode that is not listed, so one of
    // the two succeeds and the other fails.
    AddConfEntry("twin", unlisted);

    const UniValue many = GObject({"vote-many", strHash, "valid", "yes"});
    // Six entries less the one with the bad index make five: mn1 and the first twin succeed, while
    // bad-key, unlisted and the second twin fail.
    EXPECT_EQ(Overall(many), "Voted successfully 2 time(s) and failed 3 time(s).") << many.write();
    EXPECT_EQ(many["detail"].getKeys(), (std::vector<std::string>{"mn1", "bad-key", "unlisted", "twin", "twin"}));
    EXPECT_EQ(many["detail"]["bad-key"].write(),
              "{\"result\":\"failed\",\"errorMessage\":\"Masternode signing error, could not set key correctly\"}");
    EXPECT_EQ(many["detail"]["unlisted"]["errorMessage"].get_str(), "Can't find masternode by collateral output");
    // Read by position because the key "twin" occurs twice and a lookup by name would reach only
    // the first.
    EXPECT_EQ(many["detail"][3].write(), "{\"result\":\"success\"}");
    // One vote each from mn and other; the failed attempts left nothing behind.
    EXPECT_EQ(GObject({"getcurrentvotes", strHash}).size(), 2u);

    const UniValue alias = GObject({"vote-alias", strHash, "endorsed", "abstain", "mn1"});
    EXPECT_EQ(alias.write(), "{\"overall\":\"Voted successfully 1 time(s) and failed 0 time(s).\",\"detail\":{"
                             "\"mn1\":{\"result\":\"success\"}}}");
    EXPECT_EQ(GObject({"get", strHash})["EndorsedResult"]["AbstainCount"].get_int(), 1);
    // An alias selects every entry that bears it, so both twins are tried.
    const UniValue twins = GObject({"vote-alias", strHash, "delete", "no", "twin"});
    EXPECT_EQ(Overall(twins), "Voted successfully 1 time(s) and failed 1 time(s).");
    // vote-alias words the failure for an unlisted masternode differently from vote-many.
    EXPECT_EQ(twins["detail"][1]["errorMessage"].get_str(),
              "Masternode must be publically available on network to vote. Masternode not found.");
    EXPECT_EQ(GObject({"vote-alias", strHash, "delete", "no", "bad-key"})["detail"]["bad-key"]["errorMessage"].get_str(),
              "Masternode signing error, could not set key correctly");
    // An unknown alias is not an error: no entry matches and both counts are 0.
    EXPECT_EQ(GObject({"vote-alias", strHash, "funding", "yes", "nobody"}).write(),
              "{\"overall\":\"Voted successfully 0 time(s) and failed 0 time(s).\",\"detail\":{}}");
}

TEST_F(GObjectRPCTest, LocalMasternodeSubmitsASignedTrigger)
{
    const mntest::TestMasternode mn = ListedMasternode();
    // Five arguments, without a fee transaction, which is how a masternode submits a trigger. The
    // refusals below each change a copy of this list.
    const std::vector<std::string> submit = {"submit", "0", "1", std::to_string(nNow), govtest::ObjectData(2)};

    // The same arguments succeed further down, so here the sync stage alone is the reason for the
    // refusal.
    syncStage->nStage = MASTERNODE_SYNC_WAITING;
    EXPECT_EQ(ErrorOf(GObject(submit)),
              std::make_pair(-10, std::string("Must wait for client to sync with masternode network. Try again in a "
                                              "minute or so.")));
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    std::vector<std::string> withFee = submit;
    // A fee transaction does not stand in for a masternode: the node becomes one only at
    // BecomeLocal below.
    withFee.push_back(GetRandHash().ToString());
    EXPECT_EQ(ErrorOf(GObject(withFee)),
              std::make_pair(-8, std::string("Only valid masternodes can submit this type of object")));
    std::vector<std::string> proposal = submit;
    // Proposal data goes through the validator: its name passes and the missing start is the first
    // failure.
    proposal[4] = govtest::ObjectData(1);
    EXPECT_EQ(ErrorOf(GObject(proposal)).second, "Invalid proposal data, error messages:start_epoch field not found;Invalid start:end range;");
    std::vector<std::string> badTime = submit;
    // The trailing blank makes the whole number unreadable; it is not taken as 12.
    badTime[3] = "12 ";
    EXPECT_EQ(ErrorOf(GObject(badTime)).first, -1);

    BecomeLocal(mn);
    const UniValue reply = GObject(submit);
    // Success is a bare text holding the hash, whereas an error would be an object, so this stops
    // the test before a wrong reply is used as a hash.
    ASSERT_TRUE(reply.isStr()) << reply.write();
    const uint256 hash = uint256S(reply.get_str());
    {
        // Held as long as pObject is in use, because the pointer leads into the store.
        LOCK(governance.cs);
        const CGovernanceObject* pObject = governance.FindObject(hash);
        ASSERT_NE(pObject, nullptr);
        EXPECT_EQ(pObject->GetMasternodeVin().prevout, mn.outpoint);
        // Only the private key set by BecomeLocal can have made a signature that this public key
        // accepts.
        EXPECT_TRUE(pObject->CheckSignature(mn.pubKeyMasternode));
        EXPECT_EQ(pObject->GetCreationTime(), nNow);
    }
    EXPECT_EQ(GObject({"get", reply.get_str()})["SigningMasternode"].get_str(), mn.outpoint.ToStringShort());
    std::vector<std::string> stale = submit;
    // Two cycles and one second before now. Nothing else differs from the accepted submission, so
    // the age is what gets it refused.
    stale[3] = std::to_string(nNow - 2 * GovernanceCycleSeconds() - 1);
    EXPECT_EQ(ErrorOf(GObject(stale)), std::make_pair(-8, std::string("Object creation rate limit exceeded")));
}

TEST_F(GObjectRPCTest, ListFiltersAndDiffs)
{
    const mntest::TestMasternode mn = ListedMasternode();
    const std::string strHash = StoredTrigger(mn).ToString();
    governance.nTimeLastDiff = 0; // the store's Clear keeps it
    // Filters are case-sensitive, and a bad one is answered with a plain text instead of an error.
    EXPECT_EQ(GObject({"list", "Valid"}).get_str(),
              "Invalid signal, should be 'valid', 'funding', 'delete', 'endorsed' or 'all'");
    EXPECT_EQ(GObject({"diff", "all", "trigger"}).get_str(),
              "Invalid type, should be 'proposals', 'triggers', 'watchdogs' or 'all'");
    EXPECT_EQ(governance.nTimeLastDiff, 0) << "a refused filter leaves the diff time";

    // One second after the trigger's creation, so the diff time that list stores is later than the
    // trigger.
    SetMockTime(nNow + 1);
    EXPECT_TRUE(GObject({"list"}).exists(strHash)) << "valid by default";
    // The trigger has no funding votes, so its funding flag is down and this filter hides it.
    EXPECT_EQ(GObject({"list", "funding"}).write(), "{}");
    EXPECT_EQ(governance.nTimeLastDiff, nNow + 1) << "list moves it too";
    EXPECT_EQ(GObject({"diff"}).write(), "{}") << "created before the list";
    // Back to 0, so that the trigger counts as new again.
    governance.nTimeLastDiff = 0;
    EXPECT_EQ(GObject({"diff", "all", "all"}).getKeys(), std::vector<std::string>{strHash});
    // The diff just made moved the time to nNow + 1 as well, so repeating it finds nothing.
    EXPECT_EQ(GObject({"diff", "all", "all"}).write(), "{}");
}

} // namespace
