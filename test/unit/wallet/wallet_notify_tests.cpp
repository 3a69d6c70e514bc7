// The "-walletnotify" command: the txid put in place of every "%s", and the commands run in order
// on one thread.
#include "wallet/wallet_notify.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Must spell the same 64 digits as HEX; the leading zeros show that the txid is put in at full
// width.
const uint256 TXID = uint256S("00ff0000000000000000000000000000000000000000000000000000000000a1");
const std::string HEX = "00ff0000000000000000000000000000000000000000000000000000000000a1";

TEST(WalletNotifyTest, PutsTheTxidInEveryPlaceholder)
{
    EXPECT_EQ(FormatWalletNotifyCommand("echo %s > /tmp/x-%s", TXID), "echo " + HEX + " > /tmp/x-" + HEX);
    EXPECT_EQ(FormatWalletNotifyCommand("touch /tmp/seen", TXID), "touch /tmp/seen");
}

TEST(WalletNotifyTest, RunsCommandsInOrderOnOneThread)
{
    // Guards vRun and threads, which the callback fills on the notifier's thread while the test
    // reads them on its own.
    std::mutex mutex;
    std::vector<std::string> vRun;
    std::set<std::thread::id> threads;
    CWalletNotifier notifier([&](const std::string& cmd) {
        std::lock_guard<std::mutex> lock(mutex);
        vRun.push_back(cmd);
        threads.insert(std::this_thread::get_id());
    });

    std::vector<std::string> vExpected;
    for (int i = 0; i < 50; ++i) {
        // A different first byte makes each command distinct, so a swap, loss or repeat shows in
        // vRun; GetHex prints that byte last, so i = 10 ends in "0a".
        uint256 txid;
        *txid.begin() = static_cast<unsigned char>(i);
        notifier.Notify("n %s", txid);
        vExpected.push_back("n " + txid.GetHex());
    }
    notifier.Notify("", TXID); // no command set: nothing runs
    // Without this wait the comparison could run while commands are still queued.
    notifier.WaitIdle();

    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(vRun, vExpected);
    ASSERT_EQ(threads.size(), 1u);
    // The one thread is not the caller's.
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(WalletNotifyTest, ANotifierThatNeverRanStopsAtOnce)
{
    bool fRan = false;
    {
        // The inner scope destroys the notifier before fRan is read.
        CWalletNotifier notifier([&](const std::string&) { fRan = true; });
        notifier.WaitIdle();
    }
    EXPECT_FALSE(fRan);
}

} // namespace
