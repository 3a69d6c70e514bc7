/*
 * Follows a masternode announcement through creation, hashing, serialisation, the acceptance
 * checks and the update of a list entry. The tests take a well-formed announcement from the
 * fixture, change one thing, sign it again where the change calls for that, and look at both the
 * verdict and the misbehaviour score returned through nDos. SimpleCheck() comes first and
 * CheckOutpoint() follows under cs_main when the first has passed. The results also depend on
 * shared state that the tests set themselves: the selected network, the mock clock, the sync stage
 * and the fixture's table of collateral coins and transactions.
 */
#include "masternode_test_fixture.h"

#include "masternode/masternode_port_rule.h"
#include "primitives/hash_writer.h"
#include "textforms/base58_secret.h"
#include "util/log_throttle.h"

#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using mntest::MasternodeTest;

using mntest::ScopedNetwork;

class MasternodeBroadcastTest : public MasternodeTest
{
};

// One announcement check: how the announcement is spoiled, which check runs, and what it gives.
struct BroadcastCase {
    const char* name;
    // Receives the masternode as well as the announcement, because signing again after a change
    // needs its keys.
    std::function<void(CMasternodeBroadcast&, const mntest::TestMasternode&)> spoil;
    // When false, the case ends with SimpleCheck(). When true, CheckOutpoint() runs too, provided
    // SimpleCheck() passed.
    bool fOutpointCheck;
    bool fResult;
    // The score is independent of the verdict: the early ping passes with 1, while an outdated
    // protocol is refused with 0.
    int nDos;
};

TEST_F(MasternodeBroadcastTest, ScoreTable)
{
    const int64_t nNow = GetNetworkAdjustedTime();
    const BroadcastCase cases[] = {
        {"well formed", [](CMasternodeBroadcast&, const mntest::TestMasternode&) {}, true, true, 0},
        {"time 3601 s ahead",
         [&](CMasternodeBroadcast& mnb, const mntest::TestMasternode& mn) {
             // Signing again after the change keeps a stale signature from being a second possible
             // reason for the refusal.
             mnb.sigTime = nNow + 3601;
             Resign(mnb, mn);
         },
         false, false, 1},
        {"ping 3601 s ahead: expired, checks go on",
         [&](CMasternodeBroadcast& mnb, const mntest::TestMasternode& mn) { mnb.lastPing = SignedPing(mn, 12, nNow + 3601); },
         false, true, 1},
        {"outdated protocol",
         [](CMasternodeBroadcast& mnb, const mntest::TestMasternode& mn) {
             // An old version is refused at no cost to the sender, unlike the malformed input
             // script in the next case, which scores 100.
             mnb.nProtocolVersion = 70205;
             Resign(mnb, mn);
         },
         false, false, 0},
        {"input script not empty",
         [](CMasternodeBroadcast& mnb, const mntest::TestMasternode& mn) {
             mnb.vin.scriptSig = CScript() << 1;
             Resign(mnb, mn);
         },
         false, false, 100},
        {"bad signature", [](CMasternodeBroadcast& mnb, const mntest::TestMasternode&) { mnb.vchSig[5] ^= 1; }, true,
         false, 100},
        {"collateral missing",
         [this](CMasternodeBroadcast& mnb, const mntest::TestMasternode&) { collaterals->coins.erase(mnb.vin.prevout); },
         true, false, 0},
        {"collateral of another amount",
         [this](CMasternodeBroadcast& mnb, const mntest::TestMasternode&) {
             // One unit too much is refused like a missing coin: the collateral must match
             // exactly, not merely reach the amount.
             collaterals->coins[mnb.vin.prevout].out.nValue = MASTERNODE_COLLATERAL + 1;
         },
         true, false, 0},
        {"funding transaction paying another key",
         [this](CMasternodeBroadcast& mnb, const mntest::TestMasternode&) {
             // A CTransaction cannot be edited in place, so it is copied into a mutable one,
             // changed and converted back. The coin entry stays as it was, so the refusal with 33
             // comes from the funding transaction and not from the amount.
             auto& entry = collaterals->txs[mnb.vin.prevout.hash];
             CMutableTransaction mtx(entry.first);
             mtx.vout[0].scriptPubKey = CScript() << OP_TRUE;
             entry.first = CTransaction(mtx);
         },
         true, false, 33},
        {"signed before the collateral was confirmed",
         [](CMasternodeBroadcast& mnb, const mntest::TestMasternode& mn) {
             // A signing time of 1000 lies before the block that confirmed the collateral. It is
             // refused without a score.
             mnb.sigTime = 1000;
             Resign(mnb, mn);
         },
         true, false, 0},
    };
    for (const BroadcastCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh masternode for each case, so that erasing or rewriting one case's collateral
        // does not affect the cases after it.
        const mntest::TestMasternode mn = MakeMasternode();
        CMasternodeBroadcast mnb = Announcement(mn);
        c.spoil(mnb, mn);
        // Starting from -1 makes an expected 0 meaningful: it shows that the check itself reset
        // the score.
        int nDos = -1;
        bool fResult = mnb.SimpleCheck(nDos);
        if (fResult && c.fOutpointCheck) {
            // Taken for this one call, since CheckOutpoint() looks at chain state while
            // SimpleCheck() is run without the lock.
            LOCK(cs_main);
            fResult = mnb.CheckOutpoint(nDos);
        }
        EXPECT_EQ(c.fResult, fResult);
        EXPECT_EQ(c.nDos, nDos);
    }
}

