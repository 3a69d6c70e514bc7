// The spork manager: the built-in table, names, signing under a network key the test makes, the
// block reconsideration's limits, the peer commands and the seams it answers.
#include "masternode/spork_manager.h"
#include "masternode/sync_data_sources.h"
#include "masternode/sporks_and_sync.h"

#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "chainparams/chainparams.h"
#include "key/key.h"
#include "net/net_commands.h"
#include "p2p/extension_handlers.h"
#include "p2p/inventory_payloads.h"
#include "p2p/inventory_stores.h"
#include "serialize/version.h"
#include "textforms/base58_secret.h"
#include "util/strencodings.h"
#include "util/time.h"

#include "p2p/peer_intake_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises the spork manager from its built-in table up to the global hooks, under a mocked
// clock, because a spork is active once its value, read as a time, has passed. The fixture
// generates a key and makes it the regtest spork key, so the tests can sign values the manager
// accepts. Most tests build their own manager; the last one uses the node's global registry and so
// must restore both the value and the hooks it installed.
constexpr int64_t NOW = 1700000000;

// The regtest network given a spork key made here; the built-in (empty) key is back afterwards.
class SporkKeyTest : public p2ptest::PeerIntakeTest
{
protected:
    void SetUp() override
    {
        p2ptest::PeerIntakeTest::SetUp();
        SetMockTime(NOW);
        sporkKey.MakeNewKey(false);
        // This swap is made for the key set it returns: the copy keeps the network's other keys,
        // and just the spork key is replaced before it is installed.
        CNetworkPublicKeys keys = SwapNetworkPublicKeysForTesting("regtest", {});
        keys.strSporkPubKey = HexEncode(sporkKey.GetPubKey());
        previousKeys = SwapNetworkPublicKeysForTesting("regtest", keys);
        strSporkSecret = CFerroxSecret(sporkKey).ToString();
    }
    void TearDown() override
    {
        SwapNetworkPublicKeysForTesting("regtest", previousKeys);
        SetMockTime(0);
        p2ptest::PeerIntakeTest::TearDown();
    }

    // The callback records the requested block counts instead of reprocessing anything. It
    // captures the fixture, so a manager must not outlive the test.
    CSporkManager MakeManager() { return CSporkManager([this](int nBlocks) { vReprocessed.push_back(nBlocks); }); }

    CKey sporkKey;
    std::string strSporkSecret;
    CNetworkPublicKeys previousKeys;
    std::vector<int> vReprocessed;
};

TEST(SporkTableTest, BuiltInValuesNamesAndUnknownIds)
{
    // Whether a value is active depends on the clock, so it is fixed before the table is read.
    SetMockTime(NOW);
    const CSporkManager manager;
    struct Row {
        int nId;
        const char* pszName;
        int64_t nValue;
        bool fActive;
    };
    // Zero and 1000 both lie before NOW and so count as active, even where the value is meant as
    // an amount; SPORK_VALUE_OFF is the value that reads as inactive.
    const Row rows[] = {
        {10001, "SPORK_2_SWIFTLOCK_ENABLED", 0, true},
        {10002, "SPORK_3_SWIFTLOCK_BLOCK_FILTERING", 0, true},
        {10004, "SPORK_5_SWIFTLOCK_MAX_VALUE", 1000, true},
        {10007, "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT", SPORK_VALUE_OFF, false},
        {10008, "SPORK_9_SUPERBLOCKS_ENABLED", SPORK_VALUE_OFF, false},
        {10009, "SPORK_10_MASTERNODE_PAY_UPDATED_NODES", SPORK_VALUE_OFF, false},
        {10011, "SPORK_12_RECONSIDER_BLOCKS", 0, true},
        {10012, "SPORK_13_OLD_SUPERBLOCK_FLAG", SPORK_VALUE_OFF, false},
        {10013, "SPORK_14_REQUIRE_VIGILOR_FLAG", SPORK_VALUE_OFF, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszName);
        EXPECT_EQ(manager.GetSporkValue(row.nId), row.nValue);
        EXPECT_EQ(manager.IsSporkActive(row.nId), row.fActive);
        EXPECT_EQ(CSporkManager::GetSporkNameByID(row.nId), row.pszName);
        EXPECT_EQ(CSporkManager::GetSporkIDByName(row.pszName), row.nId);
    }
    // Gaps inside the id range, the neighbours of both ends, zero and a negative id. Their value
    // -1 is also below NOW, so a bare comparison with the clock would call them active; unknown
    // ids need their own check.
    for (const int nId : {10003, 10005, 10006, 10010, 10000, 10014, 0, -1}) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(manager.GetSporkValue(nId), -1);
        EXPECT_FALSE(manager.IsSporkActive(nId));
        EXPECT_EQ(CSporkManager::GetSporkNameByID(nId), "Unknown");
    }
    // Names match exactly: other case, a trailing blank and the empty string all give -1.
    EXPECT_EQ(CSporkManager::GetSporkIDByName("spork_2_swiftlock_enabled"), -1);
    EXPECT_EQ(CSporkManager::GetSporkIDByName("SPORK_2_SWIFTLOCK_ENABLED "), -1);
    EXPECT_EQ(CSporkManager::GetSporkIDByName(""), -1);
    SetMockTime(0);
}

