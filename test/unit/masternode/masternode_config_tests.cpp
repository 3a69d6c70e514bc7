// "masternode.conf": which lines make entries, each refusal's whole text, and the sample header
// of a start without the file.
#include "masternode/masternode_config.h"

#include "chainparams/chainparams.h"

#include "net/network_data_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ConfCase {
    // Becomes part of the test's name through CaseName(). GoogleTest accepts only letters, digits
    // and underscores there, and the names must differ from one another.
    const char* name;
    const char* network;
    std::string text;
    bool fOk;
    // Checked after a refusal too, because entries read before the bad line are kept.
    size_t nEntries;
    std::string strError;
};

// Must stay above the table: both are initialised in the order of their definition, and the
// table's rows copy this text.
const std::string MAIN_LINE = "mn1 1.2.3.4:7899 92nVqRwTz5kP 2bcd3c84c84f87ea 0";

const ConfCase CONF_CASES[] = {
    {"comments_and_empty_lines", "main", "# one\n\n   # two\n\n", true, 0, ""},
    {"six_tokens_on_main", "main", MAIN_LINE + " extra\n", true, 1, ""},
    {"bracketed_ipv6_on_main", "main", "mn1 [::1]:7899 key hash 1\n", true, 1, ""},
    {"other_port_on_regtest", "regtest", "mn1 127.0.0.2:19999 key hash 0\nmn2 127.0.0.3:19999 key hash 1", true, 2,
     ""},
    {"four_tokens", "main", "mn1 1.2.3.4:7899 key hash\n", false, 0,
     "Could not parse masternode.conf\nLine: 1\n\"mn1 1.2.3.4:7899 key hash\""},
    {"only_spaces", "main", "   \n", false, 0, "Could not parse masternode.conf\nLine: 1\n\"   \""},
    {"line_number_counts_comments_and_empty_lines", "main", "# comment\n\nbad line\n", false, 0,
     "Could not parse masternode.conf\nLine: 3\n\"bad line\""},
    {"address_without_port", "main", "mn1 1.2.3.4 key hash 0\n", false, 0,
     "Failed to parse host:port string\nLine: 1\n\"mn1 1.2.3.4 key hash 0\""},
    {"port_without_host", "main", "mn1 :7899 key hash 0\n", false, 0,
     "Failed to parse host:port string\nLine: 1\n\"mn1 :7899 key hash 0\""},
    {"other_port_on_main", "main", "mn1 1.2.3.4:7900 key hash 0\n", false, 0,
     "Invalid port detected in masternode.conf\nPort: 7900\nLine: 1\n\"mn1 1.2.3.4:7900 key hash 0\"\n"
     "(must be 7899 for mainnet)"},
    {"main_port_on_testnet", "test", "mn1 1.2.3.4:7899 key hash 0\n", false, 0,
     "Invalid port detected in masternode.conf\nLine: 1\n\"mn1 1.2.3.4:7899 key hash 0\"\n"
     "(7899 could be used only on mainnet)"},
    {"entries_before_the_bad_line_stay", "main", MAIN_LINE + "\nmn2 1.2.3.5 key hash 0\n", false, 1,
     "Failed to parse host:port string\nLine: 2\n\"mn2 1.2.3.5 key hash 0\""},
};

class MasternodeConfLines : public ::testing::TestWithParam<ConfCase>
{
};

TEST_P(MasternodeConfLines, ReadsOrRefusesWithTheWholeText)
{
    const ConfCase& c = GetParam();
    // The selected network is global state and decides which port rule applies, so it is set
    // before the lines are read.
    SelectParams(c.network);
    CMasternodeConfFile file;
    std::istringstream in(c.text);
    std::string strError;
    EXPECT_EQ(file.ReadLines(in, strError), c.fOk);
    EXPECT_EQ(file.GetEntries().size(), c.nEntries);
    EXPECT_EQ(strError, c.fOk ? "" : c.strError);
    // Puts back regtest for the tests that follow. The body uses EXPECT and not ASSERT, so a
    // failed expectation still gets here.
    SelectParams("regtest");
}