// Port 7899 belongs to mainnet alone: it is refused on testnet just as 7900 is refused on mainnet.
// A refusal keeps the score at 0, so the sending peer is not penalised.
TEST_F(MasternodeBroadcastTest, PortRuleIsSilent)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const struct {
        const char* network;
        uint16_t port;
        bool fAllowed;
    } cases[] = {
        {"main", 7899, true}, {"main", 7900, false}, {"test", 7899, false}, {"test", 17899, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.network) + " " + std::to_string(c.port));
        CMasternodeBroadcast mnb = Announcement(mn);
        // The network is switched after the announcement is built and stays so for the rest of
        // this iteration, covering both the new signature and the check.
        ScopedNetwork network(c.network);
        mnb.addr.SetPort(c.port);
        Resign(mnb, mn);
        int nDos = -1;
        EXPECT_EQ(c.fAllowed, mnb.SimpleCheck(nDos));
        EXPECT_EQ(0, nDos);
    }
}

TEST_F(MasternodeBroadcastTest, AcceptableAddresses)
{
    CNetEndpoint onion;
    ASSERT_TRUE(onion.SetSpecial("pg6mmjiyjmcrsslp.onion"));
    const CNetEndpoint ipv6(LookupNumeric("2001:4860::1"), 7899);
    const CNetEndpoint ipv4(LookupNumeric("8.8.8.8"), 7899);
    // Must come before the switch to mainnet below, because the same onion address is refused
    // there.
    EXPECT_TRUE(CMasternode::IsAcceptableAddress(onion)) << "anything on regtest";
    ScopedNetwork network("main");
    EXPECT_FALSE(CMasternode::IsAcceptableAddress(onion));
    EXPECT_FALSE(CMasternode::IsAcceptableAddress(ipv6));
    EXPECT_TRUE(CMasternode::IsAcceptableAddress(ipv4));
}

// The refusal carries no score, so a peer can send the same announcement again and again without
// penalty. The limit on log lines is what keeps such repeats from filling the log.
TEST_F(MasternodeBroadcastTest, AnInvalidAddressAnyPeerCanRepeatWritesAFewLinesAMinute)
{
    const mntest::TestMasternode mn = MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, "10.0.0.1");
    CMasternodeBroadcast mnb = Announcement(mn);
    ScopedNetwork network("main");
    mnb.addr.SetPort(7899);
    LogCapture log;
    for (int i = 0; i < 50; i++) {
        int nDos = -1;
        EXPECT_FALSE(mnb.SimpleCheck(nDos));
        EXPECT_EQ(0, nDos);
    }
    const std::string text = log.Finish();
    const std::string line = "CMasternodeBroadcast::SimpleCheck -- Invalid addr, rejected: masternode=" +
                             mn.outpoint.ToStringShort() + "  addr=10.0.0.1:7899\n";
    size_t nLines = 0;
    // Counts whole lines, with outpoint, address and line end, so other log output cannot add to
    // the count. Fifty refusals must leave exactly the allowance of one minute.
    for (size_t pos = text.find(line); pos != std::string::npos; pos = text.find(line, pos + 1)) nLines++;
    EXPECT_EQ(PeerLogSite::PEER_LOG_LINES_PER_MINUTE, nLines);
}

