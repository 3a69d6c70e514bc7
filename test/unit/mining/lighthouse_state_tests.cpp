// The node's Lighthouse state: loading "lighthouse.dat", accepting notices and saving them, the
// tip height with its warnings and their delivery, the mining gate and the chain warning.
#include "mining/lighthouse_state.h"

#include "chain/chain_warnings.h"
#include "chain/chainstate_globals.h"
#include "mining/lighthouse_file.h"
#include "mining/lighthouse_mining.h"
#include "mining/lighthouse_notify.h"
#include "util/scheduler.h"
#include "util/ui_interface.h"
#include "validation/lighthouse_tip.h"

#include "lighthouse_test_util.h"
#include "util/log_capture.h"

#include <boost/filesystem.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using lighthousetest::Body;
using lighthousetest::Bytes;
using lighthousetest::LighthouseScope;
using lighthousetest::ReadBytes;
using lighthousetest::Serialized;
using lighthousetest::WriteBytes;

// Counts matches that do not overlap, because the search goes on behind each one: "aa" occurs once
// in "aaa". The part must not be empty, or the search would never move forward.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++n;
    return n;
}

// Hands the notice to the node's state and turns the result into one string. A notice that is
// accepted changes that state, so the order of calls within a test matters.
std::string Refusal(const CLighthouseNotice& notice)
{
    std::string strError;
    return ProcessLighthouseNotice(notice, &strError) ? "accepted" : strError;
}

// Records the warning boxes the core shows: text and thread.
class BoxRecorder
{
public:
    // The slot runs on whichever thread delivers the warning, so it takes the lock before it
    // touches the lists. Recording the thread beside each message keeps both lists at the same
    // length and index.
    BoxRecorder()
        : connection(uiInterface.ShowMessageBox.connect([this](const std::string& message, const std::string& caption,
                                                               uint32_t style) {
              std::lock_guard<std::mutex> lock(mutex);
              EXPECT_EQ(caption, "");
              EXPECT_EQ(style, static_cast<uint32_t>(CClientUIInterface::MSG_WARNING));
              messages.push_back(message);
              threads.push_back(std::this_thread::get_id());
              changed.notify_all();
              return false;
          }))
    {
    }
    // The boxes so far, once there are at least n (or after a generous wait).
    std::vector<std::string> WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // On a timeout the list comes back shorter than n, so callers have to check its size
        // before they index it.
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return messages.size() >= n; });
        return messages;
    }
    // The boxes so far.
    std::vector<std::string> Shown() { return WaitFor(0); }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    std::vector<std::thread::id> threads;
    // Declared last, so it is connected when the mutex and the lists already exist and is
    // disconnected before they are destroyed.
    boost::signals2::scoped_connection connection;
};

// Every test runs on the regression-test network (the scope's data directory is that network's).
class LighthouseStateTest : public testing::Test
{
protected:
    void SetUp() override { SelectParams(CBaseChainParams::REGTEST); }
    // The selected network is global, so it is put back for the tests that run afterwards.
    void TearDown() override { SelectParams(CBaseChainParams::MAIN); }
};

// These texts contain the default version, 5020200, and the deadline that Body() uses when none is
// given, 1000. Changing either breaks the comparisons.
const std::string OUTDATED_PREFIX = "Kelbrin Lighthouse: this node (version 5020200) is out of date";
const std::string STOPPED_PREFIX = "Kelbrin Lighthouse: block 1000 reached - this out-of-date node has stopped";

TEST_F(LighthouseStateTest, LoadingWithoutAFileAndTheReportedVersion)
{
    {
        // The capture has to start first, because creating the scope is what loads the state and
        // writes the line.
        LogCapture log;
        LighthouseScope lighthouse;
        const std::string text = log.Finish();
        EXPECT_NE(text.find("Kelbrin Lighthouse: on (this node reports version 5020200)\n"), std::string::npos) << text;
        const CLighthouseStatus status = GetLighthouseStatus();
        EXPECT_FALSE(status.fHaveNotice);
        // No tip update has arrived yet, and -1 stands for that.
        EXPECT_EQ(status.nTipHeight, -1);
        EXPECT_EQ(GetLighthouseClientVersion(), 5020200);
        EXPECT_FALSE(fs::exists(lighthouse.DataPath()));
    }
    {
        LogCapture log;
        LighthouseScope lighthouse(
            lighthousetest::Options{{"-lighthouseclientversion", "5020100"}, {"-lighthousefuse", "1"}});
        EXPECT_NE(log.Finish().find("Kelbrin Lighthouse: on (this node reports version 5020100, fuse set)\n"),
                  std::string::npos);
        EXPECT_EQ(GetLighthouseClientVersion(), 5020100);
        EXPECT_TRUE(GetLighthouseStatus().fFuse);

        // Only regtest takes the reported version from the option.
        InitLighthouse(Params("main"));
        // The option still says 5020100 at this point, so the default value shows that it is
        // ignored on main.
        EXPECT_EQ(GetLighthouseClientVersion(), 5020200);
    }
}

