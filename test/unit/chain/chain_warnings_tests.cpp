// The chain warnings: when an invalid chain or a large-work fork raises them, what they tell the
// "-alertnotify" command, and the status texts each audience gets from them, the node's own
// warning, the held alerts and the upgrade notice.
#include "chain_globals_test_util.h"
#include "log_capture.h"

#include "chain/chain_warnings.h"
#include "chain/initial_download.h"
#include "chain/pow.h"
#include "chainparams/chainparams.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/time.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using chaintest::ActiveChainFixture;
using headertree::HeaderSpec;

// Compared in full with what GetWarnings returns, so any rewording of the node's message has to be
// repeated here.
const char* const FORK_TEXT =
    "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.";
const char* const INVALID_TEXT =
    "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to "
    "upgrade.";

// Puts the recorded entries and both flags back to "nothing found". They are globals that outlive
// a test, and they hold pointers into a fixture's block tree, so they are cleared on both sides of
// each chain test.
void ResetWarningState()
{
    LOCK(cs_main);
    pindexBestInvalid = pindexBestForkTip = pindexBestForkBase = nullptr;
    fLargeWorkForkFound = fLargeWorkInvalidChainFound = false;
}

// Parsing a command line that holds only the program name drops the options a test has set.
// SetArgIfUnset succeeds only on an unset option, so a leftover would fail the next ASSERT_TRUE
// that sets it.
void ResetOptions()
{
    const char* argv[] = {"zorvaned"};
    ParseCommandLine(1, argv);
}

class ChainWarningsTest : public ::testing::Test
{
protected:
    // The order matters. The parameters are selected before the work function reads them through
    // Params(), and that function is installed before Activate builds the chain whose work the
    // tests measure. Setting the clock to the tip's own time makes the tip look fresh, so the node
    // does not count as being in initial download, where the warnings stay silent.
    void SetUp() override
    {
        SelectParams(CBaseChainParams::REGTEST);
        ResetInitialBlockDownloadLatch();
        ResetWarningState();
        // Chain work as the node computes it, so that "blocks of work" are the real block work.
        chain.tree.SetWorkFunction(
            [](const CBlockIndex& block) { return UintToArith256(GetBlockWork(block, Params().GetConsensus()).getuint256()); });
        // The vector is indexed by height: active[0] is the genesis block and active[100], the
        // same as active.back(), is the tip.
        active = chain.Activate(100);
        SetMockTime(active.back()->GetBlockTime());
        // The work of the tip block alone, taken as the difference between two cumulative totals.
        blockWork = active[100]->nChainWork - active[99]->nChainWork;
    }
    void TearDown() override
    {
        ResetWarningState();
        ResetOptions();
        SetMockTime(0);
        ResetInitialBlockDownloadLatch();
    }

    // An entry at nHeight whose chain has the tip's work plus that much.
    CBlockIndex* InvalidAt(int nHeight, const arith_uint256& extra)
    {
        // Branches off at height 90, so nHeight must be above 90: 104 adds fourteen entries, 96
        // adds six.
        CBlockIndex* pindex = chain.tree.Extend(active[90], nHeight - 90, HeaderSpec().Status(BLOCK_FAILED_VALID));
        // Overwriting the computed total separates work from height. That is how an entry at
        // height 96, below the tip at 100, can still be heavier than the tip.
        pindex->nChainWork = active.back()->nChainWork + extra;
        return pindex;
    }

    ActiveChainFixture chain;
    std::vector<CBlockIndex*> active;
    arith_uint256 blockWork;
};

