/*
 * Feeds short configuration texts to ForEachConfigFileLine and compares what its callback receives
 * with expected lists. Lines turns each callback into one string, so a table row can pair a text
 * with its result, and also glues the reported ranges back together. A second test covers a line
 * the parser rejects.
 */
#include "util/config_file_lines.h"

#include <boost/program_options/errors.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each line as "<option>=<value>" (empty for none), "+" marking a line of a section.
std::vector<std::string> Lines(const std::string& strText, std::string* pstrJoined = nullptr)
{
    std::vector<std::string> vLines;
    std::string strJoined;
    ForEachConfigFileLine(strText, [&](const ConfigFileLine& line) {
        // Gathers the raw range, not the parsed option, so comments, blanks and line ends count
        // too.
        strJoined += strText.substr(line.nBegin, line.nEnd - line.nBegin);
        vLines.push_back((line.fInSection ? "+" : "") +
                         (line.strOption.empty() ? std::string() : line.strOption + "=" + line.strValue));
    });
    if (pstrJoined) *pstrJoined = strJoined;
    return vLines;
}

TEST(ConfigFileLinesTest, EachLineAsTheReaderTakesIt)
{
    // A final newline opens no further line: "a=1\n\n" gives two entries, the second empty. A "no"
    // prefix is dropped and the value inverted, so "nolisten=0" becomes "-listen=1", and an empty
    // value counts as 1.
    const struct {
        std::string strText;
        std::vector<std::string> vLines;
    } cases[] = {
        {"", {}},
        {"a=1", {"-a=1"}},
        {"a=1\n\n", {"-a=1", ""}},
        {"  spaced = value with blanks   # comment\r\n", {"-spaced=value with blanks"}},
        {"# masternode=1\n\t \r\nx=1 #y=2\n", {"", "", "-x=1"}},
        {"nolisten=1\nnolisten=0\nnolisten=\n", {"-listen=0", "-listen=1", "-listen=0"}},
        {"a=1\n  [test] # the test network\nnomasternode=1\n[main]\nb=2", {"-a=1", "+", "+-test.nomasternode=1", "+",
                                                                           "+-main.b=2"}},
        {"a=1\r", {"-a=1"}},
        {"a=1\rb=2\n", {"-a=1\rb=2"}},
        // The same name as the parser's own probe line is an option like any other.
        {"section-probe=1\n[s]\nsection-probe=2\n", {"-section-probe=1", "+", "+-s.section-probe=2"}},
    };
    for (const auto& c : cases) {
        std::string strJoined;
        EXPECT_EQ(Lines(c.strText, &strJoined), c.vLines) << c.strText;
        // Holds only if the ranges come in order and leave no gap or overlap.
        EXPECT_EQ(strJoined, c.strText);
    }
}

TEST(ConfigFileLinesTest, ARefusedLineThrowsTheReadersErrorAfterTheLinesBefore)
{
    std::vector<std::string> vSeen;
    try {
        ForEachConfigFileLine("a=1\n[t]\njustaname\nb=2\n", [&](const ConfigFileLine& line) {
            vSeen.push_back(line.strOption);
        });
        FAIL() << "no exception";
    } catch (const boost::program_options::invalid_syntax& e) {
        EXPECT_STREQ(e.what(), "the options configuration file contains an invalid line 'justaname'");
    }
    // The empty entry is the "[t]" header; the throw comes before "justaname" is reported, and
    // "b=2" is never reached.
    EXPECT_EQ(vSeen, (std::vector<std::string>{"-a", ""}));
}

} // namespace
