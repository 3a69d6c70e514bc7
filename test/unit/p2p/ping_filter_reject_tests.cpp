// "ping", "pong", the three filter commands and received rejects, through the whole intake of peers
// over socket pairs.
#include "p2p/filter_messages.h"
#include "p2p/ping_messages.h"
#include "p2p/reject_received.h"

#include "net/bloom_filter.h"
#include "primitives/transaction.h"
#include "util/log.h"

#include "peer_messages_test_util.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using nodetest::Bytes;
using p2ptest::Refused;
using p2ptest::WiredPeer;

// Checks how a node handles ping, pong, the filter commands and reject by queueing messages on a
// peer's wire, running intake turns, and reading back replies, log, score and fields. A test first
// brings its peer past the handshake; the filter tests need one to whom we offer the bloom
// service. Scores add up for a peer within a test, so expected totals depend on the order of the
// messages.
class PeerServiceMessagesTest : public p2ptest::PeerMessagesTest
{
protected:
    // A fully connected peer that offers the bloom service on our side.
    WiredPeer& ConnectBloomPeer(NodeId id)
    {
        // Without the bloom bit among our services, a filter command from a peer of this version
        // would itself cost 100 points and upset the scores checked below.
        WiredPeer& peer = Connect(id, true, nodetest::PeerAt("8.8.8.8", 18444), NODE_NETWORK | NODE_BLOOMFILTER);
        peer.Deliver("version", p2ptest::VersionFields().Payload());
        peer.Deliver("verack");
        // One turn takes one message, so version and verack need two. Reading Sent() then clears
        // the handshake answers out of the way.
        Turn(peer);
        Turn(peer);
        peer.Sent();
        return peer;
    }
    static bool Matches(WiredPeer& peer, const std::vector<unsigned char>& item)
    {
        LOCK(peer->cs_filter);
        return peer->pBloomFilter->Contains(item);
    }
    static bool RelaysTransactions(WiredPeer& peer)
    {
        LOCK(peer->cs_filter);
        return peer->fRelayTransactions;
    }
};

TEST_F(PeerServiceMessagesTest, PingIsAnsweredAboveTheNonceVersion)
{
    WiredPeer& peer = ConnectFully(1);
    Receive(peer, "ping", uint64_t{0x1122334455667788});
    std::vector<CDataStream> pongs = p2ptest::PayloadsOf(peer.Sent(), "pong");
    ASSERT_EQ(pongs.size(), 1u);
    uint64_t nonce = 0;
    pongs[0] >> nonce;
    EXPECT_EQ(nonce, 0x1122334455667788u);

    // An old peer's ping carries nothing we need to answer.
    peer->nPeerVersion = PING_NONCE_VERSION;
    // The version equals the constant, so this fixes the boundary: a pong needs a version strictly
    // above it, even though eight nonce bytes are there.
    Receive(peer, "ping", uint64_t{1});
    EXPECT_TRUE(p2ptest::PayloadsOf(peer.Sent(), "pong").empty());
}

TEST_F(PeerServiceMessagesTest, PongEndsOnlyItsOwnPing)
{
    // nOutstanding is planted as the nonce of the ping in flight, with 0 standing for none;
    // fFinished tells whether the pong must clear it.
    struct Case {
        const char* name;
        uint64_t nOutstanding;
        Bytes payload;
        bool fFinished;
        const char* problem; // null: a clean round trip
    };
    const uint64_t nonce = 0xabcdef;
    const Bytes matching = p2ptest::Payload(PROTOCOL_VERSION, nonce);
    // A short or zero nonce still ends the ping but yields no time, whereas a wrong nonce leaves
    // it waiting, so the right pong can still end it.
    const Case cases[] = {
        {"matching nonce", nonce, matching, true, nullptr},
        {"seven bytes", nonce, Bytes(matching.begin(), matching.begin() + 7), true, "Short payload"},
        {"nonce zero", nonce, p2ptest::Payload(PROTOCOL_VERSION, uint64_t{0}), true, "Nonce zero"},
        {"other nonce", nonce, p2ptest::Payload(PROTOCOL_VERSION, uint64_t{7}), false, "Nonce mismatch"},
        {"no ping out", 0, matching, false, "Unsolicited pong without ping"},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiredPeer& peer = ConnectFully(id++);
        peer->nPingNonce = c.nOutstanding;
        // A start of 1 microsecond keeps the measured round trip above zero.
        peer->nPingStartMicros = 1;
        peer.Deliver("pong", c.payload);
        p2ptest::PeerLogCapture log;
        Turn(peer);
        const std::string text = log.Finish();
        // In the last row the nonce is 0 before and after, though nothing was finished, hence the
        // second condition.
        EXPECT_EQ(peer->nPingNonce == 0, c.fFinished || c.nOutstanding == 0);
        if (c.problem) {
            EXPECT_NE(text.find(std::string(": ") + c.problem + ", "), std::string::npos) << text;
            EXPECT_EQ(peer->nPingMicros, 0);
        } else {
            EXPECT_EQ(text.find("pong peer="), std::string::npos) << text;
            EXPECT_GT(peer->nPingMicros, 0);
            EXPECT_EQ(peer->nMinPingMicros, peer->nPingMicros);
        }
    }
}

