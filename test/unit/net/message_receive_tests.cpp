#include "net/net_commands.h"
#include "net/node.h"

#include "node_test_util.h"

#include <gtest/gtest.h>

#include <list>

#include <string>
#include <vector>

namespace {

using nodetest::Bytes;
using nodetest::Frame;
using nodetest::Header;

class MessageReceiveTest : public nodetest::RegtestTest
{
protected:
    void SetUp() override
    {
        RegtestTest::SetUp();
        node = nodetest::InboundNode();
    }

    // Feeds the bytes in pieces of at most `step` bytes; returns whether a piece completed a
    // message. A piece the node refuses fails the test.
    bool Feed(const Bytes& bytes, size_t step)
    {
        bool anyComplete = false;
        for (size_t pos = 0; pos < bytes.size(); pos += step) {
            const size_t n = std::min(step, bytes.size() - pos);
            bool complete = false;
            EXPECT_TRUE(node->ReceiveBytes(reinterpret_cast<const char*>(bytes.data() + pos), n, complete));
            anyComplete |= complete;
        }
        return anyComplete;
    }
    bool Receive(const Bytes& bytes, bool& complete)
    {
        return node->ReceiveBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size(), complete);
    }
    static Bytes PayloadOf(const CNetMessage& msg) { return Bytes(msg.payload.begin(), msg.payload.end()); }

    std::unique_ptr<CNode> node;
};

TEST_F(MessageReceiveTest, ByteByByteAssembly)
{
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7};
    const Bytes frame = Frame("ping", payload);
    bool complete = false;
    for (size_t i = 0; i < frame.size(); ++i) {
        ASSERT_TRUE(node->ReceiveBytes(reinterpret_cast<const char*>(&frame[i]), 1, complete));
        EXPECT_EQ(complete, i == frame.size() - 1) << i;
        ASSERT_EQ(node->vRecvMessages.size(), 1u);
        EXPECT_EQ(node->vRecvMessages.back().fInPayload, i >= 23) << i;
    }
    const CNetMessage& msg = node->vRecvMessages.front();
    EXPECT_TRUE(msg.IsComplete());
    EXPECT_EQ(msg.hdr.GetCommand(), "ping");
    EXPECT_EQ(msg.hdr.nMessageSize, payload.size());
    EXPECT_EQ(Bytes(msg.hdr.pchChecksum, msg.hdr.pchChecksum + 4), nodetest::Checksum(payload));
    EXPECT_EQ(PayloadOf(msg), payload);
    EXPECT_GT(msg.nTimeMicros, 0);
    EXPECT_EQ(node->nBytesRecv, frame.size());
    EXPECT_EQ(node->mapRecvBytesPerMsgCmd.at("ping"), frame.size());
}

TEST_F(MessageReceiveTest, SeveralMessagesInOneRead)
{
    Bytes bytes = Frame("inv", Bytes(37, 0xaa));
    const Bytes verack = Frame("verack", {});
    bytes.insert(bytes.end(), verack.begin(), verack.end());
    const Bytes tx = Frame("tx", Bytes(300, 0x11));
    bytes.insert(bytes.end(), tx.begin(), tx.end());
    const Bytes next = Frame("block", Bytes(50, 0x22));
    bytes.insert(bytes.end(), next.begin(), next.begin() + 10); // the start of a fourth header

    bool complete = false;
    ASSERT_TRUE(Receive(bytes, complete));
    EXPECT_TRUE(complete);
    ASSERT_EQ(node->vRecvMessages.size(), 4u);
    auto it = node->vRecvMessages.begin();
    EXPECT_EQ(it->hdr.GetCommand(), "inv");
    EXPECT_EQ(PayloadOf(*it++), Bytes(37, 0xaa));
    EXPECT_EQ(it->hdr.GetCommand(), "verack");
    EXPECT_TRUE(it++->IsComplete()); // an empty payload is complete with its header
    EXPECT_EQ(PayloadOf(*it++), Bytes(300, 0x11));
    EXPECT_FALSE(it->IsComplete());
    EXPECT_EQ(it->nHeaderPos, 10u);

    // The rest of the fourth message, split inside the header and the payload.
    EXPECT_TRUE(Feed(Bytes(next.begin() + 10, next.end()), 9));
    EXPECT_EQ(PayloadOf(node->vRecvMessages.back()), Bytes(50, 0x22));
    EXPECT_EQ(node->nBytesRecv, bytes.size() + next.size() - 10);
}

