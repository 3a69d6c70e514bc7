// The governance object as a record: hash, signed text, data loading, streams, copies.
#include "governance/governance_object.h"

#include "key/key.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log_capture.h"

#include "test_hex.h"

#include <gtest/gtest.h>

namespace {

using govtest::ToHex;

// strType is spliced in without quotes, so it lands in the JSON as a number: "2" gives
// {"name":"p","type":2}. The label stays "proposal" whatever the type, which lets the tests show
// that an object's type is read from the number and not from the label.
std::string ProposalData(const std::string& strType = "1")
{
    return ToHex("[[\"proposal\",{\"name\":\"p\",\"type\":" + strType + "}]]");
}

// The fields are fixed, so two calls give objects with equal hashes. The fourth argument is the
// collateral hash, which the hash test varies on its own.
CGovernanceObject Proposal()
{
    return CGovernanceObject(uint256(), 1, 1500000000, uint256S("c0"), ProposalData());
}

TEST(GovernanceObject, HashSkipsCollateralAndTypeButTakesTheSignature)
{
    const CGovernanceObject base = Proposal();
    EXPECT_EQ(base.GetObjectType(), GOVERNANCE_OBJECT_PROPOSAL);
    const CGovernanceObject otherCollateral(uint256(), 1, 1500000000, uint256S("c1"), ProposalData());
    const CGovernanceObject otherType(uint256(), 1, 1500000000, uint256S("c0"), ProposalData("2"));
    EXPECT_EQ(otherCollateral.ComputeHash(), base.ComputeHash());
    EXPECT_EQ(otherType.GetObjectType(), GOVERNANCE_OBJECT_TRIGGER);
    EXPECT_EQ(otherType.GetObjectSubtype(), GOVERNANCE_TRIGGER_SUBTYPE_SUPERBLOCK);
    // An object that is not a trigger has no subtype and reports -1.
    EXPECT_EQ(base.GetObjectSubtype(), -1);

    CGovernanceObject signedObject(base);
    CKey key;
    key.MakeNewKey(true);
    signedObject.SetMasternodeInput(COutPoint(uint256S("dd"), 1));
    // Taken after the masternode input is set and before signing, so the signature is the one
    // thing that can account for the different hash afterwards.
    const uint256 hashUnsigned = signedObject.ComputeHash();
    ASSERT_TRUE(signedObject.Sign(key, key.GetPubKey()));
    EXPECT_NE(signedObject.ComputeHash(), hashUnsigned);
    EXPECT_TRUE(signedObject.CheckSignature(key.GetPubKey()));
    // A signature must fail against a key that did not make it; without this check, a
    // CheckSignature that accepted everything would pass the test.
    CKey other;
    other.MakeNewKey(true);
    EXPECT_FALSE(signedObject.CheckSignature(other.GetPubKey()));
}

TEST(GovernanceObject, SignedText)
{
    const CGovernanceObject object(uint256(), 1, 1500000000, uint256(), "5b5d");
    const std::string strZeros(64, '0');
    // The fields are joined with bars, and the data goes in as hex, not decoded. A null outpoint
    // prints as its zero hash, a dash and its index, which is the greatest 32-bit value,
    // 4294967295. Signatures are made over this text, so a change of layout would invalidate those
    // already issued.
    EXPECT_EQ(object.SignedText(), strZeros + "|1|1500000000|5b5d|" + strZeros + "-4294967295|" + strZeros);
}

TEST(GovernanceObject, LoadDataTable)
{
    struct Case {
        std::string strJson;
        int32_t nType;
        bool fUnparsable;
    };
    // A type that is absent or quoted as a string makes the data unparsable and leaves the type at
    // 0. Neither the label nor the range is judged while loading: "x" with type 9 loads as type 9,
    // and refusing it is left to the store.
    const std::vector<Case> cases = {
        {"", 0, false},
        {"[]", 0, true},
        {"{}", 0, true},
        {"[[\"proposal\"]]", 0, true},
        {"[[\"proposal\",{\"name\":\"p\"}]]", 0, true},
        {"[[\"proposal\",{\"type\":\"1\"}]]", 0, true},
        {"not json", 0, true},
        {"[[\"trigger\",{\"type\":2}]]", 2, false},
        {"[[\"x\",{\"type\":9}]]", 9, false},
    };
    for (const Case& c : cases) {
        // The capture has to start before the object is built, because the constructor is what
        // parses the data and logs the error.
        LogCapture log;
        const CGovernanceObject object(uint256(), 1, 0, uint256(), ToHex(c.strJson));
        const std::string strLog = log.Finish();
        EXPECT_EQ(object.GetObjectType(), c.nType) << c.strJson;
        EXPECT_EQ(object.IsUnparsable(), c.fUnparsable) << c.strJson;
        EXPECT_EQ(CountOf(strLog, "CGovernanceObject::LoadData Error parsing JSON, e.what() = "), c.fUnparsable ? 1u : 0u)
            << c.strJson << ": " << strLog;
    }
    const CGovernanceObject empty;
    EXPECT_TRUE(empty.GetJSONObject().isObject());
    EXPECT_EQ(empty.GetJSONObject().size(), 0u);
    EXPECT_EQ(Proposal().GetJSONObject()["name"].get_str(), "p");
    EXPECT_EQ(Proposal().GetDataAsString(), "[[\"proposal\",{\"name\":\"p\",\"type\":1}]]");
}

// Writing has no length limit, so this can build a stream that the reader must refuse. The filler
// is not JSON, which does not matter here: unparsable data still travels.
CDataStream WireOf(size_t nDataSize)
{
    const CGovernanceObject object(uint256(), 1, 0, uint256(), std::string(nDataSize, 'a'));
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << object;
    return ss;
}

TEST(GovernanceObject, DataLimitOnReading)
{
    CGovernanceObject read;
    // The limit counts hex characters, not decoded bytes: 16384 characters, or 8192 bytes of data,
    // is the greatest length read, and one more character throws.
    CDataStream atLimit = WireOf(16384);
    atLimit >> read;
    EXPECT_EQ(read.GetDataAsHex().size(), 16384u);
    CDataStream over = WireOf(16385);
    try {
        over >> read;
        ADD_FAILURE() << "read past the limit";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("String length limit exceeded"), std::string::npos);
    }
}

