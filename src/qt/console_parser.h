// The debug console's command-line splitter: a line becomes words the way a small shell would
// split it (blanks between words, single and double quotes, backslash escapes). No state.
#ifndef ZORVANE_QT_CONSOLE_PARSER_H
#define ZORVANE_QT_CONSOLE_PARSER_H

#include <cstddef>
#include <string>
#include <vector>

// Appends the words of strCommand (read as bytes; blanks are space, tab and line feed) to args.
// Quotes do not end a word; an empty quoted string is an empty word. Inside double quotes a
// backslash escapes only a double quote and itself; inside single quotes it is an ordinary byte.
// False when the text ends inside quotes or right after a backslash (args then holds the words
// completed so far).
bool parseConsoleCommandLine(std::vector<std::string>& args, const std::string& strCommand);

// Where a word stands in the text: the bytes [begin, end), its quotes and escapes included.
struct ConsoleWordSpan {
    size_t begin;
    size_t end;
};

// As above, and, when spans is not null, the place of each word appended to it; a word the text
// leaves open (inside quotes or after a backslash) has one too, up to the end of the text.
bool parseConsoleCommandLine(std::vector<std::string>& args, std::vector<ConsoleWordSpan>* spans,
                             const std::string& strCommand);

#endif // ZORVANE_QT_CONSOLE_PARSER_H