TEST_F(ChainWarningsTest, AnInvalidChainWarnsWhenMuchHeavierAndNotClose)
{
    const struct {
        const char* name;
        int nHeight;
        int nExtraBlocks;  // work beyond the tip's, in block works (plus one unit)
        bool fWarning;
        // An empty string is found at position 0 of any text, so rows without a warning are
        // decided by the flag and the rpc text, not by the log.
        const char* log;
    } cases[] = {
        {"six blocks of work, two higher", 102, 6, false, ""},
        {"six blocks of work, four higher", 104, 6, true, "which has higher work (at least ~6 blocks worth of work)"},
        {"six blocks of work, four lower", 96, 6, true, "which has higher work"},
        {"exactly six blocks of work", 104, 5, false, ""},
        {"seven higher", 107, 6, true, "at least ~6 blocks longer than our best chain"},
    };
    for (const auto& c : cases) {
        // Needed for each row because a lighter entry does not replace the recorded one: the
        // "exactly six" entry is one unit lighter than the entry before it and would not be
        // recorded.
        ResetWarningState();
        LOCK(cs_main);
        // The value 5 only marks the boundary row, which gets exactly six block works; the other
        // rows get six plus one unit. Together they show that the comparison is strict.
        const arith_uint256 extra = c.nExtraBlocks == 5 ? blockWork * 6 : blockWork * 6 + 1;
        CBlockIndex* pindex = InvalidAt(c.nHeight, extra);
        LogCapture log;
        InvalidChainFound(pindex);
        const std::string text = log.Take();
        EXPECT_EQ(pindexBestInvalid, pindex) << c.name;
        EXPECT_EQ(fLargeWorkInvalidChainFound, c.fWarning) << c.name;
        EXPECT_FALSE(fLargeWorkForkFound) << c.name;
        EXPECT_NE(text.find("InvalidChainFound: invalid block=" + pindex->GetBlockHash().ToString() + "  height=" +
                            std::to_string(c.nHeight) + "  log2_work="),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("InvalidChainFound:  current best=" + active.back()->GetBlockHash().ToString()),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.log), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(GetWarnings("rpc"), c.fWarning ? INVALID_TEXT : "") << c.name;
    }

    // A lighter invalid entry does not replace the heavier one; the warning goes once the
    // condition does.
    LOCK(cs_main);
    CBlockIndex* heavy = pindexBestInvalid;
    // With no extra work this entry only equals the tip's total, while the recorded one from the
    // last row has six block works and one unit more.
    InvalidChainFound(InvalidAt(95, arith_uint256(0)));
    EXPECT_EQ(pindexBestInvalid, heavy);
    pindexBestInvalid = nullptr;
    // The flag is recomputed from the recorded entry, so clearing the pointer alone would leave
    // the old warning standing until this call.
    CheckForkWarningConditions();
    EXPECT_FALSE(fLargeWorkInvalidChainFound);
}

TEST_F(ChainWarningsTest, ALargeWorkForkWarnsAndRunsTheAlertCommand)
{
    const boost::filesystem::path dir =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-fork-%%%%-%%%%");
    boost::filesystem::create_directories(dir);
    const boost::filesystem::path out = dir / "alert.txt";
    ASSERT_TRUE(SetArgIfUnset("-alertnotify", "echo %s > '" + out.string() + "'"));

    LOCK(cs_main);
    // Forking at 80: a branch with twenty blocks of work above the fork point is not enough ...
    CBlockIndex* pfork = active[80];
    // The threshold is measured in the work of the fork block itself, not of the tip.
    const arith_uint256 forkWork = UintToArith256(GetBlockWork(*pfork, Params().GetConsensus()).getuint256());
    CBlockIndex* light = chain.tree.Extend(pfork, 10);
    light->nChainWork = pfork->nChainWork + forkWork * 20;
    CheckForkWarningConditionsOnNewFork(light);
    EXPECT_EQ(pindexBestForkTip, nullptr);
    EXPECT_FALSE(fLargeWorkForkFound);

    // ... one unit more is.
    CBlockIndex* heavy = chain.tree.Extend(pfork, 12);
    // Height 92 is only 8 below the tip at 100, so distance does not stand in the way and the
    // single extra unit of work decides.
    heavy->nChainWork = pfork->nChainWork + forkWork * 20 + 1;
    LogCapture log;
    CheckForkWarningConditionsOnNewFork(heavy);
    EXPECT_NE(log.Take().find("CheckForkWarningConditions: Warning: Large valid fork found\n  forking the chain at "
                              "height 80 (" + pfork->GetBlockHash().ToString() + ")\n  lasting to height 92 (" +
                              heavy->GetBlockHash().ToString() + ")."),
              std::string::npos);
    EXPECT_EQ(pindexBestForkTip, heavy);
    EXPECT_EQ(pindexBestForkBase, pfork);
    EXPECT_TRUE(fLargeWorkForkFound);
    for (const char* audience : {"rpc", "statusbar", "gui"}) EXPECT_EQ(GetWarnings(audience), FORK_TEXT);

    // The command ran on its own thread with the text quoted and its quotes taken out.
    for (int i = 0; i < 1000 && !boost::filesystem::exists(out); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out.string());
    std::stringstream text;
    text << in.rdbuf();
    // The final newline comes from echo, not from the message.
    EXPECT_EQ(text.str(), "Warning: Large-work fork detected, forking after block " + pfork->GetBlockHash().ToString() + "\n");

    // The recorded fork tip is dropped once it lies 72 blocks below the tip.
    chainActive.SetTip(chain.tree.Extend(active.back(), 64));
    // The tip is now at 164 and the fork tip at 92, exactly 72 apart, so this pins the boundary at
    // which the entry is forgotten.
    CheckForkWarningConditions();
    EXPECT_EQ(pindexBestForkTip, nullptr);
    EXPECT_FALSE(fLargeWorkForkFound);
    // A new fork tip that far below is not recorded at all.
    CheckForkWarningConditionsOnNewFork(heavy);
    // The work of heavy over the fork point has not changed since it was accepted above, so only
    // its distance from the tip keeps it out.
    EXPECT_EQ(pindexBestForkTip, nullptr);
    boost::filesystem::remove_all(dir);
}