TEST_F(LighthouseStateTest, TestNetworkHasNoKeyAndReadsNoFile)
{
    LighthouseScope lighthouse;
    // Puts a good file in place first. Otherwise the missing notice below would only show that
    // there was nothing to read.
    lighthouse.Hold(lighthouse.Signed(Body(1)));
    ASSERT_TRUE(fs::exists(lighthouse.DataPath()));
    LogCapture log;
    InitLighthouse(Params("test"));
    const std::string text = log.Finish();
    // The whole log is compared, so an additional line about reading the file would fail the test.
    EXPECT_EQ(text, "Kelbrin Lighthouse: no key for network test - switched off\n");
    EXPECT_FALSE(GetLighthouseStatus().fHaveNotice);
    EXPECT_EQ(Refusal(lighthouse.Signed(Body(2))), "Lighthouse has no key on this network");
}

// The sequence number must be strictly greater than the one held: after #3, both #3 and #2 are
// refused and #4 is taken.
TEST_F(LighthouseStateTest, AcceptsOnlyNewerNoticesAndSavesEachOne)
{
    LighthouseScope lighthouse;
    const CLighthouseNotice third = lighthouse.Signed(Body(3));
    {
        LogCapture log;
        EXPECT_EQ(Refusal(third), "accepted");
        EXPECT_NE(log.Finish().find("Kelbrin Lighthouse: new notice #3 - minimum version 5020300, deadline block 1000: "
                                    "Upgrade to 5.2.3\n"),
                  std::string::npos);
    }
    // The file holds the serialized notice and nothing else, with no header or checksum around it.
    EXPECT_EQ(ReadBytes(lighthouse.DataPath()), Serialized(third));
    // Saving goes through a temporary file that is renamed into place, so none may be left over.
    EXPECT_FALSE(fs::exists(LighthouseTemporaryPath(lighthouse.DataPath())));
    EXPECT_EQ(GetLighthouseNotice().nSequence, 3);

    EXPECT_EQ(Refusal(third), "already have notice #3 (this one is #3)");
    EXPECT_EQ(Refusal(lighthouse.Signed(Body(2))), "already have notice #3 (this one is #2)");
    EXPECT_EQ(Refusal(lighthouse.Signed(Body(4, 5020300, 1000, ""))), "accepted");
    EXPECT_EQ(GetLighthouseNotice().nSequence, 4);
    EXPECT_EQ(ReadBytes(lighthouse.DataPath()), Serialized(GetLighthouseNotice()));

    // A refused notice writes nothing; a null error pointer is allowed.
    CLighthouseNotice foreign = lighthouse.Signed(Body(9));
    // Changed after signing, so the signature is wrong too, but the coin is checked earlier and
    // gives the message.
    foreign.strCoin = "qvxo";
    EXPECT_EQ(Refusal(foreign), "notice is for a different coin (qvxo)");
    EXPECT_FALSE(ProcessLighthouseNotice(lighthouse.Signed(Body(1)), nullptr));
    EXPECT_EQ(GetLighthouseNotice().nSequence, 4);
}