TEST_F(MasternodeBroadcastTest, AnotherOutputPayingTheKeyPasses)
{
    // Output 0 pays 1 pilt, output 1 the collateral; the announcement names output 1.
    const mntest::TestMasternode mn = MakeMasternode(MASTERNODE_COLLATERAL, 100, 1);
    EXPECT_TRUE(Announcement(mn).CollateralPaysKey());
    CMasternodeBroadcast other = Announcement(mn);
    // Output 0 does not hold the collateral amount, so this can pass only because the funding
    // transaction is searched for a matching output.
    other.vin.prevout.n = 0;
    EXPECT_TRUE(other.CollateralPaysKey()) << "the output index is not consulted";
}

TEST_F(MasternodeBroadcastTest, UpdatesByTime)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    // Announced 299 s ago, one second short of the 300 s after which a newer announcement is
    // applied to the entry.
    CMasternode* pmn = ListEntry(mn, nNow - 299, nNow - 299);
    const CNetEndpoint addrNew(LookupNumeric("5.6.7.8"), 18444);

    auto AnnouncementAt = [&](int64_t nSigTime) {
        CMasternodeBroadcast mnb = Announcement(mn);
        mnb.addr = addrNew;
        mnb.sigTime = nSigTime;
        Resign(mnb, mn);
        return mnb;
    };
    int nDos = -1;
    // Update() is called here with both locks held, cs_main taken before the registry's.
    LOCK2(cs_main, masternodeRegistry.cs);
    EXPECT_FALSE(AnnouncementAt(pmn->sigTime).Update(pmn, nDos, connman)) << "the same time";
    CMasternodeBroadcast recovered = AnnouncementAt(pmn->sigTime);
    // The recovery flag lets an announcement with an equal time through. Without it the time must
    // be strictly newer.
    recovered.fFromRecovery = true;
    EXPECT_TRUE(recovered.Update(pmn, nDos, connman)) << "the same time from recovery";
    EXPECT_FALSE(AnnouncementAt(pmn->sigTime - 1).Update(pmn, nDos, connman)) << "an older time";
    EXPECT_EQ(0, nDos);

    // A true result does not mean that the entry changed: at an age of 299 s the announcement is
    // accepted, yet the address stays the same.
    EXPECT_TRUE(AnnouncementAt(nNow).Update(pmn, nDos, connman)) << "announced 299 s before";
    EXPECT_NE(addrNew, pmn->addr) << "accepted, not applied";

    // One second on the mock clock turns the age of 299 s into 300 s, and now the address and the
    // time are both taken over.
    SetMockTime(GetTime() + 1);
    EXPECT_TRUE(AnnouncementAt(nNow + 1).Update(pmn, nDos, connman)) << "announced 300 s before";
    EXPECT_EQ(addrNew, pmn->addr);
    EXPECT_EQ(nNow + 1, pmn->sigTime);

    // Newer than the announcement just applied, so the time rule does not refuse it first. The
    // swapped collateral key then gives 33, not the 100 of a bad signature.
    CMasternodeBroadcast otherKey = AnnouncementAt(nNow + 2);
    CKey keyOther;
    keyOther.MakeNewKey(true);
    otherKey.pubKeyCollateralAddress = keyOther.GetPubKey();
    EXPECT_FALSE(otherKey.Update(pmn, nDos, connman));
    EXPECT_EQ(33, nDos);
}

TEST_F(MasternodeBroadcastTest, IdentityIgnoresTheUnsignedFields)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const CMasternodeBroadcast mnb = Announcement(mn);
    CMasternodeBroadcast other = mnb;
    other.addr = CNetEndpoint(LookupNumeric("9.9.9.9"), 1);
    other.pubKeyMasternode = CPubKey();
    other.nProtocolVersion = 1;
    other.lastPing = CMasternodePing();
    // The hash covers the input, the collateral key and the time, as the hand-built one below
    // shows. Changing the address, masternode key, protocol version or ping therefore leaves the
    // identity alone, while one second more on the time gives a new one.
    EXPECT_EQ(mnb.GetHash(), other.GetHash());
    other.sigTime++;
    EXPECT_NE(mnb.GetHash(), other.GetHash());

    // An unset collateral key adds only its zero length to the hash.
    CMasternodeBroadcast unset;
    unset.sigTime = 5;
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    ss << unset.vin << uint8_t{0} << int64_t{5};
    EXPECT_EQ(ss.GetHash(), unset.GetHash());
}

