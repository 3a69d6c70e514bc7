/*
 * Checks masternode pings from three sides: their wire form and identity, the checks made on a
 * ping alone, and those made against a listed entry. The plain tests fill in pings by hand, while
 * the fixture tests sign them for a test masternode at a chosen block depth and time. Updates of
 * an entry run under cs_main and then the registry lock, and are judged by the return value, the
 * score in nDos and the entry's stored last ping.
 */
#include "masternode_test_fixture.h"

#include <gtest/gtest.h>

#include <ios>

namespace {

using mntest::MasternodeTest;

// The first n bytes of a stream.
CDataStream Prefix(const CDataStream& ss, size_t n)
{
    return CDataStream(std::vector<unsigned char>(ss.begin(), ss.begin() + n), SER_NETWORK, PROTOCOL_VERSION);
}

CDataStream WireForm(const CMasternodePing& ping)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << ping;
    return ss;
}

TEST(MasternodePingWire, WatchdogFieldsAreOptionalAtTheEnd)
{
    CMasternodePing ping;
    ping.vin = CTxIn(COutPoint(GetRandHash(), 3));
    ping.blockHash = GetRandHash();
    ping.sigTime = 1234567;
    ping.vchSig.assign(65, 7);
    ping.fVigilorCurrent = true;
    ping.nVigilorVersion = 0x00020003;
    const CDataStream full = WireForm(ping);
    // The input takes 41 bytes: 36 for the outpoint, 1 for the empty script's length, 4 for the
    // sequence. The signature's 66 include its length byte, and the total is 152.
    ASSERT_EQ(41u + 32 + 8 + 66 + 1 + 4, full.size());

    CMasternodePing read;
    CDataStream ss = full;
    ss >> read;
    EXPECT_TRUE(read.fVigilorCurrent);
    EXPECT_EQ(0x00020003u, read.nVigilorVersion);

    // Dropping 5 bytes removes exactly the flag and the version. The target still holds both from
    // the read before, so this also shows that the defaults are put back.
    CDataStream shortForm = Prefix(full, full.size() - 5);
    shortForm >> read;
    EXPECT_FALSE(read.fVigilorCurrent);
    EXPECT_EQ(DEFAULT_VIGILOR_VERSION, read.nVigilorVersion);
    EXPECT_EQ(ping.sigTime, read.sigTime);

    // 150 bytes hold the flag but only 2 of the 4 version bytes, which is an error and not an
    // older form.
    CDataStream cutVersion = Prefix(full, full.size() - 2);
    EXPECT_THROW(cutVersion >> read, std::ios_base::failure);
    // The signature's length byte follows 81 bytes, so 18 of the 65 signature bytes are left.
    CDataStream cutSignature = Prefix(full, 100);
    EXPECT_THROW(cutSignature >> read, std::ios_base::failure);
}

// Hash and equality answer different questions: two pings may share a hash yet be unequal, or be
// equal yet differ in hash.
TEST(MasternodePingWire, IdentityCoversTheInputAndTimeOnly)
{
    CMasternodePing ping;
    ping.vin = CTxIn(COutPoint(GetRandHash(), 0));
    ping.sigTime = 1000;
    const uint256 hash = ping.GetHash();
    CMasternodePing other = ping;
    other.blockHash = GetRandHash();
    other.vchSig.assign(65, 1);
    other.fVigilorCurrent = true;
    other.nVigilorVersion = 9;
    EXPECT_EQ(hash, other.GetHash());
    EXPECT_FALSE(other == ping) << "equality compares the block hash";
    other = ping;
    other.sigTime = 1001;
    EXPECT_NE(hash, other.GetHash());
    EXPECT_TRUE(other == ping) << "equality ignores the time";
    EXPECT_TRUE(CMasternodePing().IsEmpty());
}

TEST(MasternodePingWire, SignedTextOfTheUsualInput)
{
    CMasternodePing ping;
    ping.vin = CTxIn(COutPoint(uint256(), 5));
    ping.sigTime = -7;
    EXPECT_EQ("CTxIn(COutPoint(" + std::string(64, '0') + ", 5), scriptSig=)" + std::string(64, '0') + "-7",
              ping.SignedText());
}

