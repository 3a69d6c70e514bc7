/*
 * Drives the sending side of a connection over a socket pair: the node owns one end and the test
 * reads the other. A message is started, filled, sealed with its size and checksum, then queued;
 * when nothing waits before it, it is written at once, otherwise it stays until SocketSendData is
 * called. The tests compare the received bytes with frames built by the helpers, and check the
 * queue, the byte counters and the pause and disconnect flags.
 */
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "serialize/version.h"

#include "node_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodetest::Bytes;
using nodetest::Frame;

// The node is declared last, so it is destroyed first, before the connection manager and the
// socket pair.
class MessageSendTest : public nodetest::RegtestTest
{
protected:
    void SetUp() override
    {
        RegtestTest::SetUp();
        CConnmanOptions options;
        options.nSendBufferSize = 100000;
        options.nReceiveFloodSize = 100000;
        connman.ApplyOptions(options);
        node = nodetest::InboundNode(sockets.TakeOurs());
        // Without a send version, StartMessage logs an error and falls back to INIT_PROTO_VERSION,
        // as a later test shows.
        node->SetSendVersion(PROTOCOL_VERSION);
    }

    // Writes what is queued, as the socket thread does.
    size_t WriteQueued()
    {
        // SocketSendData is called with cs_vSend held, here and wherever the tests call it
        // directly.
        LOCK(node->cs_vSend);
        return connman.SocketSendData(node.get());
    }

    nodetest::SocketPair sockets;
    CConnman connman;
    std::unique_ptr<CNode> node;
};

TEST_F(MessageSendTest, MessagesCarrySizeAndChecksum)
{
    connman.SendMsg(node.get(), 0, 0, NetCommand::VERACK);
    const Bytes empty = sockets.ReadAvailable();
    ASSERT_EQ(empty.size(), 24u);
    EXPECT_EQ(HexEncode(empty.begin() + 20, empty.end()), "5df6e0e2"); // the checksum of no bytes
    EXPECT_EQ(empty, Frame("verack", {}));

    const uint64_t nonce = 0x0102030405060708ULL;
    connman.SendMsg(node.get(), 0, 0, NetCommand::PING, nonce);
    EXPECT_EQ(sockets.ReadAvailable(), Frame("ping", {8, 7, 6, 5, 4, 3, 2, 1}));

    // Items in order; a stream item goes out as its bytes; a long command keeps 12 characters.
    CDataStream stored(SER_NETWORK, PROTOCOL_VERSION);
    stored << uint8_t{0xee} << uint8_t{0xff};
    // The payload is 1 length byte and 2 characters, 4 bytes of -1 and the 2 stored bytes: 9
    // bytes, 33 with the header.
    connman.SendMsg(node.get(), 0, 0, "averyverylongcommand", std::string("hi"), int32_t{-1}, stored);
    EXPECT_EQ(sockets.ReadAvailable(), Frame("averyverylon", {2, 'h', 'i', 0xff, 0xff, 0xff, 0xff, 0xee, 0xff}));

    const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
    CDataStream msg = connman.StartMessage(node.get(), 0, 0, "x");
    msg.write(reinterpret_cast<const char*>(hello.data()), hello.size());
    CConnman::SealMessage(msg);
    // Header bytes 16 to 19 hold the size, 5, little-endian; 20 to 23 hold the checksum. This
    // message is sealed but not queued, so no counter below includes it.
    EXPECT_EQ(HexEncode(msg.begin() + 16, msg.begin() + 24), "050000009595c9df");

    EXPECT_EQ(node->nBytesSent, 24u + 32 + 33);
    EXPECT_EQ(connman.TotalBytesSent(), node->nBytesSent);
    EXPECT_EQ(node->mapSendBytesPerMsgCmd.at("verack"), 24u);
    EXPECT_EQ(node->mapSendBytesPerMsgCmd.at("ping"), 32u);
    EXPECT_EQ(node->mapSendBytesPerMsgCmd.at("averyverylongcommand"), 33u);
    EXPECT_EQ(node->mapSendBytesPerMsgCmd.count("x"), 0u); // only what was queued
    EXPECT_GT(node->nLastSendTime, 0);
}