TEST_F(LighthouseStateTest, RestartLoadsTheSavedNoticeAndIgnoresBadFiles)
{
    LighthouseScope lighthouse;
    const CLighthouseNotice notice = lighthouse.Signed(Body(5));
    lighthouse.Hold(notice);
    const Bytes saved = ReadBytes(lighthouse.DataPath());
    {
        LogCapture log;
        // Loads the state anew from the file, as a restart would.
        lighthouse.Load();
        EXPECT_NE(log.Finish().find("Kelbrin Lighthouse: loaded notice #5 (minimum version 5020300, deadline block "
                                    "1000)\n"),
                  std::string::npos);
        EXPECT_EQ(GetLighthouseNotice().nSequence, 5);
    }
    // Bytes behind the notice are ignored when the file is read.
    Bytes longer = saved;
    longer.push_back(0x00);
    WriteBytes(lighthouse.DataPath(), longer);
    lighthouse.Load();
    EXPECT_EQ(GetLighthouseNotice().nSequence, 5);

    CLighthouseNotice otherCoin = notice;
    otherCoin.strCoin = "XYZ";
    CKey other;
    other.MakeNewKey(true);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string line;
    };
    // Every row is a file that must not be used. The node still comes up switched on, only without
    // a notice, and the log line gives the reason.
    const std::vector<Case> cases = {
        {"empty", Bytes(), "Kelbrin Lighthouse: could not read saved notice: CAutoFile::read: end of file"},
        {"truncated", Bytes(saved.begin(), saved.end() - 5),
         "Kelbrin Lighthouse: could not read saved notice: CAutoFile::read: end of file"},
        {"signed by another key", Serialized(lighthousetest::SignedWith(Body(5), other, "regtest")),
         "Kelbrin Lighthouse: ignoring saved notice: bad signature (not signed by Kelbrin)"},
        {"another coin", Serialized(otherCoin), "Kelbrin Lighthouse: ignoring saved notice: notice is for a different "
                                                "coin (XYZ)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(lighthouse.DataPath(), c.bytes);
        LogCapture log;
        lighthouse.Load();
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_NE(text.find("Kelbrin Lighthouse: on (this node reports version 5020200)\n"), std::string::npos);
        // Notice #5 was in memory before the first of these loads, so this also shows that a
        // failed load does not keep the earlier notice.
        EXPECT_FALSE(GetLighthouseStatus().fHaveNotice);
        EXPECT_EQ(ReadBytes(lighthouse.DataPath()), c.bytes); // untouched
    }
}