TEST_F(MasternodeTest, PingTimeMayLieAnHourAhead)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    int nDos = -1;
    // The score starts at -1, so a 0 proves that the check wrote it.
    EXPECT_TRUE(SignedPing(mn, 12, nNow + 3600).SimpleCheck(nDos));
    EXPECT_EQ(0, nDos);
    EXPECT_FALSE(SignedPing(mn, 12, nNow + 3601).SimpleCheck(nDos));
    EXPECT_EQ(1, nDos);

    CMasternodePing unknownBlock = SignedPing(mn, 12, nNow);
    // Changed after signing, so the signature no longer fits either; the score still stays 0.
    unknownBlock.blockHash = GetRandHash();
    EXPECT_FALSE(unknownBlock.SimpleCheck(nDos));
    EXPECT_EQ(0, nDos) << "the sender may be on a fork";
}

TEST_F(MasternodeTest, PingAcceptance)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    // Announced long ago, last pinged 1000 s ago.
    const int64_t nLastPing = nNow - 1000;
    CMasternode* pmn = ListEntry(mn, nNow - 5000, nLastPing);
    // The refused cases come first, because an accepted ping becomes the one the next is measured
    // from. Each refused case breaks one rule only: the first is 600 s late enough but too deep,
    // the second shallow enough but a second early.
    const struct {
        const char* name;
        int nDepth;
        int64_t nSigTime;
        bool fAccepted;
        int nDos;
    } cases[] = {
        {"block 25 below the tip", 25, nLastPing + 600, false, 0},
        {"539 s after the last ping", 12, nLastPing + 539, false, 0},
        {"block 24 below the tip, 540 s after the last ping", 24, nLastPing + 540, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int nDos = -1;
        LOCK2(cs_main, masternodeRegistry.cs);
        EXPECT_EQ(c.fAccepted, SignedPing(mn, c.nDepth, c.nSigTime).CheckAndUpdate(pmn, false, nDos, connman));
        EXPECT_EQ(c.nDos, nDos);
    }
    EXPECT_EQ(nLastPing + 540, pmn->lastPing.sigTime);

    // This is 1000 s ahead of now, within the allowed hour, and 1460 s after the stored ping, so
    // only the flipped signature bit can cause the refusal.
    CMasternodePing forged = SignedPing(mn, 12, nLastPing + 2000);
    forged.vchSig[10] ^= 1;
    int nDos = 0;
    LOCK2(cs_main, masternodeRegistry.cs);
    EXPECT_FALSE(forged.CheckAndUpdate(pmn, false, nDos, connman));
    EXPECT_EQ(33, nDos);
    EXPECT_EQ(nLastPing + 540, pmn->lastPing.sigTime);
}

TEST_F(MasternodeTest, PreEnabledPingIsStoredButNotRelayed)
{
    const mntest::TestMasternode mn = MakeMasternode();
    p2ptest::WiredPeer& peer = ConnectFully(1);
    const int64_t nNow = GetNetworkAdjustedTime();
    CMasternode* pmn = ListEntry(mn, nNow - 100, 0);
    int nDos = -1;
    const CMasternodePing ping = SignedPing(mn, 12, nNow);
    LOCK2(cs_main, masternodeRegistry.cs);
    // False does not mean discarded here: the ping is stored, but the entry, announced 100 s ago,
    // stays PRE_ENABLED.
    EXPECT_FALSE(ping.CheckAndUpdate(pmn, false, nDos, connman));
    EXPECT_EQ(0, nDos);
    EXPECT_EQ(MASTERNODE_PRE_ENABLED, pmn->nState);
    EXPECT_EQ(ping.sigTime, pmn->lastPing.sigTime);
    LOCK(peer->cs_inventory);
    EXPECT_TRUE(peer->vInvOutbox.empty());
}

TEST_F(MasternodeTest, PingsOfOutdatedOrLongSilentEntriesAreRefused)
{
    const mntest::TestMasternode mn = MakeMasternode();
    const int64_t nNow = GetNetworkAdjustedTime();
    CMasternode* pmn = ListEntry(mn, nNow - 50000, nNow - 20000);
    for (int32_t nState : {MASTERNODE_UPDATE_REQUIRED, MASTERNODE_NEW_START_REQUIRED}) {
        // Depth and spacing of the ping are fine, so the refusal comes from the state set here.
        pmn->nState = nState;
        int nDos = -1;
        LOCK2(cs_main, masternodeRegistry.cs);
        EXPECT_FALSE(SignedPing(mn, 12, nNow).CheckAndUpdate(pmn, false, nDos, connman));
        EXPECT_EQ(0, nDos);
        EXPECT_EQ(nNow - 20000, pmn->lastPing.sigTime);
    }
    int nDos = -1;
    // Null stands for a masternode that is not listed, and is refused without a penalty.
    EXPECT_FALSE(SignedPing(mn, 12, nNow).CheckAndUpdate(nullptr, false, nDos, connman));
    EXPECT_EQ(0, nDos);
}

} // namespace