std::string CaseName(const ::testing::TestParamInfo<ConfCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Lines, MasternodeConfLines, ::testing::ValuesIn(CONF_CASES), CaseName);

// A leading tab and repeated spaces separate tokens without leaving empty ones. The values stay
// text: "01" keeps its zero, and neither the key nor the hash is checked for form or length at
// this stage.
TEST(MasternodeConfEntries, KeepTheFiveTextsAsRead)
{
    SelectParams("main");
    CMasternodeConfFile file;
    std::istringstream in("\tmn1   1.2.3.4:7899 92nVqRwTz5kP  2bcd3c84c84f87ea 01 extra\n");
    std::string strError;
    ASSERT_TRUE(file.ReadLines(in, strError));
    // Asserted, not merely expected, because the next line takes the first entry by reference.
    ASSERT_EQ(file.GetEntries().size(), 1u);
    const CMasternodeConfEntry& e = file.GetEntries()[0];
    EXPECT_EQ(e.alias, "mn1");
    EXPECT_EQ(e.address, "1.2.3.4:7899");
    EXPECT_EQ(e.privateKey, "92nVqRwTz5kP");
    EXPECT_EQ(e.txHash, "2bcd3c84c84f87ea");
    EXPECT_EQ(e.outputIndex, "01");
    SelectParams("regtest");
}

class MasternodeConfFileTest : public NetworkDataDirTest
{
protected:
    std::string SampleText() const
    {
        const std::vector<unsigned char> bytes = ReadFileBytes(NetDir() / "masternode.sample.conf");
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(MasternodeConfFileTest, MissingFileAppendsTheSampleHeaderOnEveryRead)
{
    const std::string strHeader = MasternodeConfSampleHeader();
    // 25 characters are exactly the first line with its line end.
    EXPECT_EQ(strHeader.substr(0, 25), "# Masternode config file\n");
    std::string strError;
    CMasternodeConfFile file;
    EXPECT_TRUE(file.Read(strError));
    EXPECT_EQ(SampleText(), strHeader);
    EXPECT_TRUE(file.Read(strError));
    // The sample is appended to, not replaced, so a second start without a configuration file
    // doubles the header. Both reads still succeed with no entries and no error.
    EXPECT_EQ(SampleText(), strHeader + strHeader);
    EXPECT_TRUE(file.GetEntries().empty());
    EXPECT_TRUE(strError.empty());
}

TEST_F(MasternodeConfFileTest, AbsoluteMissingPathStillWritesTheSampleInTheNetworkDirectory)
{
    // The path names a directory that does not exist. Reading must neither create it nor put the
    // sample there.
    UseArgs({"-mnconf=" + (root / "elsewhere" / "mn.conf").string()});
    std::string strError;
    CMasternodeConfFile file;
    EXPECT_TRUE(file.Read(strError));
    EXPECT_EQ(SampleText(), MasternodeConfSampleHeader());
    EXPECT_FALSE(boost::filesystem::exists(root / "elsewhere"));
}

TEST_F(MasternodeConfFileTest, ReadsTheNamedFileAndWritesNoSample)
{
    {
        // The inner block closes the stream, so the text is on disk before Read() opens the file.
        std::ofstream out((NetDir() / "masternode.conf").string());
        out << "# mine\nmn1 127.0.0.2:19999 key 2bcd 0\n";
    }
    std::string strError;
    CMasternodeConfFile file;
    EXPECT_TRUE(file.Read(strError));
    ASSERT_EQ(file.GetEntries().size(), 1u);
    EXPECT_EQ(file.GetEntries()[0].txHash, "2bcd");
    // The sample is tied to the file being absent; a start that finds its configuration writes
    // nothing.
    EXPECT_FALSE(boost::filesystem::exists(NetDir() / "masternode.sample.conf"));
}

} // namespace
