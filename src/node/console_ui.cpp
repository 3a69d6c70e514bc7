#include "node/console_ui.h"

#include "util/format.h"
#include "util/log.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <cstdio>

std::string ConsoleCaption(const std::string& caption, uint32_t style)
{
    switch (style & ~CClientUIInterface::STYLE_SECURE) {
    case CClientUIInterface::MSG_ERROR:
        return TranslateText("Error");
    case CClientUIInterface::MSG_WARNING:
        return TranslateText("Warning");
    case CClientUIInterface::MSG_INFORMATION:
        return TranslateText("Information");
    default:
        return caption;
    }
}

bool ConsoleMessageBox(const std::string& message, const std::string& caption, uint32_t style)
{
    // A message that already opens with its caption ("Error: Disk space is low!") gets no second one.
    const std::string strCaption = ConsoleCaption(caption, style) + ": ";
    const bool fHasCaption = message.compare(0, strCaption.size(), strCaption) == 0;
    const std::string line = (fHasCaption ? "" : strCaption) + message + "\n";
    if (!(style & CClientUIInterface::STYLE_SECURE)) LogPrintf("%s", line);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return false;
}

bool ConsoleQuestion(const std::string& /* message */, const std::string& nonInteractiveMessage,
                     const std::string& caption, uint32_t style)
{
    return ConsoleMessageBox(nonInteractiveMessage, caption, style);
}

void ConsoleInitMessage(const std::string& message)
{
    // Only the node's own start-up and wallet report progress, and whoever waits for the start-up
    // to end waits for "Done loading" after thousands of key-pool steps: no quota for these.
    WriteLogString(FormatToString("init message: %s\n", message));
}

void ConnectConsoleUI()
{
    uiInterface.ShowMessageBox.connect(ConsoleMessageBox);
    uiInterface.AskQuestion.connect(ConsoleQuestion);
    uiInterface.InitMessage.connect(ConsoleInitMessage);
}
