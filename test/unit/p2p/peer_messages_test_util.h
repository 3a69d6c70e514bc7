// Helpers of the tests of the address, inventory, request, ping, filter and reject messages: a
// message put through the whole intake of a peer, and the messages of one command among those a
// peer was sent.
#ifndef ZORVANE_TEST_UNIT_P2P_PEER_MESSAGES_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_P2P_PEER_MESSAGES_TEST_UTIL_H

#include "chain/validation_interface.h"
#include "net/inventory.h"
#include "serialize/version.h"

#include "net/node_test_util.h"
#include "peer_intake_test_util.h"
#include "wired_peer.h"

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

namespace p2ptest {

// What the peer logic logs, with its categories on; Finish() returns the text.
class PeerLogCapture : public nodetest::NetLogCapture
{
public:
    PeerLogCapture() : NetLogCapture({"net", "mempool", "mempoolrej", "swiftlock", "cloakpay"}) {}
};

// The hashes the validation hub's Inventory signal was raised with while the object lived.
class InventorySignalLog
{
public:
    InventorySignalLog()
        : connection(GetMainSignals().Inventory.connect([this](const uint256& hash) { hashes.push_back(hash); }))
    {
    }

    std::vector<uint256> hashes;

private:
    boost::signals2::scoped_connection connection;
};

// Whether the log of a turn says the handler refused the message.
inline bool Refused(const std::string& log) { return log.find(") FAILED peer=") != std::string::npos; }

// The payloads of the messages of that command, in the order they were sent.
inline std::vector<CDataStream> PayloadsOf(const std::vector<SentMessage>& sent, const std::string& command)
{
    std::vector<CDataStream> payloads;
    for (const SentMessage& msg : sent) {
        if (msg.command == command) payloads.push_back(msg.payload);
    }
    return payloads;
}

// The inventory vector of each message of that command ("inv", "getdata", "notfound").
inline std::vector<std::vector<CInv>> InventoriesOf(const std::vector<SentMessage>& sent, const std::string& command)
{
    std::vector<std::vector<CInv>> inventories;
    for (CDataStream payload : PayloadsOf(sent, command)) {
        std::vector<CInv> vInv;
        payload >> vInv;
        inventories.push_back(vInv);
    }
    return inventories;
}

class PeerMessagesTest : public PeerIntakeTest
{
protected:
    // The message delivered to the peer and taken in by one turn of the intake; what the turn
    // logged.
    template <typename... Args>
    std::string Receive(WiredPeer& peer, const std::string& command, const Args&... args)
    {
        if constexpr (sizeof...(Args) == 0) {
            peer.Deliver(command);
        } else {
            peer.Deliver(command, Payload(PROTOCOL_VERSION, args...));
        }
        PeerLogCapture log;
        Turn(peer);
        return log.Finish();
    }
};

} // namespace p2ptest

#endif // ZORVANE_TEST_UNIT_P2P_PEER_MESSAGES_TEST_UTIL_H
