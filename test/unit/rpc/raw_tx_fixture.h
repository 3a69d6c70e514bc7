// What the raw-transaction and proof command tests share: the chain commands' node fixture with
// the committed 150-block chain loaded, transactions in their hex form, the fixture key as a
// base58 secret, and a connection manager with one socketless peer that takes transaction
// announcements.
#ifndef ZORVANE_TEST_UNIT_RPC_RAW_TX_FIXTURE_H
#define ZORVANE_TEST_UNIT_RPC_RAW_TX_FIXTURE_H

#include "chain_rpc_fixture.h"

#include "net/connman.h"
#include "net/inventory.h"
#include "net/node.h"
#include "p2p/swiftlock_hooks.h"
#include "textforms/base58_secret.h"
#include "textforms/tx_hex.h"

#include "net/net_test_util.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace rpctest {

class RawTxTest : public ChainRPCTest
{
protected:
    void SetUp() override
    {
        ChainRPCTest::SetUp();
        LoadFixture();
    }
    void TearDown() override
    {
        g_connman.reset();
        SetSwiftLockHooks(nullptr);
        ChainRPCTest::TearDown();
    }

    // Installs g_connman with one listed peer that relays transactions; the peer.
    CNode* InstallConnman()
    {
        g_connman = std::make_unique<CConnman>();
        const CPeerAddress addr(CNetEndpoint(nettest::Addr("10.0.0.1"), 18444), NODE_NETWORK);
        auto* pnode = new CNode(g_connman->NextNodeId(), NODE_NETWORK, 0, INVALID_SOCKET, addr, "", true, false);
        pnode->fRelayTransactions = true;
        LOCK(g_connman->cs_vNodes);
        g_connman->vNodes.push_back(pnode);
        return pnode;
    }

    // Whether the peer has an announcement of hash queued; takes the queue's items away.
    static bool TakeAnnouncement(CNode* pnode, const uint256& hash)
    {
        LOCK(pnode->cs_inventory);
        const bool fFound = std::any_of(pnode->vInvOutbox.begin(), pnode->vInvOutbox.end(),
                                        [&](const CInv& inv) { return inv.hash == hash; });
        pnode->vInvOutbox.clear();
        return fFound;
    }

    static std::string TxHex(const CMutableTransaction& tx) { return EncodeHexTx(CTransaction(tx)); }
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
    using ChainRPCTest::Quoted;

    static CTransaction Decode(const std::string& hex)
    {
        CTransaction tx;
        EXPECT_TRUE(DecodeHexTx(tx, hex)) << hex;
        return tx;
    }

    std::string FixtureWif() const { return CFerroxSecret(signer.key.key).ToString(); }

    static bool InPool(const uint256& hash) { return mempool.HasTransaction(hash); }
};

} // namespace rpctest

#endif // ZORVANE_TEST_UNIT_RPC_RAW_TX_FIXTURE_H
