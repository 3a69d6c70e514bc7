// A stand-in for the peer message logic, for the test harness and the connection manager's
// tests: while an object lives, its handlers are connected to the node signals. Each turn of a
// node takes at most one received message; a message with the wrong start bytes drops the peer,
// one with a bad header or checksum is skipped, "ping" is answered with "pong" and the same
// payload, and any other message is sent back as it came.
#ifndef ZORVANE_TEST_HARNESS_STUB_PEER_LOGIC_H
#define ZORVANE_TEST_HARNESS_STUB_PEER_LOGIC_H

#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "net/connman.h"
#include "net/node_signals.h"
#include "serialize/version.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

class StubPeerLogic
{
public:
    StubPeerLogic()
    {
        CNodeSignals& signals = GetNodeSignals();
        connections.emplace_back(signals.ProcessMessages.connect(&StubPeerLogic::ProcessMessages));
        connections.emplace_back(
            signals.SendMessages.connect([](CNode*, CConnman&, std::atomic<bool>&) { return true; }));
        connections.emplace_back(signals.InitializeNode.connect([this](CNode* pnode, CConnman&) {
            std::lock_guard<std::mutex> lock(mutex);
            initialized.push_back(pnode->nId);
        }));
        connections.emplace_back(signals.FinalizeNode.connect([this](NodeId id, bool&) {
            std::lock_guard<std::mutex> lock(mutex);
            finalized.push_back(id);
        }));
    }
    StubPeerLogic(const StubPeerLogic&) = delete;
    StubPeerLogic& operator=(const StubPeerLogic&) = delete;

    // The ids of the nodes handed to the logic, and of those it saw destroyed.
    std::vector<NodeId> Initialized() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return initialized;
    }
    std::vector<NodeId> Finalized() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finalized;
    }
    bool WasFinalized(NodeId id) const
    {
        const std::vector<NodeId> ids = Finalized();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // One message of the node; true when more are waiting.
    static bool ProcessMessages(CNode* pnode, CConnman& connman, std::atomic<bool>&)
    {
        if (pnode->fDisconnectRequested || pnode->fSendPaused) return false;
        std::list<CNetMessage> messages;
        if (!pnode->TakeMessageToProcess(connman.GetReceiveFloodSize(), messages)) return false;
        const CNetMessage& msg = messages.front();
        const auto& start = Params().MessageStart();
        if (std::memcmp(msg.hdr.pchMessageStart, start, CMessageHeader::MESSAGE_START_SIZE) != 0) {
            pnode->fDisconnectRequested = true;
            return false;
        }
        if (msg.hdr.IsValid(start) && ChecksumMatches(msg)) {
            const std::string command = msg.hdr.GetCommand();
            connman.SendMsg(pnode, INIT_PROTO_VERSION, 0, command == "ping" ? "pong" : command, msg.payload);
        }
        LOCK(pnode->cs_vProcessMsg);
        return !pnode->vProcessMsg.empty();
    }

private:
    static bool ChecksumMatches(const CNetMessage& msg)
    {
        const unsigned char* begin = reinterpret_cast<const unsigned char*>(msg.payload.data());
        const uint256 hash = Hash(begin, begin + msg.payload.size());
        return std::memcmp(hash.begin(), msg.hdr.pchChecksum, CMessageHeader::CHECKSUM_SIZE) == 0;
    }

    std::vector<boost::signals2::scoped_connection> connections;
    mutable std::mutex mutex;
    std::vector<NodeId> initialized;
    std::vector<NodeId> finalized;
};

#endif // ZORVANE_TEST_HARNESS_STUB_PEER_LOGIC_H