TEST_F(MessageReceiveTest, AnnouncedSizeLimits)
{
    struct Case {
        uint32_t size;
        bool accepted;
        bool oversizeLogged;
    };
    const Case cases[] = {
        {3145728, true, false},   // the largest payload a peer may announce
        {3145729, false, true},   // disconnected as soon as the header is in
        {33554432, false, true},  // parses (MAX_SIZE) but is still oversized
        {33554433, false, false}, // fails header parsing before the oversize check
        {0xffffffff, false, false},
    };
    for (const Case& c : cases) {
        node = nodetest::InboundNode();
        const Bytes header = Header("block", c.size);
        nodetest::NetLogCapture log;
        bool complete = true;
        const bool accepted = Receive(header, complete);
        const std::string text = log.Finish();
        EXPECT_EQ(accepted, c.accepted) << c.size;
        EXPECT_FALSE(complete) << c.size;
        EXPECT_EQ(text.find("Oversized message from peer=7, disconnecting\n") != std::string::npos, c.oversizeLogged)
            << c.size << ": " << text;
        EXPECT_EQ(node->nBytesRecv, header.size()) << "bytes count before they are parsed";
    }
}

TEST_F(MessageReceiveTest, PayloadBufferGrowsWithTheData)
{
    EXPECT_FALSE(Feed(Header("block", 3145728), 24));
    CNetMessage& msg = node->vRecvMessages.back();
    EXPECT_EQ(msg.payload.size(), 0u);
    EXPECT_FALSE(Feed(Bytes(1000, 7), 1000));
    EXPECT_EQ(msg.payload.size(), 1000u + PAYLOAD_GROWTH_STEP);
    EXPECT_FALSE(Feed(Bytes(PAYLOAD_GROWTH_STEP, 7), 65536));
    EXPECT_EQ(msg.payload.size(), 1000u + PAYLOAD_GROWTH_STEP);
    EXPECT_FALSE(Feed(Bytes(1, 7), 1));
    EXPECT_EQ(msg.payload.size(), 1001u + 2 * PAYLOAD_GROWTH_STEP);
    EXPECT_TRUE(Feed(Bytes(3145728 - 1001 - PAYLOAD_GROWTH_STEP, 7), 65536));
    EXPECT_EQ(msg.payload.size(), 3145728u); // never past the announced size
    EXPECT_TRUE(msg.IsComplete());
}

TEST_F(MessageReceiveTest, CountersPerCommand)
{
    std::vector<std::string> keys;
    for (const auto& entry : node->mapRecvBytesPerMsgCmd) {
        EXPECT_EQ(entry.second, 0u) << entry.first;
        keys.push_back(entry.first);
    }
    std::vector<std::string> expected = GetAllNetMessageTypes();
    expected.push_back(OTHER_COMMAND_KEY);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);

    struct Case {
        std::string command;
        size_t payload;
        std::string counter;
    };
    const Case cases[] = {
        {"headers", 10, "headers"},
        {"govobjvote", 0, "govobjvote"},
        {"nosuchcmd", 5, OTHER_COMMAND_KEY},
        {"abcdefghijkl", 3, OTHER_COMMAND_KEY}, // 12 characters, no NUL
        {"", 1, OTHER_COMMAND_KEY},
    };
    uint64_t other = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(Feed(Frame(c.command, Bytes(c.payload, 1)), 1000));
        if (c.counter == OTHER_COMMAND_KEY) {
            other += c.payload + 24;
        } else {
            EXPECT_EQ(node->mapRecvBytesPerMsgCmd.at(c.counter), c.payload + 24) << c.command;
        }
    }
    EXPECT_EQ(node->mapRecvBytesPerMsgCmd.at(OTHER_COMMAND_KEY), other);
    EXPECT_EQ(node->mapRecvBytesPerMsgCmd.size(), expected.size()) << "a peer cannot add keys";
}