TEST_F(ChainWarningsTest, NothingDuringInitialDownload)
{
    // The latch stays closed once the node has left initial download, so an old tip counts again
    // only after it is reopened.
    ResetInitialBlockDownloadLatch();
    SetMockTime(active.back()->GetBlockTime() + Params().MaxTipAge() + 1);
    LOCK(cs_main);
    // Ten blocks higher and a hundred block works heavier, this entry would warn outside initial
    // download.
    InvalidChainFound(InvalidAt(110, blockWork * 100));
    EXPECT_FALSE(fLargeWorkInvalidChainFound);
}

// The alert layer holding one alert.
struct HeldAlert {
    int nPriority;
    std::string strText;
    void operator()(int& nPriorityInOut, std::string& strStatusBar) const
    {
        // Only a strictly higher priority takes over the text, as the caller passes in the
        // priority of the warning it already holds. An alert of 500 therefore loses to the node's
        // own warning and one of 1500 wins.
        if (nPriority <= nPriorityInOut) return;
        nPriorityInOut = nPriority;
        strStatusBar = strText;
    }
};

class WarningTextsTest : public ::testing::Test
{
protected:
    // The callbacks, status text, flags and options are process-wide, so empty functions are
    // installed to keep one test's texts out of the next.
    void TearDown() override
    {
        SetAlertWarningScan({});
        SetLighthouseWarningFunction({});
        SetStatusWarning("");
        ResetWarningState();
        ResetOptions();
    }
};

TEST_F(WarningTextsTest, EachAudienceGetsItsText)
{
    const struct {
        const char* name;
        bool fSafeMode;
        const char* misc;
        bool fFork;
        bool fInvalid;
        int nAlertPriority;  // 0: no alert held
        const char* lighthouse;
        const char* gui;
        const char* statusbar;
        // Differs from the other two audiences: neither the node's own warning nor a held alert
        // reaches it, so a fork outranked by an alert elsewhere is still reported here.
        const char* rpc;
    } cases[] = {
        {"nothing", false, "", false, false, 0, "", "", "", ""},
        {"test safe mode", true, "", false, false, 0, "", "testsafemode enabled", "testsafemode enabled",
         "testsafemode enabled"},
        {"the node's own warning", false, "Disk space is low!", false, false, 0, "", "Disk space is low!",
         "Disk space is low!", ""},
        {"a fork", false, "Disk space is low!", true, false, 0, "", FORK_TEXT, FORK_TEXT, FORK_TEXT},
        {"an invalid chain", false, "", false, true, 0, "", INVALID_TEXT, INVALID_TEXT, INVALID_TEXT},
        {"both: the fork wins", false, "", true, true, 0, "", FORK_TEXT, FORK_TEXT, FORK_TEXT},
        {"an alert above the fork", false, "", true, false, 3000, "", "alert", "alert", FORK_TEXT},
        {"an alert below the own warning", false, "Disk space is low!", false, false, 500, "", "Disk space is low!",
         "Disk space is low!", ""},
        {"an alert above it", false, "Disk space is low!", false, false, 1500, "", "alert", "alert", ""},
        {"the upgrade notice above everything", true, "Disk space is low!", true, false, 3000, "upgrade",
         "upgrade", "upgrade", "upgrade"},
    };
    for (const auto& c : cases) {
        ResetOptions();
        if (c.fSafeMode) {
            ASSERT_TRUE(SetArgIfUnset("-testsafemode", "1"));
        }
        SetStatusWarning(c.misc);
        // The flags are set directly, so no block tree is needed to test how the texts are chosen.
        fLargeWorkForkFound = c.fFork;
        fLargeWorkInvalidChainFound = c.fInvalid;
        SetAlertWarningScan(c.nAlertPriority ? AlertWarningScan(HeldAlert{c.nAlertPriority, "alert"})
                                             : AlertWarningScan());
        // The lambda captures its own copy of the string, since the installed function outlives
        // this pass of the loop.
        const std::string lighthouse = c.lighthouse;
        SetLighthouseWarningFunction([lighthouse] { return lighthouse; });
        EXPECT_EQ(GetWarnings("gui"), c.gui) << c.name;
        EXPECT_EQ(GetWarnings("statusbar"), c.statusbar) << c.name;
        EXPECT_EQ(GetWarnings("rpc"), c.rpc) << c.name;
    }
}

TEST_F(WarningTextsTest, AnUnknownAudienceIsAProgrammingError)
{
    // In this style the child process runs the test binary afresh instead of continuing from a
    // bare fork, which is unreliable once other threads have been started in the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected message is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(GetWarnings("log"), "GetWarnings\\(\\): invalid parameter");
}

} // namespace
