// Queue announcements and broadcast transactions: wire forms, signed texts, signatures, expiry,
// the base's queue upkeep and the broadcast store.
#include "chain/chain.h"
#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_base.h"
#include "cloakpay/nocmix_queue.h"
#include "key/key.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/process_settings.h"
#include "util/time.h"

#include "lock_held_elsewhere.h"

#include <gtest/gtest.h>

namespace {

// Exercises queue announcements, broadcast records, the session base and the broadcast store by
// calling them directly, with no peers involved. The QueueTest cases run on a clock frozen at T,
// which makes an announcement's age exact to the second. Signatures are made over SignedText() and
// checked with keys created on the spot. The StoreTest cases share the process-wide map mapNXTX
// through CCloakPay's static calls, so each one must leave it empty for the next.
constexpr int64_t T = 1500000000;

COutPoint SomeOutpoint() { return COutPoint(uint256S("ab01"), 3); }

class QueueTest : public testing::Test
{
protected:
    // The mock time is global state; TearDown sets it to 0 so that T does not leak into later
    // tests.
    void SetUp() override { SetMockTime(T); }
    void TearDown() override { SetMockTime(0); }
};

TEST_F(QueueTest, WireFormAndReadyByte)
{
    CNocmixQueue queue(2, SomeOutpoint(), T, false);
    queue.vchSig = {1, 2, 3};
    // Set to a value other than the default, so that the false read back below proves the flag was
    // left out of the stream.
    queue.fTried = true;
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << queue;
    // nDenom 4, vin 32 + 4 + 1 + 4, nTime 8, fReady 1, vchSig 1 + 3.
    EXPECT_EQ(ss.size(), 4u + 41u + 8u + 1u + 4u);
    // 53, the offset of the ready byte: it follows denomination, input and time, and the four
    // signature bytes after it bring the total to 58.
    const size_t nReadyAt = 4 + 41 + 8;
    EXPECT_EQ(static_cast<unsigned char>(ss[nReadyAt]), 0);
    // Patched in the stream itself, with 2 rather than 1, because a bool would never be written
    // that way.
    ss[nReadyAt] = 2;
    CNocmixQueue read;
    ss >> read;
    EXPECT_TRUE(read.fReady) << "any non-zero byte reads as ready";
    EXPECT_FALSE(read.fTried) << "not sent";
    EXPECT_EQ(read.vchSig, queue.vchSig);
    EXPECT_FALSE(read == queue) << "ready and not ready are different announcements";
    // fReady takes part in the comparison, so it has to match again before the last check can
    // isolate the signature and fTried, which still differ.
    read.fReady = false;
    read.vchSig.clear();
    EXPECT_TRUE(read == queue) << "the signature and fTried are not compared";
}

TEST_F(QueueTest, TextsAndSignatures)
{
    CNocmixQueue queue(2, SomeOutpoint(), T, false);
    const std::string strText = queue.ToString();
    // rfind with start position 0 can match only at the beginning, so this is a prefix test that
    // does not scan the rest.
    EXPECT_EQ(strText.rfind("nDenom=2, nTime=1500000000, fReady=false, fTried=false, masternode=", 0), 0u) << strText;
    EXPECT_EQ(strText.substr(strText.size() - SomeOutpoint().ToStringShort().size()), SomeOutpoint().ToStringShort());
    // The signed text joins its parts without separators: input text, then "2", "1500000000" and
    // "0" for not ready. The negative denomination below keeps its sign, giving "-3",
    // "1500000000", "1".
    EXPECT_EQ(queue.SignedText(), CTxIn(SomeOutpoint()).ToString() + "215000000000");
    queue.fReady = true;
    queue.nDenom = -3;
    EXPECT_EQ(queue.SignedText(), CTxIn(SomeOutpoint()).ToString() + "-315000000001");

    CKey key;
    key.MakeNewKey(true);
    EXPECT_FALSE(queue.Sign()) << "only a masternode signs";
    // Signs with a free key over the same text that CheckSignature rebuilds, since Sign() refuses
    // here.
    ASSERT_TRUE(CMessageSigner::SignMessage(queue.SignedText(), queue.vchSig, key));
    EXPECT_TRUE(queue.CheckSignature(key.GetPubKey()));
    CKey other;
    other.MakeNewKey(true);
    EXPECT_FALSE(queue.CheckSignature(other.GetPubKey()));
    // The time is part of the signed text, so one second more invalidates the signature even for
    // the right key.
    queue.nTime++;
    EXPECT_FALSE(queue.CheckSignature(key.GetPubKey()));

    CNocmixBroadcastTx nxtx;
    CMutableTransaction mtx;
    mtx.vin.emplace_back(SomeOutpoint());
    nxtx.tx = CTransaction(mtx);
    nxtx.sigTime = T;
    EXPECT_EQ(nxtx.SignedText(), nxtx.tx.GetHash().GetHex() + "1500000000");
    EXPECT_TRUE(nxtx.Sign(key, key.GetPubKey()));
    EXPECT_TRUE(nxtx.CheckSignature(key.GetPubKey()));
    EXPECT_FALSE(nxtx.Sign(key, other.GetPubKey())) << "checked against the given key";
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    // Any value but the default would do; the reader must come back with -1.
    nxtx.nConfirmationHeight = 7;
    ss << nxtx;
    CNocmixBroadcastTx read;
    ss >> read;
    EXPECT_EQ(read.nConfirmationHeight, -1) << "the confirmation height is not sent";
    EXPECT_EQ(read.tx.GetHash(), nxtx.tx.GetHash());
    EXPECT_EQ(read.vchSig, nxtx.vchSig);
}

TEST_F(QueueTest, ExpiryAndCheckQueue)
{
    // An announcement lives through an age of 30 seconds and is expired at 31. One from the future
    // has a negative age and so does not expire.
    EXPECT_FALSE(CNocmixQueue(1, SomeOutpoint(), T - 30, false).IsExpired());
    EXPECT_TRUE(CNocmixQueue(1, SomeOutpoint(), T - 31, false).IsExpired());
    EXPECT_FALSE(CNocmixQueue(1, SomeOutpoint(), T + 3600, false).IsExpired()) << "future-dated queues are kept";

    CCloakPayBase base;
    // One expired and one exactly at the limit; the denominations 1 and 2 tell which of them
    // survives.
    base.vecQueues = {CNocmixQueue(1, SomeOutpoint(), T - 31, false), CNocmixQueue(2, SomeOutpoint(), T - 30, false)};

    {
        // Another thread holds the lock: nothing is removed and the call does not wait.
        const LockHeldElsewhere held(base.cs_nocmix);
        // The lock is only tried: a blocking lock would hang here, as the holder lets go only at
        // the end of this block.
        base.CheckQueue();
        EXPECT_EQ(base.vecQueues.size(), 2u);
    }

    base.CheckQueue();
    ASSERT_EQ(base.vecQueues.size(), 1u);
    EXPECT_EQ(base.vecQueues[0].nDenom, 2);
}

TEST(BaseTest, StateNamesAndReset)
{
    CCloakPayBase base;
    // The values 6 and -1 lie just outside the states on either side and must map to a name
    // instead of failing.
    const std::vector<std::pair<int, std::string>> names{{0, "IDLE"},    {1, "QUEUE"},   {2, "ACCEPTING_ENTRIES"},
                                                         {3, "SIGNING"}, {4, "ERROR"},   {5, "SUCCESS"},
                                                         {6, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& name : names) {
        base.nState = static_cast<PoolState>(name.first);
        EXPECT_EQ(base.GetStateName(), name.second);
    }
    base.nSessionID = 5;
    base.nSessionDenom = 3;
    // Each session field gets a non-default value first, so that a field the reset forgot would
    // show.
    base.vecSessionEntries.resize(2);
    base.finalMutableTransaction.nLockTime = 9;
    base.finalMutableTransaction.vin.emplace_back(SomeOutpoint());
    base.finalMutableTransaction.vout.emplace_back(1, CScript());
    base.vecQueues.resize(1);
    base.ResetSession();
    EXPECT_EQ(base.nState, POOL_STATE_IDLE);
    EXPECT_EQ(base.nSessionID, 0);
    EXPECT_EQ(base.nSessionDenom, 0);
    EXPECT_TRUE(base.vecSessionEntries.empty());
    EXPECT_TRUE(base.finalMutableTransaction.vin.empty());
    EXPECT_TRUE(base.finalMutableTransaction.vout.empty());
    EXPECT_EQ(base.finalMutableTransaction.nLockTime, 9u) << "version and lock time stay";
    EXPECT_EQ(base.vecQueues.size(), 1u) << "the known queues stay";
}

class StoreTest : public testing::Test
{
protected:
    void TearDown() override
    {
        LOCK(cs_mapnxtx);
        mapNXTX.clear();
    }
    // The tag goes into the lock time, so equal tags rebuild the same transaction hash and
    // different tags never collide. The signature time lies outside the transaction and
    // distinguishes two records of one hash.
    static CNocmixBroadcastTx Broadcast(int nTag, int64_t nSigTime = 0)
    {
        CNocmixBroadcastTx nxtx;
        CMutableTransaction mtx;
        mtx.nLockTime = nTag;
        mtx.vin.emplace_back(SomeOutpoint());
        nxtx.tx = CTransaction(mtx);
        nxtx.sigTime = nSigTime;
        return nxtx;
    }
};

TEST_F(StoreTest, ExpiryFirstKeptAndLookup)
{
    CNocmixBroadcastTx confirmed = Broadcast(1, 11);
    confirmed.nConfirmationHeight = 100;
    CCloakPay::StoreNXTX(confirmed);
    CCloakPay::StoreNXTX(Broadcast(2));

    CNocmixBroadcastTx again = Broadcast(1, 22);
    CCloakPay::StoreNXTX(again);
    EXPECT_EQ(CCloakPay::FindNXTX(confirmed.tx.GetHash()).sigTime, 11) << "the first record stays";
    EXPECT_EQ(CCloakPay::FindNXTX(confirmed.tx.GetHash()).nConfirmationHeight, 100);
    EXPECT_FALSE(CCloakPay::FindNXTX(uint256S("99")).IsSet());

    // Confirmed at 100, the record stays for 24 further blocks, up to 124, and goes at 125.
    for (int nHeight = 101; nHeight <= 124; ++nHeight) {
        CCloakPay::CheckNXTXes(nHeight);
        ASSERT_TRUE(CCloakPay::FindNXTX(confirmed.tx.GetHash()).IsSet()) << nHeight;
    }
    CCloakPay::CheckNXTXes(125);
    EXPECT_FALSE(CCloakPay::FindNXTX(confirmed.tx.GetHash()).IsSet());
    // An unconfirmed record has height -1, which must not be taken for a very old confirmation
    // however high the tip is.
    CCloakPay::CheckNXTXes(100000);
    EXPECT_TRUE(CCloakPay::FindNXTX(Broadcast(2).tx.GetHash()).IsSet()) << "unconfirmed records stay";
}

TEST_F(StoreTest, TipsReachTheStoreOnlyWhenTheyMay)
{
    CNocmixBroadcastTx confirmed = Broadcast(1);
    confirmed.nConfirmationHeight = 10;
    CCloakPay::StoreNXTX(confirmed);
    // A null tip must be tolerated and must not touch the store.
    CCloakPay::NotifyBlockTip(nullptr);
    fLiteMode = true;
    CBlockIndex tip;
    // Far beyond the height at which a record confirmed at 10 expires, so only lite mode keeps it
    // here.
    tip.nHeight = 200;
    CCloakPay::NotifyBlockTip(&tip);
    fLiteMode = false;
    EXPECT_TRUE(CCloakPay::FindNXTX(confirmed.tx.GetHash()).IsSet());
}

} // namespace
