/*
 * Splits a command line in one pass with a small state machine, one byte at a time. The current
 * word collects in curarg and moves to args at a blank or at the end of the text. New words are
 * appended, so the caller must pass empty vectors to get only this line's words.
 */
#include "qt/console_parser.h"

namespace {

enum class ParseState {
    BetweenWords,
    InWord,
    SingleQuoted,
    DoubleQuoted,
    EscapedOutsideQuotes,
    EscapedInDoubleQuotes,
};

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

} // namespace

bool parseConsoleCommandLine(std::vector<std::string>& args, const std::string& strCommand)
{
    return parseConsoleCommandLine(args, nullptr, strCommand);
}

bool parseConsoleCommandLine(std::vector<std::string>& args, std::vector<ConsoleWordSpan>* spans,
                             const std::string& strCommand)
{
    ParseState state = ParseState::BetweenWords;
    std::string curarg;
    size_t wordBegin = 0;
    for (size_t pos = 0; pos < strCommand.size(); ++pos) {
        const char ch = strCommand[pos];
        // Set before the byte is interpreted, so an opening quote or backslash belongs to the
        // word's span.
        if (state == ParseState::BetweenWords && !IsBlank(ch)) wordBegin = pos;
        switch (state) {
        case ParseState::BetweenWords:
        case ParseState::InWord:
            if (IsBlank(ch)) {
                if (state == ParseState::InWord) {
                    args.push_back(curarg);
                    curarg.clear();
                    if (spans) spans->push_back({wordBegin, pos});
                }
                state = ParseState::BetweenWords;
            } else if (ch == '"') {
                state = ParseState::DoubleQuoted;
            } else if (ch == '\'') {
                state = ParseState::SingleQuoted;
            } else if (ch == '\\') {
                state = ParseState::EscapedOutsideQuotes;
            } else {
                curarg += ch;
                state = ParseState::InWord;
            }
            break;
        case ParseState::SingleQuoted:
            if (ch == '\'') {
                // Closing a quote returns to InWord, not BetweenWords. That joins a"b c"d into the
                // single word ab cd, and makes '' an empty word instead of nothing.
                state = ParseState::InWord;
            } else {
                curarg += ch;
            }
            break;
        case ParseState::DoubleQuoted:
            if (ch == '"') {
                state = ParseState::InWord;
            } else if (ch == '\\') {
                state = ParseState::EscapedInDoubleQuotes;
            } else {
                curarg += ch;
            }
            break;
        case ParseState::EscapedOutsideQuotes:
            curarg += ch;
            state = ParseState::InWord;
            break;
        case ParseState::EscapedInDoubleQuotes:
            // Only a double quote and the backslash itself are escaped; elsewhere it stays.
            if (ch != '"' && ch != '\\') curarg += '\\';
            curarg += ch;
            state = ParseState::DoubleQuoted;
            break;
        }
    }
    // An unfinished word gets a span but is not added to args, so after a failure spans can be one
    // longer. The text foo 'b gives the word foo, the spans [0, 3) and [4, 6), and false.
    if (state != ParseState::BetweenWords && spans) spans->push_back({wordBegin, strCommand.size()});
    switch (state) {
    case ParseState::BetweenWords:
        return true;
    case ParseState::InWord:
        args.push_back(curarg);
        return true;
    default:
        return false;
    }
}