CGovernanceObject ObjectWithVotes()
{
    CGovernanceObject object = Proposal();
    const COutPoint outpoint(uint256S("e1"), 0);
    // VoteInstanceOf creates the missing record and returns a reference to it, so the vote is
    // written straight into the object with no key, signature or listed masternode. Together with
    // the expiry mark it gives the object local state that separates the disk form from the
    // network form.
    VoteInstance& instance = object.VoteInstanceOf(outpoint, VOTE_SIGNAL_FUNDING);
    instance.nOutcome = VOTE_OUTCOME_YES;
    instance.nUpdateTime = 5;
    instance.nVoteTime = 6;
    object.SetExpired();
    return object;
}

TEST(GovernanceObject, NetworkAndDiskStreams)
{
    const CGovernanceObject object = ObjectWithVotes();
    CDataStream wire(SER_NETWORK, PROTOCOL_VERSION);
    wire << object;
    CGovernanceObject fromWire;
    wire >> fromWire;
    // An empty stream shows that reading took exactly the bytes that writing produced. Expiry and
    // votes are a node's own findings and do not cross the network, so the received object starts
    // without them.
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(fromWire.ComputeHash(), object.ComputeHash());
    EXPECT_EQ(fromWire.GetObjectType(), GOVERNANCE_OBJECT_PROPOSAL);
    EXPECT_FALSE(fromWire.IsSetExpired());
    EXPECT_TRUE(fromWire.GetVoteRecords().empty());

    CDataStream disk(SER_DISK, PROTOCOL_VERSION);
    disk << object;
    // The bytes are copied before the read below uses up the stream; the truncation cases need
    // them whole.
    const std::string strBytes = disk.str();
    CGovernanceObject fromDisk;
    disk >> fromDisk;
    EXPECT_TRUE(disk.empty());
    EXPECT_TRUE(fromDisk.IsSetExpired());
    CGovernanceObject::vote_instance_m_t instances;
    ASSERT_TRUE(fromDisk.GetVoteRecord(COutPoint(uint256S("e1"), 0), instances));
    EXPECT_EQ(instances[VOTE_SIGNAL_FUNDING].nUpdateTime, 5);
    EXPECT_EQ(instances[VOTE_SIGNAL_FUNDING].nVoteTime, 6);

    // The last cut drops a single byte, so even the end of the vote data is required. The explicit
    // size_t values are needed because a braced list in a range loop must have one element type.
    for (size_t nCut : {size_t{1}, size_t{10}, strBytes.size() - 1}) {
        CDataStream cut(strBytes.data(), strBytes.data() + nCut, SER_DISK, PROTOCOL_VERSION);
        CGovernanceObject read;
        EXPECT_THROW(cut >> read, std::ios_base::failure) << nCut;
    }
}

TEST(GovernanceObject, CopiesAreIndependent)
{
    CGovernanceObject object = ObjectWithVotes();
    const CGovernanceObject copy(object);
    // The record is added after the copy was made. Shared vote storage would show two records in
    // the copy as well.
    object.VoteInstanceOf(COutPoint(uint256S("e2"), 0), VOTE_SIGNAL_VALID);
    EXPECT_EQ(object.GetVoteRecords().size(), 2u);
    EXPECT_EQ(copy.GetVoteRecords().size(), 1u);
    EXPECT_TRUE(copy.IsSetExpired());

    CGovernanceObject other(uint256S("99"), 2, 7, uint256(), ProposalData("3"));
    // The swap trades revision, type and expiry, while the vote records stay where they were:
    // object becomes the revision 2 watchdog and still has its own two records.
    other.swap(object);
    EXPECT_EQ(object.GetRevision(), 2);
    EXPECT_EQ(object.GetObjectType(), GOVERNANCE_OBJECT_WATCHDOG);
    EXPECT_EQ(object.GetVoteRecords().size(), 2u);
    EXPECT_TRUE(other.IsSetExpired());
}

} // namespace