TEST_F(MessageReceiveTest, HandOffPausesReceivingAboveTheFloodSize)
{
    // Three complete messages of 124 bytes each and one incomplete.
    Bytes bytes;
    for (int i = 0; i < 3; ++i) {
        const Bytes f = Frame("tx", Bytes(100, static_cast<unsigned char>(i)));
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    const Bytes partial = Header("tx", 100);
    bytes.insert(bytes.end(), partial.begin(), partial.end());
    bool complete = false;
    ASSERT_TRUE(Receive(bytes, complete));
    ASSERT_TRUE(complete);

    // The bound counts what the queued messages hold in memory: room for two of them.
    const uint64_t nUsage = node->vRecvMessages.front().MemoryUsage();
    EXPECT_GT(nUsage, 124u + sizeof(CNetMessage));
    const uint64_t floodSize = 2 * nUsage;
    node->HandOffCompleteMessages(floodSize);
    EXPECT_EQ(node->vProcessMsg.size(), 3u);
    EXPECT_EQ(node->nProcessQueueUsage, 3 * nUsage);
    EXPECT_TRUE(node->fRecvPaused);
    ASSERT_EQ(node->vRecvMessages.size(), 1u); // the incomplete one stays with the socket thread
    EXPECT_FALSE(node->vRecvMessages.front().IsComplete());

    std::list<CNetMessage> taken;
    ASSERT_TRUE(node->TakeMessageToProcess(floodSize, taken));
    EXPECT_EQ(node->nProcessQueueUsage, 2 * nUsage);
    EXPECT_FALSE(node->fRecvPaused);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken.front().payload[0], 0); // in order
    ASSERT_TRUE(node->TakeMessageToProcess(floodSize, taken));
    ASSERT_TRUE(node->TakeMessageToProcess(floodSize, taken));
    EXPECT_EQ(taken.back().payload[0], 2);
    EXPECT_FALSE(node->TakeMessageToProcess(floodSize, taken));
    EXPECT_EQ(node->nProcessQueueUsage, 0u);
}

// A flood of empty messages, 24 bytes each on the wire, pauses the peer once their memory reaches
// the bound: counted by their bytes, the queue would hold several times the bound.
TEST_F(MessageReceiveTest, AFloodOfSmallMessagesIsBoundedByTheMemoryTheyHold)
{
    const uint64_t floodSize = 100000;
    const Bytes frame = Frame("verack", Bytes());
    size_t nSent = 0;
    while (!node->fRecvPaused && nSent < 100000) {
        bool complete = false;
        ASSERT_TRUE(Receive(frame, complete));
        node->HandOffCompleteMessages(floodSize);
        ++nSent;
    }
    ASSERT_TRUE(node->fRecvPaused);
    EXPECT_EQ(node->vProcessMsg.size(), nSent);
    EXPECT_GT(node->nProcessQueueUsage, floodSize);
    EXPECT_LE(node->nProcessQueueUsage, floodSize + node->vProcessMsg.back().MemoryUsage());
    // The wire bytes stayed far below the bound.
    EXPECT_LT(nSent * frame.size(), floodSize / 4);
    // Everything the node holds of the peer, queued messages and the bytes still to send.
    EXPECT_EQ(node->QueuedMemoryUsage(), node->nProcessQueueUsage + node->nSendSize);
}

} // namespace
