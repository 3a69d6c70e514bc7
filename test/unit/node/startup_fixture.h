// The ground of the tests of start-up's block database and import steps: a fresh regtest data
// directory, the messages and questions the core shows (questions answered as the test says), and
// every global those steps write put back afterwards: the database stack, the block index, the
// chain-state flags, the pool's hooks, the shutdown request and the status warning.
#ifndef ZORVANE_TEST_UNIT_NODE_STARTUP_FIXTURE_H
#define ZORVANE_TEST_UNIT_NODE_STARTUP_FIXTURE_H

#include "chain/block_index_load.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/flush_state.h"
#include "chain/mempool_access.h"
#include "chain/mempool_usage.h"
#include "node/coins_error_catcher.h"
#include "node/node_globals.h"
#include "node/shutdown_stages.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/time.h"
#include "util/ui_interface.h"

#include "chain/db_test_util.h"
#include "node/node_test_util.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace startuptest {

// One question the core asked through uiInterface.AskQuestion.
struct Question {
    std::string message;
    std::string nonInteractiveMessage;
    std::string caption;
    uint32_t style;
    // The asking thread held a critical section: a graphical front end could not wait for the answer.
    bool fLockHeld;
};

class StartupTest : public ::testing::Test
{
protected:
    explicit StartupTest(const std::vector<std::string>& options = {}) : dir(options)
    {
        question = uiInterface.AskQuestion.connect([this](const std::string& message, const std::string& nonInteractive,
                                                          const std::string& caption, uint32_t style) {
            questions.push_back({message, nonInteractive, caption, style, HoldsCriticalSection()});
            return fAnswer;
        });
    }

    ~StartupTest() override
    {
        question.disconnect();
        CloseDatabases();
        SetMempoolUsageFunction({});
        SetMempoolLookupFunction({});
        SetMempoolClearFunction({});
        fReindex = false;
        fImporting = false;
        fTxIndex = true;
        fAddressIndex = false;
        fSpentIndex = false;
        fTimestampIndex = false;
        fHavePruned = false;
        fPruneMode = false;
        nCoinCacheUsage = 5000 * 300;
        fRequestShutdown = false;
        fFeeEstimatesInitialized = false;
        SetStatusWarning("");
        SetMockTime(0);
    }

    // The options (the data directory stays).
    void SetOptions(const std::vector<std::string>& options) const
    {
        std::vector<std::string> args{"-datadir=" + dir.Root().string()};
        args.insert(args.end(), options.begin(), options.end());
        ParseArgs(args);
    }

    // What the shutdown does to the databases, so that the next step starts as after a restart.
    static void CloseDatabases()
    {
        CloseChainState();
        UnloadBlockIndex();
        ResetFlushState();
    }

    static int TipHeight()
    {
        LOCK(cs_main);
        return chainActive.Height();
    }

    dbtest::TempDataDir dir;
    ShownMessages shown;
    std::vector<Question> questions;
    // The answer to every question.
    bool fAnswer = false;

private:
    boost::signals2::scoped_connection question;
};

} // namespace startuptest

#endif // ZORVANE_TEST_UNIT_NODE_STARTUP_FIXTURE_H