TEST_F(MessageSendTest, VersionOfTheMessageStream)
{
    auto unset = nodetest::InboundNode();
    LogCapture log;
    CDataStream early = connman.StartMessage(unset.get(), 0, 0, NetCommand::VERSION);
    EXPECT_EQ(log.Finish(), "ERROR: Requesting unset send version for node: 7. Using 209\n");
    EXPECT_EQ(early.GetVersion(), INIT_PROTO_VERSION);

    EXPECT_EQ(connman.StartMessage(node.get(), 0, 0, "x").GetVersion(), PROTOCOL_VERSION);
    EXPECT_EQ(connman.StartMessage(node.get(), INIT_PROTO_VERSION, 0, "x").GetVersion(), INIT_PROTO_VERSION);
    // The third argument holds flag bits that are ORed into the version; the second, when not 0,
    // replaces the node's own.
    EXPECT_EQ(connman.StartMessage(node.get(), INIT_PROTO_VERSION, 0x40000000, "x").GetVersion(),
              INIT_PROTO_VERSION | 0x40000000);
}

TEST_F(MessageSendTest, PartialWritesResumeInsideTheMessage)
{
    const Bytes payload(300000, 0x5c);
    const Bytes frame = Frame("block", payload);
    CDataStream msg = connman.StartMessage(node.get(), 0, 0, NetCommand::BLOCK);
    msg.write(reinterpret_cast<const char*>(payload.data()), payload.size());
    CConnman::SealMessage(msg);
    // At 300024 bytes the frame is more than the socket takes in one go, which the assertions
    // below depend on.
    connman.QueueMessage(node.get(), msg, NetCommand::BLOCK);
    connman.SendMsg(node.get(), 0, 0, NetCommand::VERACK); // behind it, waits for the socket thread

    // The optimistic send filled the socket: the message is still at the front, partly written.
    ASSERT_EQ(node->vSendQueue.size(), 2u);
    ASSERT_GT(node->nSendOffset, 0u);
    ASSERT_LT(node->nSendOffset, frame.size());
    EXPECT_EQ(node->nSendSize, frame.size() + 24);
    EXPECT_EQ(node->nBytesSent, node->nSendOffset);
    EXPECT_EQ(connman.TotalBytesSent(), node->nSendOffset);

    Bytes received = sockets.ReadAvailable();
    int passes = 0;
    // The pass limit turns a stalled send into a failed assertion below instead of an endless
    // loop.
    while (!node->vSendQueue.empty() && passes++ < 10000) {
        const uint64_t before = node->nSendOffset;
        const size_t written = WriteQueued();
        // While both messages are queued the first is unfinished, so the offset grows by exactly
        // what was written. Once it is done the offset starts again from 0 and this sum no longer
        // holds.
        if (node->vSendQueue.size() == 2) {
            EXPECT_EQ(node->nSendOffset, before + written);
            EXPECT_EQ(node->nSendSize, frame.size() + 24) << "drops only when the message is written whole";
        }
        const Bytes more = sockets.ReadAvailable();
        received.insert(received.end(), more.begin(), more.end());
    }
    ASSERT_TRUE(node->vSendQueue.empty());
    EXPECT_EQ(node->nSendOffset, 0u);
    EXPECT_EQ(node->nSendSize, 0u);
    Bytes expected = frame;
    const Bytes verack = Frame("verack", {});
    expected.insert(expected.end(), verack.begin(), verack.end());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(node->nBytesSent, expected.size());
}

