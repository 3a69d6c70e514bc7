#include "net/connman.h"
#include "net/eviction.h"

#include "node_test_util.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Candidate i of n: keyed group, ping, transaction and block times all rise with i, and so does
// the connect time; so the protections take the top 4 keyed groups, the 8 lowest pings (the
// lowest i), then the 4 latest transaction and the 4 latest block deliverers of what is left.
CEvictionCandidateList Ranked(int n)
{
    CEvictionCandidateList candidates;
    for (int i = 0; i < n; ++i) {
        CEvictionCandidate c;
        c.nodeId = i;
        c.nConnectedAt = 1000 + i;
        c.nBestPingMicros = 100 + i;
        c.nLastTxAt = 5000 + i;
        c.nLastBlockAt = 7000 + i;
        c.vchKeyedGroup = Bytes{static_cast<unsigned char>(i)};
        c.vchGroup = Bytes{static_cast<unsigned char>(i)};
        candidates.push_back(c);
    }
    return candidates;
}

TEST(EvictionTest, TwentyCandidatesAreAllProtectedTwentyOneAndTwentyTwoGiveAVictim)
{
    EXPECT_EQ(SelectNodeToEvict({}), std::nullopt);
    EXPECT_EQ(SelectNodeToEvict(Ranked(20)), std::nullopt);
    // 21: keyed groups 17-20, pings 0-7, transactions 13-16, blocks 9-12; 8 is left.
    EXPECT_EQ(SelectNodeToEvict(Ranked(21)), std::optional<NodeId>(8));
    // 22: 8 and 9 are left; the longer-connected half (8) is protected.
    EXPECT_EQ(SelectNodeToEvict(Ranked(22)), std::optional<NodeId>(9));
}

TEST(EvictionTest, APeerNeverPingedIsNotProtectedByPing)
{
    CEvictionCandidateList candidates = Ranked(21);
    candidates[0].nBestPingMicros = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(SelectNodeToEvict(candidates), std::optional<NodeId>(0));
}

// Twenty candidates that the four protections take, one step each, and a profile that none of
// them protects.
CEvictionCandidateList Protected()
{
    CEvictionCandidateList candidates;
    for (int i = 0; i < 20; ++i) {
        CEvictionCandidate c;
        c.nodeId = 100 + i;
        c.nConnectedAt = 900;
        c.nBestPingMicros = i >= 4 && i < 12 ? 1 : 1000000;
        c.nLastTxAt = i >= 12 && i < 16 ? 9000 : 0;
        c.nLastBlockAt = i >= 16 ? 9000 : 0;
        c.vchKeyedGroup = Bytes{static_cast<unsigned char>(i < 4 ? 0xff : 0x01)};
        c.vchGroup = Bytes{0xee};
        candidates.push_back(c);
    }
    return candidates;
}

CEvictionCandidate Plain(NodeId id, int64_t connectedAt, unsigned char group)
{
    CEvictionCandidate c;
    c.nodeId = id;
    c.nConnectedAt = connectedAt;
    c.nBestPingMicros = 1000000;
    c.vchKeyedGroup = Bytes{0x00};
    c.vchGroup = Bytes{group};
    return c;
}

// The protected twenty, as many old decoys as there are candidates (the half protected for its
// connection time), then the candidates.
std::optional<NodeId> Evict(const CEvictionCandidateList& plain)
{
    CEvictionCandidateList candidates = Protected();
    for (size_t i = 0; i < plain.size(); ++i) candidates.push_back(Plain(200 + NodeId(i), 1 + int64_t(i), 0x50));
    candidates.insert(candidates.end(), plain.begin(), plain.end());
    return SelectNodeToEvict(candidates);
}

TEST(EvictionTest, TheVictimIsTheNewestOfTheLargestGroup)
{
    // Group 1 has three members, group 2 two with a later newest member: size wins.
    EXPECT_EQ(Evict({Plain(1, 500, 1), Plain(2, 510, 1), Plain(3, 400, 1), Plain(4, 600, 2), Plain(5, 300, 2)}),
              std::optional<NodeId>(2));
    // Equal sizes: the group whose newest member connected later.
    EXPECT_EQ(Evict({Plain(1, 500, 1), Plain(2, 400, 1), Plain(3, 600, 2), Plain(4, 300, 2)}), std::optional<NodeId>(3));
    // Equal sizes and times: the group found first.
    EXPECT_EQ(Evict({Plain(1, 500, 1), Plain(2, 500, 2)}), std::optional<NodeId>(1));
    EXPECT_EQ(Evict({Plain(2, 500, 2), Plain(1, 500, 1)}), std::optional<NodeId>(2));
}

