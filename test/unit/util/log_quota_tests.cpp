#include "util/log_quota.h"

#include "util/log_capture.h"

#include "util/arguments.h"
#include "util/log.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t BUDGET = 1000;
constexpr int64_t HOUR = 3600LL * 1000000;
constexpr size_t MAX_SITES = 8;
// 2009-02-13 23:31:30 UTC, the log's clock in these tests; the quota's window ends an hour later.
constexpr int64_t MOCK_TIME = 1234567890;
const std::string LINE = std::string(99, 'x') + "\n"; // 100 bytes

void ParseDebug(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"zorvaned"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Lines from a site named as if it were a place in the node's source.
LogFormat At(const char* file, int line, const char* text = "%s") { return LogFormat(text, file, line); }

// The core's lines charged to a quota of BUDGET bytes an hour on a clock the test moves; its notes
// go to the log (and a mirror) as the process's own quota writes them.
class LogQuotaTest : public testing::Test
{
protected:
    LogQuotaTest()
        : quota(BUDGET, HOUR, MAX_SITES, [this] { return now.load(); },
                [](const std::string& note, FILE* mirror) {
                    WriteLogString(note);
                    if (mirror) std::fputs(note.c_str(), mirror);
                })
    {
        fDebug = false;
        SetMockTime(MOCK_TIME);
        SetLogQuotaForTest(&quota);
    }
    ~LogQuotaTest() override
    {
        SetLogQuotaForTest(nullptr);
        SetMockTime(0);
        fDebug = false;
        WipeArg("-debug");
    }

    // n lines of 100 bytes from the site; the number written.
    int Flood(const char* file, int line, int n)
    {
        int nWritten = 0;
        for (int i = 0; i < n; ++i) nWritten += LogPrintf(At(file, line), LINE) > 0 ? 1 : 0;
        return nWritten;
    }

    std::atomic<int64_t> now{5 * HOUR};
    LogQuota quota;
};

const std::string SUPPRESSED_A = "src/p2p/a.cpp:10 \"%s\": more than 1000 bytes logged within 60 minutes; its lines "
                                 "are suppressed until 2009-02-14 00:31:30\n";

TEST_F(LogQuotaTest, ASiteWritesItsQuotaANoteAndAtTheWindowsEndTheCount)
{
    LogCapture log;
    // 1000 bytes fill the quota; the eleventh line passes it and is still written, then the note.
    EXPECT_EQ(Flood("/build/src/p2p/a.cpp", 10, 11), 11);
    std::string expected;
    for (int i = 0; i < 11; ++i) expected += LINE;
    EXPECT_EQ(log.Finish(), expected + SUPPRESSED_A);

    LogCapture suppressed;
    now += HOUR / 2;
    EXPECT_EQ(Flood("/build/src/p2p/a.cpp", 10, 500), 0);
    // Another site is not touched by it.
    EXPECT_GT(LogPrintf(At("/build/src/p2p/b.cpp", 20), "b\n"), 0);
    // The window is the hour from the site's first line: a microsecond before its end nothing changes.
    now += HOUR / 2 - 1;
    EXPECT_EQ(Flood("/build/src/p2p/a.cpp", 10, 1), 0);
    EXPECT_EQ(suppressed.Finish(), "b\n");

    // The end of the window is told with the count by the next line written, of any site.
    LogCapture ended;
    now += 1;
    EXPECT_GT(LogPrintf(At("/build/src/p2p/b.cpp", 20), "b again\n"), 0);
    EXPECT_EQ(Flood("/build/src/p2p/a.cpp", 10, 2), 2);
    EXPECT_EQ(ended.Finish(), "src/p2p/a.cpp:10 \"%s\": 501 similar lines suppressed\nb again\n" + LINE + LINE);
}

TEST_F(LogQuotaTest, AWindowEndsOnTheClockAloneAndAtTheStop)
{
    LogCapture log;
    Flood("src/p2p/a.cpp", 10, 20);
    now += HOUR;
    ExpireLogQuota(); // the node's minute timer
    Flood("src/p2p/a.cpp", 10, 20);
    FlushLogQuota();  // the stop
    FlushLogQuota();  // nothing more to tell
    const std::string text = log.Finish();
    EXPECT_EQ(CountOf(text, "src/p2p/a.cpp:10 \"%s\": 9 similar lines suppressed\n"), 2u) << text;
    EXPECT_EQ(CountOf(text, "its lines are suppressed until"), 2u);
    EXPECT_EQ(CountOf(text, LINE), 22u);
}

TEST_F(LogQuotaTest, LinesOfACategoryBeingLoggedAreNotLimited)
{
    const std::string NET_LINE = "net " + LINE;
    struct Case {
        std::vector<std::string> debug;
        bool fCategoryWritten; // all 100 "net" lines
        bool fPlainLimited;    // the lines written whatever the categories say
    };
    const std::vector<Case> cases = {
        {{"-debug=net"}, true, true},
        {{"-debug=mempool"}, false, true},
        {{"-debug"}, true, false},
        {{"-debug=1"}, true, false},
    };
    int nLine = 100;
    for (const Case& c : cases) {
        ParseDebug(c.debug);
        fDebug = true;
        std::string text;
        // Categories are read per thread: a fresh one sees the new "-debug" values.
        std::thread([&] {
            LogCategoryEnabled("net"); // logs the categories it turns on
            LogCapture log;
            for (int i = 0; i < 100; ++i) LogPrint("net", At("src/net/net.cpp", nLine), NET_LINE);
            Flood("src/net/plain.cpp", nLine, 100);
            text = log.Finish();
        }).join();
        fDebug = false;
        EXPECT_EQ(CountOf(text, NET_LINE), c.fCategoryWritten ? 100u : 0u) << c.debug[0];
        EXPECT_EQ(CountOf(text, LINE) - CountOf(text, NET_LINE), c.fPlainLimited ? 11u : 100u) << c.debug[0];
        EXPECT_EQ(CountOf(text, "suppressed until"), c.fPlainLimited ? 1u : 0u) << c.debug[0];
        ++nLine; // a fresh site for each case
    }
}

TEST_F(LogQuotaTest, SitesBeyondTheTableShareOneQuota)
{
    LogCapture log;
    // The table holds eight sites; a ninth and a tenth share the rest's quota.
    for (int line = 1; line <= 8; ++line) Flood("src/a.cpp", line, 1);
    EXPECT_EQ(Flood("src/a.cpp", 9, 20), 11);
    EXPECT_EQ(Flood("src/a.cpp", 10, 1), 0);
    EXPECT_EQ(Flood("src/a.cpp", 1, 1), 1);
    const std::string text = log.Finish();
    EXPECT_NE(text.find(LINE + "other log sites: more than 1000 bytes"), std::string::npos) << text;
}

TEST_F(LogQuotaTest, EachKeyOfASiteHasAQuotaOfItsOwn)
{
    LogCapture log;
    static const char* const SX = "sx";
    static const char* const GOVOBJVOTE = "govobjvote";
    auto flood = [](const char* key, int n) {
        int nWritten = 0;
        for (int i = 0; i < n; ++i) nWritten += LogPrintf(WithQuotaKey(At("src/p2p/m.cpp", 5), key), LINE) > 0;
        return nWritten;
    };
    // A flood of one kind fills its own quota and mutes only that kind.
    EXPECT_EQ(flood(SX, 100), 11);
    EXPECT_EQ(flood(GOVOBJVOTE, 3), 3);
    EXPECT_EQ(Flood("src/p2p/m.cpp", 5, 3), 3); // the site without a key is a quota of its own too
    EXPECT_EQ(flood(SX, 1), 0);
    const std::string text = log.Finish();
    EXPECT_EQ(CountOf(text, "src/p2p/m.cpp:5 [sx] \"%s\": more than 1000 bytes"), 1u) << text;
    EXPECT_EQ(CountOf(text, "suppressed until"), 1u) << text;
}

TEST_F(LogQuotaTest, ErrorLinesAndExceptionReportsKeepTheQuotaOfTheirSite)
{
    LogCapture log;
    testing::internal::CaptureStderr();
    int nErrors = 0;
    for (int i = 0; i < 100; ++i) {
        nErrors += LogError(At("src/x.cpp", 1, "bad thing %03d of a long run of them"), i) ? 1 : 0;
    }
    const std::runtime_error e(std::string(600, 'u'));
    for (int i = 0; i < 100; ++i) PrintExceptionReport(&e, "ProcessMessages()", LogSite{"src/p2p/y.cpp", 7});
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = log.Finish();

    EXPECT_EQ(nErrors, 0); // false, always
    EXPECT_NE(text.find("ERROR: bad thing 000 of a long run of them\n"), std::string::npos);
    EXPECT_EQ(CountOf(text, "ERROR: bad thing"), 24u); // 43 bytes each
    // A report is over 600 bytes: the second passes the quota, on standard error as in the log.
    for (const std::string& out : {text, err}) {
        EXPECT_EQ(CountOf(out, "EXCEPTION: St13runtime_error"), 2u) << out;
        EXPECT_EQ(CountOf(out, "src/p2p/y.cpp:7 \"exception report of ProcessMessages()\": more than 1000 bytes"),
                  1u)
            << out;
    }
    EXPECT_EQ(CountOf(err, "bad thing"), 0u);

    // Its count goes to standard error too.
    testing::internal::CaptureStderr();
    LogCapture flushed;
    FlushLogQuota();
    EXPECT_EQ(flushed.Finish(), "src/x.cpp:1 \"bad thing %03d of a long run of them\": 76 similar lines suppressed\n"
                                "src/p2p/y.cpp:7 \"exception report of ProcessMessages()\": 98 similar lines "
                                "suppressed\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "src/p2p/y.cpp:7 \"exception report of ProcessMessages()\": 98 similar lines suppressed\n");
}

TEST_F(LogQuotaTest, LinesFromManyThreadsAtOneSiteStayWithinOneNote)
{
    LogCapture log;
    std::atomic<int> nWritten{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&] { nWritten += Flood("src/a.cpp", 1, 1000); });
    for (std::thread& thread : threads) thread.join();
    const std::string text = log.Finish();
    // Lines let through together may each be written before the one that passed the quota is charged.
    EXPECT_GE(nWritten.load(), 11);
    EXPECT_LE(nWritten.load(), 14);
    EXPECT_EQ(CountOf(text, "suppressed until"), 1u);
    EXPECT_EQ(CountOf(text, LINE), static_cast<size_t>(nWritten.load()));
}

TEST(LogSiteNameTest, NamesTheSourceFileLineAndTextStart)
{
    struct Case {
        const char* file;
        const char* format;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"/home/me/zorvane/src/p2p/process_messages.cpp", "%s(%s, %u bytes) FAILED peer=%d\n",
         "src/p2p/process_messages.cpp:42 \"%s(%s, %u bytes) FAILED peer=%d\""},
        {"src/util/log.cpp", "debug turned on:\n", "src/util/log.cpp:42 \"debug turned on:\""},
        {"/tmp/test/unit/util/log_quota_tests.cpp", "", "log_quota_tests.cpp:42"},
        {"log.h", "\n\n****\n%s\n", "log.h:42 \"****\""},
        {"src/a.cpp", "CMasternodeMan::ProcessVerifyBroadcast -- can't find masternode1 %s\n",
         "src/a.cpp:42 \"CMasternodeMan::ProcessVerifyBroadcast -...\""},
    };
    for (const Case& c : cases) EXPECT_EQ(LogSiteName(LogSite{c.file, 42}, c.format), c.name) << c.file;
}

} // namespace
