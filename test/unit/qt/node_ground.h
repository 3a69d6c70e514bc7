// The node's real objects for the model tests, in the test process: the regression-test network,
// a connection manager installed as g_connman (threads not started) that tells uiInterface, and
// socketless peers listed by hand with their peer-logic states. Headers come from the committed
// regtest chain fixture, held as block-index entries that are not the active chain.
#ifndef ZORVANE_TEST_QT_NODE_GROUND_H
#define ZORVANE_TEST_QT_NODE_GROUND_H

#include <QString>

#include "net/node.h"
#include "serialize/uint256.h"

#include <memory>
#include <string>
#include <vector>

class CBlockIndex;
class CNetSubnet;

class NodeGround
{
public:
    // Selects regtest and installs g_connman. The destructor removes every peer and state,
    // g_connman, the held headers and pindexBestHeader.
    NodeGround();
    ~NodeGround();
    NodeGround(const NodeGround&) = delete;
    NodeGround& operator=(const NodeGround&) = delete;

    // A socketless peer at ip:port (named so) with a peer-logic state, inbound unless said
    // otherwise; listed last.
    CNode* AddPeer(const std::string& ip, uint16_t port, bool fInbound = true);
    // Lists the peer once more: a duplicated id, which the manager never makes itself.
    void ListAgain(CNode* pnode);
    static void SetMinPing(CNode* pnode, int64_t nMicros);
    // Takes the peer off the list and forgets its state.
    void RemovePeer(CNode* pnode);
    // Removes every peer, then g_connman: what the node looks like before networking starts.
    void DropConnectionManager();
    static void SetUserAgent(CNode* pnode, const std::string& text);

    // The fixture's first n headers as a linked chain of index entries; element h at height h.
    const std::vector<std::unique_ptr<CBlockIndex>>& Headers(size_t n);

    static CNetSubnet Subnet(const std::string& text);

private:
    std::vector<CNode*> peers;
    std::vector<std::unique_ptr<CBlockIndex>> headers;
    std::vector<uint256> hashes;
};

#endif // ZORVANE_TEST_QT_NODE_GROUND_H