TEST_F(LighthouseStateTest, FailedSaveKeepsTheOldFileAndTheNewNotice)
{
    LighthouseScope lighthouse;
    const fs::path path = lighthouse.DataPath();
    const fs::path temporary = LighthouseTemporaryPath(path);
    lighthouse.Hold(lighthouse.Signed(Body(1)));
    const Bytes old = ReadBytes(path);

    // The temporary name cannot be written: the save fails before anything is renamed.
    fs::create_directory(temporary);
    {
        LogCapture log;
        lighthouse.Hold(lighthouse.Signed(Body(2)));
        EXPECT_NE(log.Finish().find("Kelbrin Lighthouse: could not save notice to " + temporary.string() + "\n"),
                  std::string::npos);
    }
    EXPECT_EQ(ReadBytes(path), old);
    // The notice takes effect in memory although it could not be stored. Until a later save works,
    // memory holds #2 and the file #1.
    EXPECT_EQ(GetLighthouseNotice().nSequence, 2);
    fs::remove(temporary);

    // The rename fails after a full write: the temporary file is deleted, what was there stays.
    fs::remove(path);
    // The target is now a directory with something in it, which a file cannot replace by renaming.
    fs::create_directories(path / "in-the-way");
    {
        LogCapture log;
        lighthouse.Hold(lighthouse.Signed(Body(3)));
        EXPECT_NE(log.Finish().find("Kelbrin Lighthouse: could not save notice to " + temporary.string() + "\n"),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::is_directory(path / "in-the-way"));
    EXPECT_EQ(GetLighthouseNotice().nSequence, 3);
    fs::remove_all(path);

    // The next save works again; a restart finds the last notice.
    lighthouse.Hold(lighthouse.Signed(Body(4)));
    // Notices #2 and #3 never reached the disk, so finding #4 proves that saving recovered.
    lighthouse.Load();
    EXPECT_EQ(GetLighthouseNotice().nSequence, 4);
}

// Takes the tip across the deadline of 1000 in both directions. The gate and the chain warning
// follow the current height, while each of the two boxes is shown once per notice.
TEST_F(LighthouseStateTest, TipHeightDrivesTheGateTheWarningAndTheOneTimeWarnings)
{
    LighthouseScope lighthouse;
    BoxRecorder boxes;
    SetLighthouseTipHeight(999); // through the tip-update hook the state installed
    EXPECT_EQ(GetLighthouseStatus().nTipHeight, 999);
    EXPECT_EQ(GetWarnings("rpc"), "");

    {
        LogCapture log;
        lighthouse.Hold(lighthouse.Signed(Body(1)));
        const std::string text = log.Finish();
        EXPECT_EQ(CountOf(text, OUTDATED_PREFIX), 1u) << text;
    }
    // At height 999 the node is out of date but still one block short of the deadline, so only the
    // first of the two warnings appears.
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NO_THROW(CheckLighthouseMining());
    EXPECT_EQ(GetWarnings("rpc").rfind("Kelbrin Lighthouse: a new version is available", 0), 0u);
    EXPECT_EQ(GetWarnings("statusbar"), GetWarnings("rpc"));

    // The deadline counts as reached at its own height and not one block later.
    SetLighthouseTipHeight(1000);
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown().back().rfind(STOPPED_PREFIX, 0), 0u);
    try {
        CheckLighthouseMining();
        ADD_FAILURE() << "mining work handed out past the deadline";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Kelbrin Lighthouse: this node is out of date (version 5020200", 0), 0u);
    }
    EXPECT_EQ(GetWarnings("rpc").rfind("Kelbrin Lighthouse: UPGRADE REQUIRED", 0), 0u);

    // A reorganisation below the deadline lifts the stop; nothing is warned again either way.
    SetLighthouseTipHeight(999);
    EXPECT_NO_THROW(CheckLighthouseMining());
    SetLighthouseTipHeight(1001);
    EXPECT_THROW(CheckLighthouseMining(), std::runtime_error);
    // Still the same two boxes after going 1000, 999, 1001.
    EXPECT_EQ(boxes.Shown().size(), 2u);

    // A newer notice re-arms both; past its deadline already, both come at once, in order.
    lighthouse.Hold(lighthouse.Signed(Body(2)));
    const std::vector<std::string> all = boxes.Shown();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].rfind(OUTDATED_PREFIX, 0), 0u);
    EXPECT_EQ(all[3].rfind(STOPPED_PREFIX, 0), 0u);

    // The warnings are not stored: a restart gives them again at the first tip update.
    lighthouse.Load();
    EXPECT_EQ(GetLighthouseStatus().nTipHeight, -1);
    // The loaded notice's deadline is 1000, but with the height unknown it does not count as
    // passed and mining stays allowed.
    EXPECT_NO_THROW(CheckLighthouseMining());
    SetLighthouseTipHeight(1000);
    // Four boxes from before the restart and two given again.
    EXPECT_EQ(boxes.Shown().size(), 6u);
}

// Covers the two ways a node keeps handing out work at the deadline: the fuse on an outdated node,
// and a version that meets the minimum.
TEST_F(LighthouseStateTest, FuseAndAnUpToDateNode)
{
    {
        LighthouseScope lighthouse(lighthousetest::Options{{"-lighthousefuse", "1"}});
        BoxRecorder boxes;
        // The height is set before there is a notice, so both warnings come when the notice
        // arrives.
        SetLighthouseTipHeight(1000);
        lighthouse.Hold(lighthouse.Signed(Body(1)));
        const std::vector<std::string> shown = boxes.Shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1], "Kelbrin Lighthouse: block 1000 reached - this node is out of date, but -lighthousefuse is "
                            "set so it keeps giving out mining work.");
        EXPECT_NO_THROW(CheckLighthouseMining());
        const CLighthouseStatus status = GetLighthouseStatus();
        EXPECT_TRUE(status.fPastDeadline && status.fMiningAllowed);
        EXPECT_FALSE(IsPeerOutdated("/QVXO:1.0.0/")); // an out-of-date node ignores nobody
    }
    {
        LighthouseScope lighthouse;
        BoxRecorder boxes;
        SetLighthouseTipHeight(1000);
        // The minimum equals the version this node has, and that is enough: only a lower version
        // is out of date.
        lighthouse.Hold(lighthouse.Signed(Body(1, 5020200)));
        EXPECT_NO_THROW(CheckLighthouseMining());
        EXPECT_EQ(GetWarnings("rpc"), "");
        // The version in the peer's string is compared with the minimum on the same scale: 5.2.1
        // is 5020100 and falls below 5020200, while 5.2.2 is exactly 5020200 and passes.
        EXPECT_TRUE(IsPeerOutdated("/QVXO:5.2.1/"));
        EXPECT_FALSE(IsPeerOutdated("/QVXO:5.2.2/"));
        SetLighthouseTipHeight(999);
        // The same peer is no longer outdated one block below the deadline, so the check depends
        // on the height as well as on the version.
        EXPECT_FALSE(IsPeerOutdated("/QVXO:5.2.1/"));
        EXPECT_TRUE(boxes.Shown().empty());
    }
}

