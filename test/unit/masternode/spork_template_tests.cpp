// A spork this node set under a network key the test makes, as block templates report it.
#include "masternode/spork_manager.h"
#include "masternode/sporks_and_sync.h"

#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "key/key.h"
#include "p2p/extension_handlers.h"
#include "p2p/inventory_payloads.h"
#include "p2p/inventory_stores.h"
#include "textforms/base58_secret.h"

#include "mining/mining_rpc_fixture.h"

#include <gtest/gtest.h>

namespace {

using miningrpctest::Call;

class SporkTemplateTest : public miningrpctest::MiningRpcTest
{
protected:
    void SetUp() override
    {
        InstallSporkSeams(); // binds "spork" too, which must come before the server starts
        miningrpctest::MiningRpcTest::SetUp();
        CKey key;
        key.MakeNewKey(false);
        CNetworkPublicKeys keys = SwapNetworkPublicKeysForTesting("regtest", {});
        keys.strSporkPubKey = HexEncode(key.GetPubKey());
        previousKeys = SwapNetworkPublicKeysForTesting("regtest", keys);
        strSecret = CFerroxSecret(key).ToString();
    }
    void TearDown() override
    {
        SetMasternodeLayerHooks(nullptr);
        SetInventoryStores(nullptr);
        SetInventoryPayloads(nullptr);
        SetExtensionMessageHandler(ExtensionHandler::SPORKS, {});
        SwapNetworkPublicKeysForTesting("regtest", previousKeys);
        miningrpctest::MiningRpcTest::TearDown();
    }

    CNetworkPublicKeys previousKeys;
    std::string strSecret;
};

TEST_F(SporkTemplateTest, SuperblocksTurnOnInTheTemplateOnceThisNodeSetsTheSpork)
{
    LoadChain();
    EXPECT_FALSE(Call("getblocktemplate")["superblocks_enabled"].get_bool());

    ASSERT_TRUE(sporkRegistry.SetPrivKey(strSecret));
    CSporkMessage spork;
    ASSERT_TRUE(sporkRegistry.SignAndStoreSpork(SPORK_9_SUPERBLOCKS_ENABLED, 0, spork));
    EXPECT_TRUE(Call("getblocktemplate")["superblocks_enabled"].get_bool());

    // The node's tables keep every value it set: put the built-in one back for the tests after.
    ASSERT_TRUE(sporkRegistry.SignAndStoreSpork(SPORK_9_SUPERBLOCKS_ENABLED, SPORK_VALUE_OFF, spork));
    EXPECT_FALSE(Call("getblocktemplate")["superblocks_enabled"].get_bool());
}

} // namespace
