/*
 * Checks that the wallet layer's KeePass step reads its options on each call into the shared
 * keePassInt and lets the error of a malformed key reach the caller.
 */
#include "node/wallet_layer.h"

#include "util/arguments.h"
#include "wallet/keepass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(WalletLayerTest, TheKeePassStepReadsTheOptionsAndPassesOnTheirErrors)
{
    CWalletLayer hooks;
    ForceSetArg("-keepassport", "20001");
    hooks.InitKeePass();
    EXPECT_EQ(keePassInt.GetPort(), 20001);

    // Five characters, so not a multiple of four.
    ForceSetArg("-keepasskey", "abcde");
    EXPECT_THAT([&] { hooks.InitKeePass(); },
                ThrowsMessage<std::runtime_error>(StrEq("Input length should be a multiple of 4")));
    for (const char* name : {"-keepassport", "-keepasskey"}) ForceRemoveArg(name);
    // keePassInt outlives the test, so it is set up again once the options are gone.
    keePassInt.init();
    keePassInt.clear();
}

} // namespace