TEST(EvictionTest, ComparatorsPutThePeersWorthKeepingLast)
{
    CEvictionCandidate base = Plain(0, 100, 1);
    struct Case {
        const char* name;
        bool (*compare)(const CEvictionCandidate&, const CEvictionCandidate&);
        void (*better)(CEvictionCandidate&); // makes the candidate more worth keeping
    };
    const Case cases[] = {
        {"keyed group", CompareEvictionByKeyedGroup, [](CEvictionCandidate& c) { c.vchKeyedGroup = Bytes{0x00, 0x00}; }},
        {"ping", CompareEvictionByPing, [](CEvictionCandidate& c) { c.nBestPingMicros = 5; }},
        {"tx time", CompareEvictionByTxTime, [](CEvictionCandidate& c) { c.nLastTxAt = 1; }},
        {"relays", CompareEvictionByTxTime, [](CEvictionCandidate& c) { c.fRelaysTx = true; }},
        {"no filter", CompareEvictionByTxTime, [](CEvictionCandidate& c) { c.fHasBloomFilter = false; }},
        {"tx: connected earlier", CompareEvictionByTxTime, [](CEvictionCandidate& c) { c.nConnectedAt = 50; }},
        {"block time", CompareEvictionByBlockTime, [](CEvictionCandidate& c) { c.nLastBlockAt = 1; }},
        {"network node", CompareEvictionByBlockTime, [](CEvictionCandidate& c) { c.fNetworkNode = true; }},
        {"block: connected earlier", CompareEvictionByBlockTime, [](CEvictionCandidate& c) { c.nConnectedAt = 50; }},
        {"connected earlier", CompareEvictionByConnectTime, [](CEvictionCandidate& c) { c.nConnectedAt = 50; }},
    };
    base.fHasBloomFilter = true;
    for (const Case& c : cases) {
        CEvictionCandidate better = base;
        c.better(better);
        EXPECT_TRUE(c.compare(base, better)) << c.name;
        EXPECT_FALSE(c.compare(better, base)) << c.name;
        EXPECT_FALSE(c.compare(base, base)) << c.name;
    }
}

// The manager's side: which nodes are candidates, and the marking.
class AttemptToEvictTest : public nodetest::RegtestTest
{
protected:
    void TearDown() override
    {
        {
            LOCK(connman.cs_vNodes);
            connman.vNodes.clear();
        }
        RegtestTest::TearDown();
    }
    CNode* Add(bool fInbound, const std::string& ip)
    {
        nodes.push_back(std::make_unique<CNode>(NodeId(nodes.size()), NODE_NETWORK, 0, INVALID_SOCKET,
                                                nodetest::PeerAt(ip, 1000), "", fInbound, !fInbound));
        CNode* pnode = nodes.back().get();
        LOCK(connman.cs_vNodes);
        connman.vNodes.push_back(pnode);
        return pnode;
    }
    size_t Marked() const
    {
        size_t n = 0;
        for (const auto& node : nodes) n += node->fDisconnectRequested ? 1 : 0;
        return n;
    }

    std::vector<std::unique_ptr<CNode>> nodes;
    CConnman connman;
};

TEST_F(AttemptToEvictTest, OnlyInboundPlainPeersAreCandidates)
{
    for (int i = 0; i < 20; ++i) Add(true, "8.8." + std::to_string(i) + ".1");
    Add(false, "9.9.9.9");
    Add(true, "9.9.9.10")->fWhitelistedPeer = true;
    CNode* marked = Add(true, "9.9.9.11");
    marked->fDisconnectRequested = true;
    EXPECT_FALSE(connman.AttemptToEvictConnection());
    EXPECT_EQ(Marked(), 1u);

    Add(true, "8.8.99.1");
    EXPECT_TRUE(connman.AttemptToEvictConnection());
    EXPECT_EQ(Marked(), 2u);
    for (const auto& node : nodes) {
        if (node->fDisconnectRequested && node.get() != marked) {
            EXPECT_TRUE(node->fInbound);
            EXPECT_FALSE(node->fWhitelistedPeer);
        }
    }
}

} // namespace