TEST(SporkMessageTest, WireFormHashAndSignedText)
{
    CSporkMessage spork(10008, -5, 1500000000);
    spork.vchSig.assign(65, 0x11);
    // The three fields are joined as decimals without a separator: 10008, then -5, then
    // 1500000000. The dash is the minus sign of the value.
    EXPECT_EQ(spork.GetSignatureText(), "10008-51500000000");

    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << spork;
    // Id, value, time, the signature's length byte and the signature: 86 bytes in all.
    ASSERT_EQ(ss.size(), 4u + 8u + 8u + 1u + 65u);
    // The id is little-endian: 10008 is 0x2718, hence 18 27 00 00.
    EXPECT_EQ(HexEncode(std::vector<unsigned char>(ss.begin(), ss.begin() + 4)), "18270000");
    CSporkMessage back;
    ss >> back;
    EXPECT_EQ(back.GetHash(), spork.GetHash());
    EXPECT_EQ(back.vchSig, spork.vchSig);

    // The signature is no part of the identity; every signed field is.
    back.vchSig.clear();
    EXPECT_EQ(back.GetHash(), spork.GetHash());
    back.nTimeSigned += 1;
    EXPECT_NE(back.GetHash(), spork.GetHash());

    // Ten bytes hold the id and six of the value's eight bytes, so reading stops with an exception
    // inside the value.
    CDataStream shortPayload(std::vector<unsigned char>(10, 0), SER_NETWORK, PROTOCOL_VERSION);
    EXPECT_THROW(shortPayload >> back, std::ios_base::failure);
}

