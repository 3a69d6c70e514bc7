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
    ParseState state = ParseState::BetweenWords;
    std::string curarg;
    for (const char ch : strCommand) {
        switch (state) {
        case ParseState::BetweenWords:
        case ParseState::InWord:
            if (IsBlank(ch)) {
                if (state == ParseState::InWord) {
                    args.push_back(curarg);
                    curarg.clear();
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