TEST_F(PeerServiceMessagesTest, PongReceivedBeforeItsPingWasSentRecordsNoTime)
{
    WiredPeer& peer = ConnectFully(1);
    peer->nPingNonce = 5;
    // The largest start time makes now minus start negative whatever the clock reads, without
    // overflow. The pong still clears the nonce, but no time is recorded.
    peer->nPingStartMicros = std::numeric_limits<int64_t>::max();
    peer.Deliver("pong", p2ptest::Payload(PROTOCOL_VERSION, uint64_t{5}));
    p2ptest::PeerLogCapture log;
    Turn(peer);
    EXPECT_NE(log.Finish().find("Timing mishap"), std::string::npos);
    EXPECT_EQ(peer->nPingNonce, 0u);
    EXPECT_EQ(peer->nPingMicros, 0);
}

TEST_F(PeerServiceMessagesTest, OversizedFilterCostsAHundredAndKeepsTheOldOne)
{
    const std::vector<unsigned char> item{1, 2, 3};
    const std::vector<unsigned char> other{9, 9, 9, 9, 9, 9};
    // The fixed tweak of 5 gives the same bits on each run, so the check that the other item does
    // not match cannot fail now and then through a chance false positive.
    CBloomFilter loaded(10, 0.0001, 5, BLOOM_UPDATE_ALL);
    loaded.Insert(item);

    struct Case {
        const char* name;
        size_t nBytes;
        uint32_t nHashFuncs;
        int nScore;
    };
    // Both limits are inclusive: the first row sits on both at once and costs nothing, and each of
    // the others exceeds just one of them by one.
    const Case cases[] = {
        {"largest allowed", MAX_BLOOM_FILTER_SIZE, MAX_HASH_FUNCS, 0},
        {"one byte over", MAX_BLOOM_FILTER_SIZE + 1, 1, 100},
        {"one function over", 10, MAX_HASH_FUNCS + 1, 100},
    };
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiredPeer& peer = ConnectBloomPeer(id);
        Receive(peer, "filterload", loaded);
        EXPECT_TRUE(Matches(peer, item));
        EXPECT_FALSE(Matches(peer, other));
        {
            LOCK(peer->cs_filter);
            // Cleared by hand so that a true value later proves the second filterload set it,
            // which is expected even of a refused filter.
            peer->fRelayTransactions = false;
        }

        // Empty bits (nothing matches) with the given size: it replaces the loaded filter only when
        // it is within the limits.
        Receive(peer, "filterload", std::vector<unsigned char>(c.nBytes, 0), c.nHashFuncs, uint32_t{0}, uint8_t{0});
        EXPECT_EQ(Score(id), c.nScore);
        // Zero bits match nothing: at score 0 the new filter is in place and the item is gone, at
        // 100 the old filter still matches it.
        EXPECT_EQ(Matches(peer, item), c.nScore > 0);
        EXPECT_TRUE(RelaysTransactions(peer));
        ++id;
    }
}

