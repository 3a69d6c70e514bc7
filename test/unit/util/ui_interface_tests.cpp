/*
 * Checks the message style constants and the signals between the node and a user interface: what
 * happens without handlers, in which order handlers run and whose answer counts. Signals that
 * return an answer throw when nobody is connected, while plain notifications pass silently. Tests
 * with an interface object of their own lose their handlers along with it; the one on the global
 * object has to disconnect by hand.
 */
#include "util/ui_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UiInterface, StylesComposeFromTheirBits)
{
    EXPECT_EQ(CClientUIInterface::MSG_WARNING, 0x10000401u);
    EXPECT_EQ(CClientUIInterface::MSG_ERROR, 0x10000402u);
    // The style is added to the bits of MSG_ERROR without disturbing them: 0x10000402 with
    // 0x00040000 set gives 0x10040402.
    EXPECT_EQ(CClientUIInterface::MSG_ERROR | CClientUIInterface::STYLE_BUTTON_ABORT, 0x10040402u);
    EXPECT_EQ(CClientUIInterface::MSG_ERROR | CClientUIInterface::STYLE_SECURE, 0x50000402u);
    EXPECT_EQ(CT_NEW, 0);
    EXPECT_EQ(CT_UPDATED, 1);
    EXPECT_EQ(CT_DELETED, 2);
}

TEST(UiInterface, AskingSignalsThrowWithoutHandlers)
{
    CClientUIInterface ui;
    EXPECT_THROW(ui.ShowMessageBox("m", "c", CClientUIInterface::MSG_ERROR), boost::signals2::no_slots_error);
    EXPECT_THROW(ui.AskQuestion("m", "n", "c", 0), boost::signals2::no_slots_error);
    // The notifications need no handler.
    ui.InitMessage("loading");
    ui.NotifyNumConnectionsChanged(3);
    ui.BannedListChanged();
}

TEST(UiInterface, HandlersRunInConnectionOrderAndTheLastAnswerWins)
{
    CClientUIInterface ui;
    std::vector<std::string> calls;
    ui.ShowMessageBox.connect([&](const std::string& m, const std::string&, uint32_t) {
        calls.push_back("first " + m);
        return false;
    });
    ui.ShowMessageBox.connect([&](const std::string& m, const std::string&, uint32_t) {
        calls.push_back("second " + m);
        return true;
    });
    EXPECT_TRUE(ui.ShowMessageBox("hello", "", CClientUIInterface::MSG_WARNING));
    EXPECT_EQ(calls, (std::vector<std::string>{"first hello", "second hello"}));

    // True then false must give false, which rules out an "or" over the answers; the message box
    // above, with false then true, rules out an "and".
    ui.AskQuestion.connect([](const std::string&, const std::string&, const std::string&, uint32_t) { return true; });
    ui.AskQuestion.connect([](const std::string&, const std::string&, const std::string&, uint32_t) { return false; });
    EXPECT_FALSE(ui.AskQuestion("rebuild?", "rebuild", "", CClientUIInterface::MSG_ERROR));
}

TEST(UiInterface, TheGlobalObjectCarriesPointersThrough)
{
    // The variable's own address serves as a distinct non-null pointer. No block index lives
    // there, so it may be compared but not dereferenced.
    const CBlockIndex* seen = reinterpret_cast<const CBlockIndex*>(&seen);
    const CBlockIndex* got = nullptr;
    bool ibd = false;
    auto connection = uiInterface.NotifyBlockTip.connect([&](bool initial, const CBlockIndex* tip) {
        ibd = initial;
        got = tip;
    });
    uiInterface.NotifyBlockTip(true, seen);
    connection.disconnect();
    EXPECT_TRUE(ibd);
    EXPECT_EQ(got, seen);
}
