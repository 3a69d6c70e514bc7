// Replies of the Tor control protocol: one reply assembled from its lines, and the two ways a
// reply line is taken apart.
#ifndef ZORVANE_NET_TOR_REPLY_H
#define ZORVANE_NET_TOR_REPLY_H

#include <map>
#include <string>
#include <utility>
#include <vector>

struct TorControlReply {
    // The status code of the last line read (250 is success; 600 and above are asynchronous).
    int nCode = 0;
    // Each line's text after its three code digits and separator character, in order.
    std::vector<std::string> vLines;

    void Clear()
    {
        nCode = 0;
        vLines.clear();
    }
};

// (the text up to the first blank, the text after it); the second part is empty without a blank.
std::pair<std::string, std::string> SplitTorReplyLine(const std::string& s);

// KEY=VALUE pairs separated by single blanks. A value in double quotes may hold blanks and
// backslash escapes (a backslash stands for the character after it); an unquoted value runs to
// the next blank. A later key overwrites an earlier one. A pair without '=' or a quote that is
// never closed makes the whole result empty.
std::map<std::string, std::string> ParseTorReplyFields(const std::string& s);

#endif // ZORVANE_NET_TOR_REPLY_H