TEST_F(SporkKeyTest, OnlyTheNetworksKeyIsTakenAndItsValuesReadBack)
{
    CSporkManager manager = MakeManager();
    CSporkMessage spork;
    EXPECT_FALSE(manager.SignAndStoreSpork(SPORK_9_SUPERBLOCKS_ENABLED, 0, spork)); // no key yet

    CKey otherKey;
    otherKey.MakeNewKey(false);
    // A well-formed key is refused when it does not match the network's public key, and so is text
    // that is no key at all. The signing attempt after them shows that neither was kept.
    EXPECT_FALSE(manager.SetPrivKey(CFerroxSecret(otherKey).ToString()));
    EXPECT_FALSE(manager.SetPrivKey("not a key"));
    EXPECT_FALSE(manager.SignAndStoreSpork(SPORK_9_SUPERBLOCKS_ENABLED, 0, spork));
    // A failed signing must leave the stored value untouched.
    EXPECT_EQ(manager.GetSporkValue(SPORK_9_SUPERBLOCKS_ENABLED), SPORK_VALUE_OFF);

    ASSERT_TRUE(manager.SetPrivKey(strSporkSecret));
    ASSERT_TRUE(manager.SignAndStoreSpork(SPORK_9_SUPERBLOCKS_ENABLED, 0, spork));
    // The signing time comes from the mocked clock, not from the caller.
    EXPECT_EQ(spork.nTimeSigned, NOW);
    EXPECT_EQ(spork.vchSig.size(), 65u);
    EXPECT_TRUE(spork.CheckSignature());
    EXPECT_TRUE(manager.IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED));
    EXPECT_TRUE(manager.HasSporkMessage(spork.GetHash()));

    // A time ahead reads as off until the clock passes it.
    ASSERT_TRUE(manager.SignAndStoreSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, NOW + 100, spork));
    EXPECT_FALSE(manager.IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT));
    SetMockTime(NOW + 101);
    EXPECT_TRUE(manager.IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT));

    // Altered after signing, the message no longer verifies under the network's key.
    spork.nValue += 1;
    EXPECT_FALSE(spork.CheckSignature());
}

TEST_F(SporkKeyTest, ReconsiderationLimits)
{
    CSporkManager manager = MakeManager();
    // None of these five may reach the callback: zero, a negative count, another spork's id, one
    // block over the limit of 576, and 2^32 + 1. The last shows that the limit has to be tested on
    // the 64-bit value, before it is narrowed to an int.
    manager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 0);
    manager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, -3);
    manager.ExecuteSpork(SPORK_9_SUPERBLOCKS_ENABLED, 10);
    manager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 577);
    manager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 4294967297LL); // 1 once cut to 32 bits
    EXPECT_TRUE(vReprocessed.empty());

    manager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 576); // the first run is never too soon
    EXPECT_EQ(vReprocessed, std::vector<int>({576}));
    // Runs must be at least 600 seconds apart: 599 is refused and 600 is accepted. The refused
    // call does not restart the wait, or the next one would come only a second after it.
    SetMockTime(NOW + 599);
    manager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 5);
    EXPECT_EQ(vReprocessed.size(), 1u);
    SetMockTime(NOW + 600);
    manager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 5);
    EXPECT_EQ(vReprocessed, std::vector<int>({576, 5}));
}

TEST_F(SporkKeyTest, GetsporksServesTheLatestOfEachIdAndAPeersSporkIsDropped)
{
    CSporkManager manager = MakeManager();
    p2ptest::WiredPeer& peer = ConnectFully(1);
    CDataStream empty(SER_NETWORK, PROTOCOL_VERSION);
    // With nothing signed yet, the request gets no reply at all, not an empty message.
    manager.ProcessSpork(&peer.Node(), NetCommand::GETSPORKS, empty, connman);
    EXPECT_TRUE(peer.Sent().empty());

    ASSERT_TRUE(manager.SetPrivKey(strSporkSecret));
    CSporkMessage first, second, other;
    // Two values for one id, then a lower id signed last, so the reply can show both that the
    // newer value wins and that the order follows the ids and not the time of signing.
    ASSERT_TRUE(manager.SignAndStoreSpork(SPORK_13_OLD_SUPERBLOCK_FLAG, 1, first));
    ASSERT_TRUE(manager.SignAndStoreSpork(SPORK_13_OLD_SUPERBLOCK_FLAG, 2, second));
    ASSERT_TRUE(manager.SignAndStoreSpork(SPORK_2_SWIFTLOCK_ENABLED, SPORK_VALUE_OFF, other));
    EXPECT_TRUE(manager.HasSporkMessage(first.GetHash())); // every signed message stays servable

    manager.ProcessSpork(&peer.Node(), NetCommand::GETSPORKS, empty, connman);
    std::vector<int64_t> vValues;
    // Reading the sent messages also takes them away; the check for an empty list at the end
    // depends on that.
    for (auto& msg : peer.Sent()) {
        ASSERT_EQ(msg.command, NetCommand::SPORK);
        CSporkMessage got;
        msg.payload >> got;
        vValues.push_back(got.nValue);
    }
    EXPECT_EQ(vValues, std::vector<int64_t>({SPORK_VALUE_OFF, 2})); // ascending ids

    // A peer's value, validly signed or not, is neither read nor kept nor answered.
    CDataStream fromPeer(SER_NETWORK, PROTOCOL_VERSION);
    // Signed with the network's own key, so a bad signature cannot be the reason it is ignored.
    CSporkMessage offered(SPORK_13_OLD_SUPERBLOCK_FLAG, 7, NOW);
    offered.Sign(strSporkSecret);
    fromPeer << offered;
    manager.ProcessSpork(&peer.Node(), NetCommand::SPORK, fromPeer, connman);
    // All 86 bytes are still in the stream: the payload was never deserialized.
    EXPECT_EQ(fromPeer.size(), 86u);
    EXPECT_EQ(manager.GetSporkValue(SPORK_13_OLD_SUPERBLOCK_FLAG), 2);
    EXPECT_TRUE(peer.Sent().empty());
}

