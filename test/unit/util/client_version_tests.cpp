/*
 * Checks the texts that identify the client: name, number, build, date and user agent. Several
 * expected texts spell out the current version, so a new CLIENT_VERSION needs new ones here.
 */
#include "util/client_version.h"

#include <gtest/gtest.h>

#include <regex>

TEST(ClientVersion, IdentityTexts)
{
    EXPECT_EQ(strClientName, "QVXO");
    EXPECT_EQ(CLIENT_VERSION, 5020200);
    EXPECT_TRUE(std::regex_match(strClientBuild, std::regex("v5\\.2\\.2\\.0-[0-9a-f]{7,}"))) << strClientBuild;
    EXPECT_EQ(FormatBuildVersion(), strClientBuild);
    EXPECT_TRUE(std::regex_match(strClientDate, std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\+0000")))
        << strClientDate;
    // The build text is spelt from the version's parts.
    EXPECT_EQ(strClientBuild.rfind("v" + FormatVersionNumber(CLIENT_VERSION) + ".0-", 0), 0u);
}

TEST(ClientVersion, DottedVersionNumbers)
{
    // Each part takes two decimal digits: 12345678 splits into 12, 34, 56 and 78. The fourth part
    // is printed when it is not zero, so 5020200 gives 5.2.2 and 5020201 gives 5.2.2.1.
    const struct {
        int n;
        const char* text;
    } cases[] = {
        {5020200, "5.2.2"}, {5020201, "5.2.2.1"}, {5020299, "5.2.2.99"}, {1000000, "1.0.0"},
        {120000, "0.12.0"}, {0, "0.0.0"},         {99999999, "99.99.99.99"}, {12345678, "12.34.56.78"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatVersionNumber(c.n), c.text) << c.n;
}

TEST(ClientVersion, UserAgents)
{
    // The number of comments decides about the brackets, not their text: an empty list gives none,
    // one empty comment gives "()".
    const struct {
        std::vector<std::string> comments;
        const char* agent;
    } cases[] = {
        {{}, "/QVXO:5.2.2/"},
        {{""}, "/QVXO:5.2.2()/"},
        {{"a"}, "/QVXO:5.2.2(a)/"},
        {{"a", "x y"}, "/QVXO:5.2.2(a; x y)/"},
        {{"a", "", "c"}, "/QVXO:5.2.2(a; ; c)/"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatUserAgent(strClientName, CLIENT_VERSION, c.comments), c.agent);
    EXPECT_EQ(FormatUserAgent("Other", 5020201, {}), "/Other:5.2.2.1/");
}