TEST_F(PeerServiceMessagesTest, FilterAddTakesItemsUpToTheScriptElementSize)
{
    WiredPeer& peer = ConnectBloomPeer(1);
    // Before any filter is loaded, additions change nothing: the default filter matches all.
    Receive(peer, "filteradd", std::vector<unsigned char>(521, 1));
    EXPECT_EQ(Score(1), 100);
    Receive(peer, "filteradd", std::vector<unsigned char>(20, 1));
    EXPECT_EQ(Score(1), 100);

    Receive(peer, "filterload", CBloomFilter(10, 0.0001, 5, BLOOM_UPDATE_ALL));
    const std::vector<unsigned char> largest(520, 7);
    EXPECT_FALSE(Matches(peer, largest));
    Receive(peer, "filteradd", largest);
    EXPECT_TRUE(Matches(peer, largest));
    EXPECT_EQ(Score(1), 100);

    const std::vector<unsigned char> tooLarge(521, 8);
    Receive(peer, "filteradd", tooLarge);
    // 100 from the first oversized item plus 100 for this one; the 520-byte item added nothing.
    EXPECT_EQ(Score(1), 200);
    EXPECT_FALSE(Matches(peer, tooLarge));

    // Cleared, the peer is back to the filter that matches everything.
    {
        LOCK(peer->cs_filter);
        peer->fRelayTransactions = false;
    }
    Receive(peer, "filterclear");
    EXPECT_TRUE(Matches(peer, tooLarge));
    EXPECT_TRUE(RelaysTransactions(peer));
    Receive(peer, "filteradd", std::vector<unsigned char>{5});
    EXPECT_EQ(Score(1), 200);
}

TEST_F(PeerServiceMessagesTest, RejectIsReadOnlyWithDebugLogging)
{
    uint256 hash;
    hash.SetHex("abc");
    struct Case {
        const char* name;
        Bytes payload;
        const char* logged;
    };
    // Codes are logged in decimal, so 0x11 shows as 17. A tx or block reject must carry a hash,
    // which the other commands here lack. The line break and angle brackets of a reason are
    // dropped, leaving abc. A 13-character command or a 112-character reason makes the whole
    // message unparseable.
    const Case cases[] = {
        {"transaction", p2ptest::Payload(PROTOCOL_VERSION, std::string("tx"), uint8_t{16}, std::string("bad-txns"), hash),
         "Reject tx code 16: bad-txns: hash 0000000000000000000000000000000000000000000000000000000000000abc\n"},
        {"other command", p2ptest::Payload(PROTOCOL_VERSION, std::string("version"), uint8_t{0x11}, std::string("old")),
         "Reject version code 17: old\n"},
        {"unsafe characters", p2ptest::Payload(PROTOCOL_VERSION, std::string("ping"), uint8_t{1}, std::string("a\nb<c>")),
         "Reject ping code 1: abc\n"},
        {"block without its hash", p2ptest::Payload(PROTOCOL_VERSION, std::string("block"), uint8_t{16}, std::string("x")),
         "Unparseable reject message received\n"},
        {"command too long", p2ptest::Payload(PROTOCOL_VERSION, std::string(13, 'c'), uint8_t{1}, std::string("x")),
         "Unparseable reject message received\n"},
        {"reason too long", p2ptest::Payload(PROTOCOL_VERSION, std::string("tx"), uint8_t{1}, std::string(112, 'r'), hash),
         "Unparseable reject message received\n"},
    };
    WiredPeer& peer = ConnectFully(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.Deliver("reject", c.payload);
        p2ptest::PeerLogCapture log; // turns "-debug=net" on, and with it fDebug
        Turn(peer);
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        // Even an unreadable reject counts as handled: no refusal is logged and nothing goes back
        // to the peer.
        EXPECT_FALSE(Refused(text));
        EXPECT_TRUE(peer.Sent().empty());
    }

    // Without "-debug" the payload is not even read.
    ASSERT_FALSE(fDebug);
    // The handler is called directly here, because the stream must stay at hand to show that none
    // of its bytes were taken.
    CDataStream unread(cases[0].payload, SER_NETWORK, PROTOCOL_VERSION);
    EXPECT_TRUE(ProcessRejectMessage(&peer.Node(), unread));
    EXPECT_EQ(unread.size(), cases[0].payload.size());
    EXPECT_EQ(Score(1), 0);
}

} // namespace