TEST_F(SporkKeyTest, InstalledSeamsAnswerFromTheNodesSporks)
{
    InstallSporkSeams();
    EXPECT_FALSE(IsSporkActive(SPORK_10_MASTERNODE_PAY_UPDATED_NODES));
    // The minimum protocol follows this spork: 70206 while it is off, 70208 once it is active.
    EXPECT_EQ(GetSyncDataSources()->MinPaymentProtocol(), 70206);
    // The manager itself gives -1 for an unknown id; the hook turns that into the off value,
    // because -1 compared with the clock would look like a time long past.
    EXPECT_EQ(GetSporkValue(10003), SPORK_VALUE_OFF); // the validation hook's contract

    ASSERT_TRUE(sporkRegistry.SetPrivKey(strSporkSecret));
    CSporkMessage spork;
    ASSERT_TRUE(sporkRegistry.SignAndStoreSpork(SPORK_10_MASTERNODE_PAY_UPDATED_NODES, 0, spork));
    // What the payment rules read to require the current masternode protocol.
    EXPECT_TRUE(IsSporkActive(SPORK_10_MASTERNODE_PAY_UPDATED_NODES));
    EXPECT_EQ(GetSporkValue(SPORK_10_MASTERNODE_PAY_UPDATED_NODES), 0);
    EXPECT_EQ(GetSyncDataSources()->MinPaymentProtocol(), 70208);

    EXPECT_TRUE(GetInventoryStores()->KnowsSpork(spork.GetHash()));
    EXPECT_FALSE(GetInventoryStores()->KnowsSpork(uint256()));
    CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
    // The payload is read back and its signature compared separately, since the hash does not
    // cover the signature.
    ASSERT_TRUE(GetInventoryPayloads()->CopySporkMessage(spork.GetHash(), payload));
    CSporkMessage served;
    payload >> served;
    EXPECT_EQ(served.GetHash(), spork.GetHash());
    EXPECT_EQ(served.vchSig, spork.vchSig);
    EXPECT_FALSE(GetInventoryPayloads()->CopySporkMessage(uint256(), payload));

    // The node's tables keep every value it set: put the built-in one back for the tests after.
    ASSERT_TRUE(sporkRegistry.SignAndStoreSpork(SPORK_10_MASTERNODE_PAY_UPDATED_NODES, SPORK_VALUE_OFF, spork));
    // These hooks are process-wide, so they are cleared for the tests that follow.
    SetMasternodeLayerHooks(nullptr);
    SetInventoryStores(nullptr);
    SetInventoryPayloads(nullptr);
    SetExtensionMessageHandler(ExtensionHandler::SPORKS, {});
}

} // namespace
