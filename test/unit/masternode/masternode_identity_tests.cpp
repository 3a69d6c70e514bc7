// The members the masternode records share with the rest of the node: defaults, liveness and the
// ranking order.
#include "masternode/masternode_score_order.h"
#include "util/adjusted_time.h"
#include "util/random.h"
#include "util/time.h"

#include <gtest/gtest.h>

namespace {

TEST(MasternodeRecordDefaults, InfoDiffersFromAnEntry)
{
    const CMasternodeInfo info;
    EXPECT_EQ(0, info.nState);
    EXPECT_EQ(0, info.nProtocolVersion);
    EXPECT_TRUE(info.vin.prevout.IsNull());
    EXPECT_EQ(0xffffffffu, info.vin.nSequence);
    EXPECT_FALSE(info.pubKeyCollateralAddress.IsValid());
    EXPECT_FALSE(info.fValid);

    const CMasternode mn;
    EXPECT_EQ(MASTERNODE_ENABLED, mn.nState);
    EXPECT_EQ(70208, mn.nProtocolVersion);
    EXPECT_TRUE(mn.fMixingTxAllowed);
    EXPECT_TRUE(mn.lastPing.IsEmpty());
    EXPECT_EQ(DEFAULT_VIGILOR_VERSION, mn.lastPing.nVigilorVersion);
    // A default info has fValid false, while InfoCopy sets it, so the flag tells a filled copy
    // from an untouched one.
    EXPECT_TRUE(mn.InfoCopy().fValid);
}

TEST(MasternodeRecordDefaults, PingedWithinIsStrict)
{
    SetMockTime(1700000000);
    CMasternode mn;
    EXPECT_FALSE(mn.PingedWithin(1000000)) << "never pinged";
    mn.lastPing.vin = CTxIn(COutPoint(GetRandHash(), 0));
    mn.lastPing.sigTime = 1700000000 - 10;
    // The ping is exactly 10 seconds old: that is not within 10, but it is within 11.
    EXPECT_FALSE(mn.PingedWithin(10));
    EXPECT_TRUE(mn.PingedWithin(11));
    EXPECT_FALSE(mn.PingedWithin(10, 1700000000));
    // Measured from 100 seconds before the mock time, the ping lies 90 seconds ahead, an age of
    // -90, which is below 1.
    EXPECT_TRUE(mn.PingedWithin(1, 1700000000 - 100)) << "a ping signed later than the time counts as recent";
    SetMockTime(0);
}

TEST(MasternodeScoreOrder, ScoreThenOutpoint)
{
    const uint256 hash = GetRandHash();
    CMasternode one, two, last, byteFirst, byteSecond;
    one.vin = CTxIn(COutPoint(hash, 1));
    two.vin = CTxIn(COutPoint(hash, 2));
    // The largest 32-bit index must rank after 2; compared as a signed number it would be -1 and
    // come first.
    last.vin = CTxIn(COutPoint(hash, 4294967295u));
    // Byte 0 decides before the last byte, whatever the hex order shows.
    uint256 hashFirst;
    uint256 hashSecond;
    *hashFirst.begin() = 1;
    *(hashFirst.end() - 1) = 9;
    *hashSecond.begin() = 2;
    // The indexes 7 and 0 point the other way, so the hash has to decide before the index does.
    byteFirst.vin = CTxIn(COutPoint(hashFirst, 7));
    byteSecond.vin = CTxIn(COutPoint(hashSecond, 0));

    const arith_uint256 score(5);
    EXPECT_TRUE(CompareMasternodeScore({score, &one}, {score, &two}));
    EXPECT_FALSE(CompareMasternodeScore({score, &two}, {score, &one}));
    EXPECT_TRUE(CompareMasternodeScore({score, &two}, {score, &last}));
    // An entry never ranks before itself, as std::sort demands of its comparison.
    EXPECT_FALSE(CompareMasternodeScore({score, &one}, {score, &one}));
    EXPECT_TRUE(CompareMasternodeScore({score, &byteFirst}, {score, &byteSecond}));
    // The lower score ranks first: 4 beats 5 although its outpoint has the highest index.
    EXPECT_TRUE(CompareMasternodeScore({arith_uint256(4), &last}, {score, &one})) << "the score first";
}

} // namespace
