// The vote record on its own: wire form against hash, signing, texts, signal words, exceptions.
#include "governance/governance_exception.h"
#include "governance/governance_vote.h"

#include "key/key.h"
#include "primitives/hash_writer.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "primitives/script.h"
#include "textforms/message_signer.h"
#include "util/log_capture.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <string>
#include <vector>

namespace {

// Builds vote records in memory and checks them through their own methods, without a governance
// manager, masternode list or chain. FundingNoVote supplies a vote with fixed input, parent,
// signal, outcome and time, so hashes and texts can be compared with literal values; tests that
// need other fields change a copy or construct a vote directly. Votes travel through CDataStream,
// whose SER_NETWORK or SER_DISK type decides whether the size limits for peers apply. The clock is
// mocked in one test and has to be put back there, since tests can share a process.
CGovernanceVote FundingNoVote()
{
    // Signal 1 and outcome 2 differ, so a swap of the two fields shows in the wire, hash and text
    // checks. The signature stays empty.
    CGovernanceVote vote(COutPoint(uint256S("aa"), 3), uint256S("bb"), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_NO);
    vote.nTime = 1500000000;
    return vote;
}

// Reads little-endian from the byte at nPos + 3 down to nPos, so 02 00 00 00 gives 2. Nothing is
// consumed, and nPos + 4 must not pass the stream's end.
int32_t ReadInt32At(const CDataStream& ss, size_t nPos)
{
    int32_t n = 0;
    // The cast keeps a byte of 0x80 or above from being sign-extended over the higher bits.
    for (int i = 3; i >= 0; i--) n = (n << 8) | static_cast<uint8_t>(ss[nPos + i]);
    return n;
}

TEST(GovernanceVote, WireFormPutsOutcomeBeforeSignalWhileTheHashTakesSignalFirst)
{
    const CGovernanceVote vote = FundingNoVote();
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << vote;
    // Input (32 + 4 + 1 + 4) and parent (32) come first.
    const size_t nAfterParent = 32 + 4 + 1 + 4 + 32;
    EXPECT_EQ(ReadInt32At(ss, nAfterParent), VOTE_OUTCOME_NO);
    EXPECT_EQ(ReadInt32At(ss, nAfterParent + 4), VOTE_SIGNAL_FUNDING);
    // Outcome 4, signal 4, time 8 and one length byte for the empty signature: 73 + 17 = 90 bytes
    // in all.
    EXPECT_EQ(ss.size(), nAfterParent + 4 + 4 + 8 + 1);

    CHashWriter hw(SER_GETHASH, PROTOCOL_VERSION);
    // Fed by hand with signal 1 before outcome 2. Both are int32_t, since another width would
    // change the hashed bytes. The signature is left out.
    hw << vote.vinMasternode << vote.hashParent << int32_t{1} << int32_t{2} << vote.nTime;
    EXPECT_EQ(vote.GetHash(), hw.GetHash());

    CGovernanceVote read;
    // Reading moves the stream's position, so the offsets and the size have to be checked before
    // this.
    ss >> read;
    EXPECT_TRUE(read == vote);
    EXPECT_EQ(read.GetHash(), vote.GetHash());
}

TEST(GovernanceVote, CutStreamFailsWithEndOfData)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << FundingNoVote();
    std::string strBytes = ss.str();
    // 85 of the 90 bytes remain. The empty signature takes only one byte, so part of the
    // fixed-size fields is gone too.
    strBytes.resize(strBytes.size() - 5);
    CDataStream cut(strBytes.data(), strBytes.data() + strBytes.size(), SER_NETWORK, PROTOCOL_VERSION);
    CGovernanceVote vote;
    EXPECT_THROW(cut >> vote, std::ios_base::failure);
}

