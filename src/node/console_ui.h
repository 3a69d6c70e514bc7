// The daemon's handlers of the user-interface signals: messages go to standard error and the
// debug log, every question is answered no, and start-up progress texts go to the debug log.
#ifndef ZORVANE_NODE_CONSOLE_UI_H
#define ZORVANE_NODE_CONSOLE_UI_H

#include <cstdint>
#include <string>

// The caption a console message is printed with: the translated "Error", "Warning" or
// "Information" when style (without STYLE_SECURE) is exactly MSG_ERROR, MSG_WARNING or
// MSG_INFORMATION, else caption as given (possibly empty).
std::string ConsoleCaption(const std::string& caption, uint32_t style);

// Writes "<caption>: <message>\n" to the debug log (unless style has STYLE_SECURE) and to
// standard error; a message that already starts with "<caption>: " is written as it is. Always
// false.
bool ConsoleMessageBox(const std::string& message, const std::string& caption, uint32_t style);
// Shows only the non-interactive message, as ConsoleMessageBox does; the answer is always no.
bool ConsoleQuestion(const std::string& message, const std::string& nonInteractiveMessage, const std::string& caption,
                     uint32_t style);
// Logs "init message: <message>\n", whatever the log quota of its site says.
void ConsoleInitMessage(const std::string& message);

// Connects the three handlers to uiInterface, after any handlers already there. Called once, by
// the daemon's entry, before anything can emit.
void ConnectConsoleUI();

#endif // ZORVANE_NODE_CONSOLE_UI_H
