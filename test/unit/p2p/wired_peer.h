// A peer connection the tests drive from both ends: a node on one end of a socket pair, messages
// put into its process queue as the socket thread puts them, and everything the node writes read
// back and cut into messages at the other end.
#ifndef ZORVANE_TEST_UNIT_P2P_WIRED_PEER_H
#define ZORVANE_TEST_UNIT_P2P_WIRED_PEER_H

#include "net/connman.h"
#include "net/node.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include "net/node_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace p2ptest {

using nodetest::Bytes;

// The fields serialized one after the other at nVersion.
template <typename... Args>
Bytes Payload(int nVersion, const Args&... args)
{
    CDataStream ss(SER_NETWORK, nVersion);
    (ss << ... << args);
    return Bytes(ss.begin(), ss.end());
}

// One message the node wrote, as its peer reads it.
struct SentMessage {
    std::string command;
    CDataStream payload;
};

class WiredPeer
{
public:
    WiredPeer(CConnman& connmanIn, NodeId id, bool fInbound, const CPeerAddress& addr = nodetest::PeerAt("8.8.8.8", 18444),
              uint64_t nOurServices = NODE_NETWORK)
        : connman(connmanIn),
          node(std::make_unique<CNode>(id, nOurServices, 0, sockets.TakeOurs(), addr, "", fInbound, !fInbound)),
          reader(id, NODE_NETWORK, 0, INVALID_SOCKET, addr, "", true, false)
    {
    }

    CNode& Node() { return *node; }
    CNode* operator->() { return node.get(); }

    // The bytes put into the node's process queue as received from the wire.
    void DeliverRaw(const Bytes& bytes)
    {
        bool fComplete = false;
        ASSERT_TRUE(node->ReceiveBytes(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()), fComplete));
        node->HandOffCompleteMessages(connman.GetReceiveFloodSize());
    }
    // A whole message with its true size and checksum.
    void Deliver(const std::string& command, const Bytes& payload = {}) { DeliverRaw(nodetest::Frame(command, payload)); }

    // Every message the node wrote since the last call, whole and checked; what waits in its send
    // queue is written first.
    std::vector<SentMessage> Sent()
    {
        while (true) {
            const Bytes bytes = sockets.ReadAvailable();
            if (!bytes.empty()) {
                bool fComplete = false;
                EXPECT_TRUE(reader.ReceiveBytes(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()), fComplete));
            }
            LOCK(node->cs_vSend);
            if (node->vSendQueue.empty() && bytes.empty()) break;
            connman.SocketSendData(node.get());
        }
        std::vector<SentMessage> messages;
        while (!reader.vRecvMessages.empty() && reader.vRecvMessages.front().IsComplete()) {
            CNetMessage& msg = reader.vRecvMessages.front();
            const Bytes payload(msg.payload.begin(), msg.payload.end());
            const Bytes checksum(msg.hdr.pchChecksum, msg.hdr.pchChecksum + 4);
            EXPECT_EQ(checksum, nodetest::Checksum(payload)) << msg.hdr.GetCommand();
            messages.push_back({msg.hdr.GetCommand(), CDataStream(payload, SER_NETWORK, PROTOCOL_VERSION)});
            reader.vRecvMessages.pop_front();
        }
        EXPECT_TRUE(reader.vRecvMessages.empty()) << "an incomplete message";
        return messages;
    }
    std::vector<std::string> SentCommands()
    {
        std::vector<std::string> commands;
        for (const SentMessage& msg : Sent()) commands.push_back(msg.command);
        return commands;
    }

private:
    CConnman& connman;
    nodetest::SocketPair sockets;
    std::unique_ptr<CNode> node;
    CNode reader; // cuts what arrives into messages
};

} // namespace p2ptest

#endif // ZORVANE_TEST_UNIT_P2P_WIRED_PEER_H