TEST_F(LighthouseStateTest, TipWarningsGoToTheSchedulerInOrder)
{
    LighthouseScope lighthouse;
    BoxRecorder boxes;
    // Sent before a scheduler is set, so this first box is shown on the current thread.
    lighthouse.Hold(lighthouse.Signed(Body(1, 5020300, 1000, "first")));
    ASSERT_EQ(boxes.Shown().size(), 1u);

    CScheduler scheduler;
    SetLighthouseScheduler(&scheduler);
    {
        // As the tip update does: under cs_main. Nothing is delivered on this thread.
        LOCK(cs_main);
        SetLighthouseTipHeight(1000);
        // The scheduler's thread has not been started, so a second box at this point could only
        // have come from the current thread.
        EXPECT_EQ(boxes.Threads().size(), 1u);
    }
    boost::thread servicing([&] { scheduler.ServiceQueue(); });
    const std::vector<std::string> shown = boxes.WaitFor(2);
    // The argument lets the queue drain before the service thread ends, so the join below does not
    // cut off a pending task.
    scheduler.Stop(true);
    servicing.join();
    // The scheduler is a local variable, so the state must forget the pointer before the function
    // ends.
    SetLighthouseScheduler(nullptr);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].rfind(STOPPED_PREFIX, 0), 0u);
    EXPECT_NE(boxes.Threads()[1], std::this_thread::get_id());
}

TEST(LighthouseNotificationQueue, DeliversInPostingOrderAcrossThreads)
{
    CLighthouseNotificationQueue queue;
    std::vector<std::string> delivered;
    queue.Post({"a", "b"});
    // The join comes before anything else touches the list, so it is used by one thread at a time
    // and needs no lock.
    std::thread other([&] { queue.DeliverPending([&](const std::string& m) { delivered.push_back(m); }); });
    other.join();
    queue.Post({"c"});
    queue.Post({});
    queue.DeliverPending([&](const std::string& m) { delivered.push_back(m); });
    // Everything has been delivered already, so this must find nothing. A second delivery would
    // show up with "again" in front.
    queue.DeliverPending([&](const std::string& m) { delivered.push_back("again " + m); });
    EXPECT_EQ(delivered, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(LighthouseStateTest, AlertNotifyGetsEachWarningOnceSanitisedAndQuoted)
{
    LighthouseScope lighthouse;
    const fs::path out = GetDataDirectory(true) / "notified.txt";
    // The command appends, so each warning adds one line to the file and the lines can be counted.
    ForceSetArg("-alertnotify", "echo %s >> " + out.string());
    SetLighthouseTipHeight(1000);
    // The tip is already at the deadline, so both warnings are sent here, and the update to 1001
    // below adds none.
    lighthouse.Hold(lighthouse.Signed(Body(1, 5020300, 1000, "Get it <now>; 'quoted' $HOME")));
    SetLighthouseTipHeight(1001);

    std::string text;
    // The command runs on its own time, so the file is polled for up to 3000 * 10 ms = 30 seconds,
    // and the loop ends as soon as two lines are there.
    for (int i = 0; i < 3000 && CountOf(text, "\n") < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Bytes bytes = ReadBytes(out);
        text.assign(bytes.begin(), bytes.end());
    }
    // Removed before the fatal check below, so a failure does not leave the command set for later
    // tests.
    ForceRemoveArg("-alertnotify");
    ASSERT_EQ(CountOf(text, "\n"), 2u) << text;
    // The angle brackets, the quotes and the dollar sign are dropped from the message. The
    // semicolon stays, and it is the quoting that keeps the shell from ending the command there.
    EXPECT_NE(text.find("Kelbrin says: Get it now; quoted HOME Mining work stops at block 1000."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Kelbrin Lighthouse: block 1000 reached - this out-of-date node has stopped giving out mining "
                        "work. Please upgrade. Kelbrin says: Get it now; quoted HOME\n"),
              std::string::npos)
        << text;
}

} // namespace
