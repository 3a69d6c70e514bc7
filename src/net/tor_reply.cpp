/*
 * Takes Tor control replies apart in two independent steps: the first word is split from the rest
 * of a line, and a list of key=value pairs becomes a map. Malformed fields give an empty map, not
 * the pairs read so far.
 */
#include "net/tor_reply.h"

std::pair<std::string, std::string> SplitTorReplyLine(const std::string& s)
{
    const size_t blank = s.find(' ');
    // Only the first blank splits: "AUTH A=1 B=2" gives "AUTH" and "A=1 B=2".
    if (blank == std::string::npos) return {s, std::string()};
    return {s.substr(0, blank), s.substr(blank + 1)};
}

std::map<std::string, std::string> ParseTorReplyFields(const std::string& s)
{
    std::map<std::string, std::string> fields;
    size_t p = 0;
    while (p < s.size()) {
        const size_t equals = s.find('=', p);
        if (equals == std::string::npos) return {};
        std::string key = s.substr(p, equals - p);
        p = equals + 1;
        std::string value;
        if (p < s.size() && s[p] == '"') {
            ++p;
            while (p < s.size() && s[p] != '"') {
                // A backslash is dropped and the character after it taken literally, so \" does
                // not close the value. The next check covers a backslash that ends the input.
                if (s[p] == '\\') ++p;
                if (p == s.size()) break;
                value += s[p++];
            }
            if (p == s.size()) return {};
            ++p;  // the closing quote
        } else {
            const size_t end = s.find(' ', p);
            value = s.substr(p, end == std::string::npos ? std::string::npos : end - p);
            p = end == std::string::npos ? s.size() : end;
        }
        if (p < s.size() && s[p] == ' ') ++p;
        // A repeated key keeps its last value.
        fields[std::move(key)] = std::move(value);
    }
    return fields;
}