TEST(GovernanceVote, PeersMaySendNoScriptAndNoSignatureLongerThanACompactOne)
{
    struct Case {
        const char* name;
        size_t nScript;
        size_t nSignature;
        const char* strRefusal; // from a peer; nullptr: read
    };
    // 65 and 66 bytes stand on either side of the signature limit; for the script a single byte is
    // already too much.
    const std::vector<Case> cases = {
        {"empty signature", 0, 0, nullptr},
        {"compact signature", 0, 65, nullptr},
        {"66-byte signature", 0, 66, "Governance vote signature size too large"},
        {"1 MB signature", 0, 1000000, "Governance vote signature size too large"},
        {"one-byte script", 1, 65, "Governance vote input script size too large"},
    };
    for (const Case& c : cases) {
        CGovernanceVote vote = FundingNoVote();
        const std::vector<unsigned char> script(c.nScript, 0x51);
        vote.vinMasternode.scriptSig = CScript(script.begin(), script.end());
        vote.vchSig.assign(c.nSignature, 7);
        // IsWellFormed gives the same verdict on a vote in memory as a network read gives on its
        // bytes, so one column serves both.
        EXPECT_EQ(vote.IsWellFormed(), c.strRefusal == nullptr) << c.name;
        for (const int nType : {SER_NETWORK, SER_DISK}) {
            CDataStream ss(nType, PROTOCOL_VERSION);
            // Writing applies no limit, not even for SER_NETWORK, which is how the oversized
            // fields get into the stream.
            ss << vote;
            CGovernanceVote read;
            if (nType == SER_NETWORK && c.strRefusal) {
                try {
                    ss >> read;
                    ADD_FAILURE() << c.name << " was read";
                } catch (const std::ios_base::failure& e) {
                    // Only a part of the text is compared, because the standard library may add
                    // its own words to what().
                    EXPECT_NE(std::string(e.what()).find(c.strRefusal), std::string::npos) << c.name << ": " << e.what();
                }
                // Refused at its length: none of the field's bytes were taken.
                EXPECT_GE(ss.size(), c.nSignature + c.nScript) << c.name;
                continue;
            }
            // A file's copy reads whole; its loader judges it.
            ss >> read;
            EXPECT_TRUE(ss.empty()) << c.name;
            EXPECT_EQ(read.GetHash(), vote.GetHash()) << c.name;
            EXPECT_EQ(read.vchSig, vote.vchSig) << c.name;
        }
    }
}

TEST(GovernanceVote, InvalidContentIsWhatTheHashCovers)
{
    const int64_t nNow = 1500000000;
    // With the clock fixed the limit is exact: nNow + 3600 passes and nNow + 3601 does not.
    SetMockTime(nNow);
    struct Case {
        const char* name;
        int32_t nSignal;
        int32_t nOutcome;
        int64_t nTime;
        bool fInvalid;
    };
    // Time has no lower limit: 1 and even INT64_MIN pass. Signal 0 passes, while 5 is invalid
    // although VoteSignalName has a name for it.
    const std::vector<Case> cases = {
        {"funding yes now", 1, 1, nNow, false},      {"an hour ahead", 1, 1, nNow + 3600, false},
        {"a second more", 1, 1, nNow + 3601, true},  {"long ago", 1, 1, 1, false},
        {"signal 0", 0, 1, nNow, false},             {"signal 5", 5, 1, nNow, true},
        {"signal -1", -1, 1, nNow, true},            {"outcome 4", 1, 4, nNow, true},
        {"outcome -1", 1, -1, nNow, true},           {"lowest time", 1, 1, INT64_MIN, false},
        {"highest time", 1, 1, INT64_MAX, true},
    };
    for (const Case& c : cases) {
        CGovernanceVote vote(COutPoint(uint256S("aa"), 3), uint256S("bb"), c.nSignal, c.nOutcome);
        vote.nTime = c.nTime;
        EXPECT_EQ(vote.HasInvalidContent(), c.fInvalid) << c.name;
        // A signature, good or bad, changes nothing of it.
        vote.vchSig.assign(65, 9);
        EXPECT_EQ(vote.HasInvalidContent(), c.fInvalid) << c.name;
    }
    // Zero gives the real clock back to the tests that run later.
    SetMockTime(0);
}

TEST(GovernanceVote, SignatureStaysOutOfTheHashScriptAndSequenceStayOutOfTheText)
{
    CKey key;
    key.MakeNewKey(true);
    CGovernanceVote vote = FundingNoVote();
    const uint256 hashBefore = vote.GetHash();
    const std::string strText = vote.SignedText();
    ASSERT_TRUE(vote.Sign(key, key.GetPubKey()));
    EXPECT_EQ(vote.vchSig.size(), 65u);
    EXPECT_EQ(vote.GetHash(), hashBefore);

    // Script and sequence belong to the serialized input and so change the hash. The signed text
    // names the input by its outpoint alone, so the signature covers neither of them.
    CGovernanceVote scripted = vote;
    scripted.vinMasternode.scriptSig = CScript() << OP_TRUE;
    CGovernanceVote sequenced = vote;
    sequenced.vinMasternode.nSequence = 7;
    for (const CGovernanceVote& changed : {scripted, sequenced}) {
        EXPECT_NE(changed.GetHash(), hashBefore);
        EXPECT_EQ(changed.SignedText(), strText);
        EXPECT_FALSE(changed == vote);
    }
    // Signal 1 stands before outcome 2, as in the hash and unlike the wire.
    EXPECT_EQ(strText, COutPoint(uint256S("aa"), 3).ToStringShort() + "|" + uint256S("bb").ToString() + "|1|2|1500000000");

    CKey other;
    other.MakeNewKey(true);
    std::string strError;
    EXPECT_FALSE(CMessageSigner::VerifyMessage(other.GetPubKey(), vote.vchSig, strText, strError));
}