TEST_F(MessageSendTest, SendPauseFollowsTheQueuedBytes)
{
    CConnmanOptions options;
    options.nSendBufferSize = 1000;
    connman.ApplyOptions(options);
    nodetest::SocketPair full;
    full.FillOurs(); // nothing more is written until the other end reads
    auto blocked = nodetest::InboundNode(full.TakeOurs());
    blocked->SetSendVersion(PROTOCOL_VERSION);

    // Byte vectors go out with their compact-size length: 3 + 473 bytes of payload each.
    connman.SendMsg(blocked.get(), 0, 0, NetCommand::TX, Bytes(473, 1));
    connman.SendMsg(blocked.get(), 0, 0, NetCommand::TX, Bytes(473, 2));
    // With the header each message is 24 + 3 + 473 = 500 bytes, so two reach the limit of 1000
    // exactly and the 24-byte verack passes it.
    EXPECT_EQ(blocked->nSendSize, 1000u);
    EXPECT_FALSE(blocked->fSendPaused) << "at the limit is not above it";
    connman.SendMsg(blocked.get(), 0, 0, NetCommand::VERACK);
    EXPECT_EQ(blocked->nSendSize, 1024u);
    EXPECT_TRUE(blocked->fSendPaused);
    EXPECT_EQ(blocked->nBytesSent, 0u);
    EXPECT_EQ(blocked->vSendQueue.size(), 3u);

    {
        LOCK(blocked->cs_vSend);
        EXPECT_EQ(connman.SocketSendData(blocked.get()), 0u); // still full: the write just stops
    }
    EXPECT_FALSE(blocked->fDisconnectRequested);
    full.ReadAvailable();
    {
        LOCK(blocked->cs_vSend);
        // Room again: one call writes all three messages, and the fall below the limit lifts the
        // pause.
        EXPECT_EQ(connman.SocketSendData(blocked.get()), 1024u);
    }
    EXPECT_FALSE(blocked->fSendPaused);
    EXPECT_EQ(blocked->nSendSize, 0u);
    EXPECT_TRUE(blocked->vSendQueue.empty());
}

TEST_F(MessageSendTest, SendFailures)
{
    // The peer went away: the error is logged, the node marked, the message kept.
    sockets.CloseTheirs();
    {
        LogCapture log;
        connman.SendMsg(node.get(), 0, 0, NetCommand::PING, uint64_t{1});
        EXPECT_NE(log.Finish().find("socket send error "), std::string::npos);
    }
    EXPECT_TRUE(node->fDisconnectRequested);
    EXPECT_EQ(node->vSendQueue.size(), 1u);
    EXPECT_EQ(node->nSendSize, 32u);

    // A node whose socket is closed drops what is queued for it.
    node->CloseConnection();
    connman.SendMsg(node.get(), 0, 0, NetCommand::PING, uint64_t{2});
    EXPECT_EQ(node->vSendQueue.size(), 1u);
    EXPECT_EQ(node->nSendSize, 32u);
    // This counter grows when a message is queued, so the first ping counts although none of its
    // bytes were written; the second was dropped before it.
    EXPECT_EQ(node->mapSendBytesPerMsgCmd.at("ping"), 32u);
    EXPECT_EQ(connman.TotalBytesSent(), 0u);

    // An empty stream is no message at all.
    connman.QueueMessage(node.get(), CDataStream(SER_NETWORK, PROTOCOL_VERSION), "ping");
    EXPECT_EQ(node->mapSendBytesPerMsgCmd.at("ping"), 32u);
}

TEST_F(MessageSendTest, SendingIsLogged)
{
    nodetest::NetLogCapture log;
    // The literal is split because \x01d would be read as one hex escape. The control character is
    // left out of the log, and the 4 bytes are the payload without its header.
    connman.SendMsg(node.get(), 0, 0, "ba\x01" "d", uint32_t{5});
    EXPECT_EQ(log.Finish(), "sending bad (4 bytes) peer=7\n"); // the command text made safe
}

} // namespace
