/*
 * Checks with fixed strings how replies of the Tor control protocol are taken apart: a line is
 * split into its first word and the rest, and text of KEY=value pairs becomes a map. The two fit
 * together, since the rest of a split line has the form the second parser reads. Neither test
 * needs a socket or an event loop.
 */
#include "net/tor_reply.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

// The blank belongs to neither half and later blanks stay in the rest; a line without one is all
// first word.
TEST(TorReplyTest, SplitLineAtTheFirstBlank)
{
    using Split = std::pair<std::string, std::string>;
    EXPECT_EQ(SplitTorReplyLine("AUTH METHODS=NULL"), Split("AUTH", "METHODS=NULL"));
    EXPECT_EQ(SplitTorReplyLine("VERSION Tor=\"0.4\" x"), Split("VERSION", "Tor=\"0.4\" x"));
    EXPECT_EQ(SplitTorReplyLine("OK"), Split("OK", ""));
    EXPECT_EQ(SplitTorReplyLine("A "), Split("A", ""));
    EXPECT_EQ(SplitTorReplyLine(" B"), Split("", "B"));
    EXPECT_EQ(SplitTorReplyLine(""), Split("", ""));
}

TEST(TorReplyTest, ParseFields)
{
    using Fields = std::map<std::string, std::string>;
    struct Case {
        std::string text;
        Fields fields;
    };
    // Malformed text gives an empty map, not the pairs read so far: "A=1 OK" loses A as well. A
    // repeated key keeps its last value.
    const Case cases[] = {
        {"", {}},
        {"METHODS=COOKIE,SAFECOOKIE", {{"METHODS", "COOKIE,SAFECOOKIE"}}},
        {"METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"/home/x/.tor/control_auth_cookie\"",
         {{"METHODS", "COOKIE,SAFECOOKIE"}, {"COOKIEFILE", "/home/x/.tor/control_auth_cookie"}}},
        // Escapes: a backslash stands for the character after it.
        {"COOKIEFILE=\"C:\\\\Users\\\\tor\\\\cookie\"", {{"COOKIEFILE", "C:\\Users\\tor\\cookie"}}},
        {"Tor=\"say \\\"hi\\\"\" B=2", {{"Tor", "say \"hi\""}, {"B", "2"}}},
        {"A=\"with blanks\" B=x", {{"A", "with blanks"}, {"B", "x"}}},
        {"A= B=1", {{"A", ""}, {"B", "1"}}},
        {"A=\"\"", {{"A", ""}}},
        {"A=1 A=2", {{"A", "2"}}},
        {"ServiceID=abc PrivateKey=RSA1024:MIIC+/=", {{"ServiceID", "abc"}, {"PrivateKey", "RSA1024:MIIC+/="}}},
        // Without '=' anywhere, or after a good pair: nothing at all.
        {"OK", {}},
        {"A=1 OK", {}},
        // A quote that is never closed, also when a final backslash escapes the end.
        {"A=\"open", {}},
        {"A=\"open\\\"", {}},
        {"A=\"open\\", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseTorReplyFields(c.text), c.fields) << c.text;
    }
}

} // namespace