TEST(GovernanceVote, TextsAndOrder)
{
    CGovernanceVote vote = FundingNoVote();
    vote.nOutcome = VOTE_OUTCOME_YES;
    // This text puts the outcome before the signal, the reverse of the signed text, so neither can
    // stand in for the other.
    EXPECT_EQ(vote.ToString(), vote.vinMasternode.ToString() + ":1500000000:YES:FUNDING");

    // The entries mark the ends of each run: NOOP names are the signal less 4 (15 gives NOOP11),
    // CUSTOM names the signal less 15 (35 gives CUSTOM20). Outside 0 to 35 the name is NONE.
    const std::vector<std::pair<int32_t, std::string>> signals = {
        {0, "NONE"}, {1, "FUNDING"}, {2, "VALID"}, {3, "DELETE"}, {4, "ENDORSED"}, {5, "NOOP1"},
        {15, "NOOP11"}, {16, "CUSTOM1"}, {35, "CUSTOM20"}, {36, "NONE"}, {-1, "NONE"}};
    for (const auto& [nSignal, strName] : signals) EXPECT_EQ(VoteSignalName(nSignal), strName) << nSignal;
    // An outcome out of range reads "error", not "NONE" as a signal does.
    const std::vector<std::pair<int32_t, std::string>> outcomes = {
        {0, "NONE"}, {1, "YES"}, {2, "NO"}, {3, "ABSTAIN"}, {4, "error"}, {-1, "error"}};
    for (const auto& [nOutcome, strName] : outcomes) EXPECT_EQ(VoteOutcomeName(nOutcome), strName) << nOutcome;
    EXPECT_EQ(VoteOutcomeFromText("yes"), 1);
    EXPECT_EQ(VoteOutcomeFromText("no"), 2);
    EXPECT_EQ(VoteOutcomeFromText("abstain"), 3);
    // Words are matched by exact case; one that does not match gives 0, the value of NONE.
    EXPECT_EQ(VoteOutcomeFromText("Yes"), 0);

    // The two votes differ in input, parent, signal and outcome, yet neither is less than the
    // other: operator< does not order by these fields.
    CGovernanceVote other(COutPoint(uint256S("cc"), 9), uint256S("dd"), 3, 3);
    EXPECT_FALSE(vote < other);
    EXPECT_FALSE(other < vote);
}

TEST(GovernanceVote, ConvertVoteSignal)
{
    struct Case {
        std::string strText;
        int32_t nSignal;
        bool fErrorLine;
    };
    // Numbers count only from 16 to 35; 15, 36 and -16 parse but give 0 without the error line.
    // Text that is neither a known word nor an int32_t gives 0 and logs it: 99999999999 is too
    // large, and the blank in " 16" is not skipped.
    const std::vector<Case> cases = {
        {"funding", 1, false}, {"valid", 2, false}, {"delete", 3, false}, {"endorsed", 4, false},
        {"16", 16, false},     {"+16", 16, false},  {"35", 35, false},     {"15", 0, false},
        {"36", 0, false},      {"-16", 0, false},   {"Funding", 0, true},  {"", 0, true},
        {" 16", 0, true},      {"abc", 0, true},    {"99999999999", 0, true}};
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(CGovernanceVote::ConvertVoteSignal(c.strText), c.nSignal) << "'" << c.strText << "'";
        const std::string strLog = log.Finish();
        const std::string strLine = "CGovernanceVote::ConvertVoteSignal: error : bad lexical cast: source type value "
                                    "could not be interpreted as target\n";
        EXPECT_EQ(strLog == strLine, c.fErrorLine) << "'" << c.strText << "': " << strLog;
    }
}

TEST(GovernanceException, MessageCarriesTheTypeName)
{
    const CGovernanceException empty;
    EXPECT_EQ(std::string(empty.what()), "GOVERNANCE_EXCEPTION_NONE:");
    EXPECT_EQ(empty.GetType(), 0);
    EXPECT_EQ(empty.GetNodePenalty(), 0);
    const CGovernanceException permanent("x", GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 20);
    EXPECT_EQ(permanent.GetMessage(), "GOVERNANCE_EXCEPTION_PERMANENT_ERROR:x");
    EXPECT_EQ(permanent.GetNodePenalty(), 20);
    // A type without a name is kept as given and leaves nothing before the colon.
    const CGovernanceException unknown("m", 7);
    EXPECT_EQ(std::string(unknown.what()), ":m");
    EXPECT_EQ(unknown.GetType(), 7);
}

} // namespace
