/*
 * Checks the message handlers used when there is no graphical interface: what they write to
 * standard error and to the debug log, and what they return. Most tests call the handlers
 * directly; the last one connects them to the global uiInterface and goes through InitError,
 * InitWarning and the signals. A message box or question on the console cannot be answered, so the
 * result is false unless a handler connected later says otherwise.
 */
#include "node/console_ui.h"

#include "node/init_reporting.h"
#include "util/ui_interface.h"

#include "util/log_capture.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

using UI = CClientUIInterface;

// What one console message wrote: to the debug log and to standard error.
struct Written {
    std::string log;
    std::string err;
    bool result;
};

// Captures both outputs around a single call. GetCapturedStderr also ends the capture, and it has
// to, because googletest allows just one capture of standard error at a time.
Written ShowOnConsole(const std::string& message, const std::string& caption, uint32_t style)
{
    LogCapture log;
    testing::internal::CaptureStderr();
    const bool result = ConsoleMessageBox(message, caption, style);
    Written written{"", testing::internal::GetCapturedStderr(), result};
    written.log = log.Finish();
    return written;
}

TEST(ConsoleUI, CaptionAndStreamsPerStyle)
{
    // A style that equals MSG_ERROR, MSG_WARNING or MSG_INFORMATION, apart from the secure bit,
    // sets its own caption and overrides the caller's. With any other bit added the caller's
    // caption is used, even if empty, which leaves the line starting with a colon.
    const struct {
        uint32_t style;
        const char* caption;
        const char* printed;
        bool logged;
    } cases[] = {
        {UI::MSG_ERROR, "ignored", "Error: m\n", true},
        {UI::MSG_WARNING, "", "Warning: m\n", true},
        {UI::MSG_INFORMATION, "ignored", "Information: m\n", true},
        // The database question of start-up: not exactly MSG_ERROR, so its empty caption stays.
        {UI::MSG_ERROR | UI::STYLE_BUTTON_ABORT, "", ": m\n", true},
        {0x10040402, "Question", "Question: m\n", true},
        // Secure texts never reach the log; the bit does not count for the caption.
        {UI::MSG_ERROR | UI::STYLE_SECURE, "", "Error: m\n", false},
        {0x50000402, "x", "Error: m\n", false},
        {UI::STYLE_ICON_WARNING, "Own", "Own: m\n", true},
    };
    for (const auto& c : cases) {
        const Written written = ShowOnConsole("m", c.caption, c.style);
        EXPECT_FALSE(written.result);
        EXPECT_EQ(written.err, c.printed) << std::hex << c.style;
        EXPECT_EQ(written.log, c.logged ? c.printed : "") << std::hex << c.style;
    }
}

TEST(ConsoleUI, AMessageThatOpensWithItsCaptionGetsNoSecond)
{
    // The text is compared with the caption of its own style, so "Warning: w" shown as an error
    // still gets "Error: " in front.
    const struct {
        const char* message;
        uint32_t style;
        const char* printed;
    } cases[] = {
        {"Error: Disk space is low!", UI::MSG_ERROR, "Error: Disk space is low!\n"},
        {"Warning: odd", UI::MSG_WARNING, "Warning: odd\n"},
        // Only the whole caption with its colon and blank counts.
        {"Error:x", UI::MSG_ERROR, "Error: Error:x\n"},
        {"Errors: many", UI::MSG_ERROR, "Error: Errors: many\n"},
        {"Warning: w", UI::MSG_ERROR, "Error: Warning: w\n"},
    };
    for (const auto& c : cases) {
        const Written written = ShowOnConsole(c.message, "", c.style);
        EXPECT_EQ(written.err, c.printed) << c.message;
        EXPECT_EQ(written.log, c.printed) << c.message;
    }
}

TEST(ConsoleUI, QuestionsAreAnsweredNoWithTheNonInteractiveText)
{
    LogCapture log;
    testing::internal::CaptureStderr();
    // The first text asks for a choice that nobody can make here. The second one, which says what
    // to do instead, is printed.
    EXPECT_FALSE(ConsoleQuestion("Rebuild now?", "Rebuild needed", "", UI::MSG_ERROR | UI::STYLE_BUTTON_ABORT));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ": Rebuild needed\n");
    EXPECT_EQ(log.Finish(), ": Rebuild needed\n");
}

TEST(ConsoleUI, ProgressTextsGoToTheLog)
{
    LogCapture log;
    ConsoleInitMessage("Done loading");
    EXPECT_EQ(log.Finish(), "init message: Done loading\n");
}

TEST(ConsoleUI, ConnectedHandlersServeTheCoreAndALaterHandlerDecides)
{
    ConnectConsoleUI();
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InitError("broken"));
    // The console handler returns false for both calls, so the true here is InitWarning's own
    // result: a warning lets start-up go on, an error does not.
    EXPECT_TRUE(InitWarning("odd"));
    EXPECT_FALSE(uiInterface.AskQuestion("q", "nq", "", UI::MSG_WARNING));
    uiInterface.InitMessage("Loading");
    {
        // The signal calls both handlers and returns the result of the last one connected. The
        // console therefore still prints "Error: again" while the answer becomes true. The
        // connection ends with this block.
        boost::signals2::scoped_connection yes =
            uiInterface.ShowMessageBox.connect([](const std::string&, const std::string&, uint32_t) { return true; });
        EXPECT_TRUE(uiInterface.ShowMessageBox("again", "", UI::MSG_ERROR));
    }
    // The progress text is missing here and present in the log below, since it goes to the log
    // alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: broken\nWarning: odd\nWarning: nq\nError: again\n");
    EXPECT_EQ(log.Finish(), "Error: broken\nWarning: odd\nWarning: nq\ninit message: Loading\nError: again\n");
    // uiInterface outlives the test, and handlers left connected would write to standard error and
    // the log during later tests.
    uiInterface.ShowMessageBox.disconnect_all_slots();
    uiInterface.AskQuestion.disconnect_all_slots();
    uiInterface.InitMessage.disconnect_all_slots();
}

} // namespace