TEST_F(MasternodeBroadcastTest, WireFormRoundTrip)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const CMasternodeBroadcast mnb = Announcement(mn);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << mnb;
    CMasternodeBroadcast read;
    ss >> read;
    // Nothing left over means that reading consumes exactly the bytes that writing produced.
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(mnb.GetHash(), read.GetHash());
    // Compared one by one because the hash does not cover the address, the signature or the ping,
    // so equal hashes would not reveal a loss there.
    EXPECT_EQ(mnb.addr, read.addr);
    EXPECT_EQ(mnb.vchSig, read.vchSig);
    EXPECT_EQ(mnb.lastPing.GetHash(), read.lastPing.GetHash());
    int nDos = -1;
    EXPECT_TRUE(read.CheckSignature(nDos));
}

TEST_F(MasternodeBroadcastTest, CreationRefusals)
{
    std::string strError;
    CMasternodeBroadcast mnb;
    EXPECT_FALSE(CMasternodeBroadcast::Create("1.2.3.4:17899", "not a key", "", "", strError, mnb));
    EXPECT_EQ("Invalid masternode key not a key", strError);

    CKey key;
    key.MakeNewKey(true);
    const std::string strKey = CFerroxSecret(key).ToString();
    EXPECT_FALSE(CMasternodeBroadcast::Create("1.2.3.4:17899", strKey, "ab", "0", strError, mnb));
    EXPECT_EQ("Could not allocate outpoint ab:0 for masternode 1.2.3.4:17899", strError) << "no wallet";

    // The arguments of the previous call now give a different message, which shows that the sync
    // stage is examined before the outpoint is looked for.
    syncStage->nStage = MASTERNODE_SYNC_WAITING;
    EXPECT_FALSE(CMasternodeBroadcast::Create("1.2.3.4:17899", strKey, "ab", "0", strError, mnb));
    EXPECT_EQ("Sync in progress. Must wait until sync is complete to start Masternode", strError);

    // The port of an address without one is 0.
    CNetEndpoint service;
    ASSERT_TRUE(LookupEndpoint("1.2.3.4", service, 0, false));
    ScopedNetwork network("main");
    EXPECT_EQ("Invalid port 0 for masternode 1.2.3.4, only 7899 is supported on mainnet.",
              MasternodePortError(service.GetPort(), "1.2.3.4"));
}

} // namespace

namespace {

// Twelve blocks (tip height 11): one too few for a ping.
class ShortChainTest : public nodetest::NodeTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run before the chain fixture is loaded on top of it.
        NodeTest::SetUp();
        LoadFixture(11);
    }
};

TEST_F(ShortChainTest, AnnouncementCarriesAnEmptyPing)
{
    CKey keyCollateral;
    keyCollateral.MakeNewKey(true);
    CKey keyMasternode;
    keyMasternode.MakeNewKey(true);
    CNetAddress address;
    ASSERT_TRUE(LookupAddress("1.2.3.4", address, false));
    std::string strError;
    CMasternodeBroadcast mnb;
    // The outpoint is random and has no coin behind it. Creation and the two checks below still
    // succeed, so none of them looks the collateral up.
    ASSERT_TRUE(CMasternodeBroadcast::Create(COutPoint(GetRandHash(), 0), CNetEndpoint(address, 18444), keyCollateral,
                                             keyCollateral.GetPubKey(), keyMasternode, keyMasternode.GetPubKey(),
                                             strError, mnb));
    EXPECT_TRUE(mnb.lastPing.IsEmpty());
    int nDos = -1;
    EXPECT_TRUE(mnb.CheckSignature(nDos));
    // Passes although the ping is empty: the missing ping does not refuse the announcement but
    // marks it expired through nState.
    EXPECT_TRUE(mnb.SimpleCheck(nDos));
    EXPECT_EQ(MASTERNODE_EXPIRED, mnb.nState) << "receivers take it as expired";
}

} // namespace
