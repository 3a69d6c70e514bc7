/*
 * Exercises the process-wide store of command-line and config-file options, and the conversion of
 * version numbers. The store keeps two maps, one with a single value per option and one with the
 * list of its values. Parsing fills both, some setters touch only one, and the tests pin down
 * which. Each test starts with a parse, since a parse discards what earlier tests left behind.
 */
#include "util/arguments.h"
#include "util/version_number.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {
// Puts a program name in front, because parsing skips the first argument. The vector is taken by
// value, so the insertion does not reach the caller.
void Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "zorvaned");
    ParseCommandLine(static_cast<int>(args.size()), args.data());
}
} // namespace

TEST(Arguments, ParsingRulesAndTypedGetters)
{
    Parse({"-foo", "-BAR=Baz", "/slash=1", "--double=2", "-num=12abc", "-flag=true", "-addnode=a", "-addnode=b",
           "-eq=a=b"});
    // A bare option is stored as the empty string. It reads as 0 as a number but as true as a
    // boolean, and the default is used only when the option is absent.
    EXPECT_EQ(GetArgString("-foo", "def"), "");
    EXPECT_EQ(GetArgInt64("-foo", 7), 0);
    EXPECT_TRUE(GetArgBool("-foo", false));
    EXPECT_EQ(GetArgString("-bar", ""), "Baz");  // names lower-cased, values not
    EXPECT_FALSE(IsArgSet("-BAR"));
    EXPECT_EQ(GetArgInt64("-slash", 0), 1);
    EXPECT_EQ(GetArgInt64("-double", 0), 2);
    EXPECT_EQ(GetArgInt64("-num", 0), 12);
    // Text converts to a number by its leading digits, so "12abc" gave 12 above, while "true" has
    // none and gives 0, hence false.
    EXPECT_FALSE(GetArgBool("-flag", true));  // "true" is not a number
    // The single value is the last one given; the list keeps them all in order.
    EXPECT_EQ(GetArgString("-addnode", ""), "b");
    EXPECT_EQ(GetArgValues("-addnode"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(GetArgString("-eq", ""), "a=b");
    EXPECT_EQ(GetArgString("-absent", "def"), "def");
    EXPECT_FALSE(IsArgSet("-absent"));  // getters never insert
    EXPECT_TRUE(GetArgValues("-absent").empty());
}

TEST(Arguments, ParsingStopsAtTheFirstNonOption)
{
    Parse({"-a", "x", "-b"});
    EXPECT_TRUE(IsArgSet("-a"));
    EXPECT_FALSE(IsArgSet("-b"));
    // An empty argument ends parsing just as a plain word does.
    Parse({"-a", "", "-b"});
    EXPECT_FALSE(IsArgSet("-b"));
    // A new parse replaces everything.
    Parse({});
    EXPECT_FALSE(IsArgSet("-a"));
}

TEST(Arguments, NegatedOptions)
{
    struct Case {
        const char* arg;
        const char* name;
        const char* value;
    };
    // A negated option is stored under its positive name with the boolean reversed. "abc" reads as
    // 0, so -nolisten=abc turns listening on. -no has nothing left after the prefix and is kept as
    // it is.
    const Case cases[] = {
        {"-nolisten", "-listen", "0"},  {"-nolisten=1", "-listen", "0"}, {"-nolisten=0", "-listen", "1"},
        {"-nolisten=abc", "-listen", "1"}, {"-no=1", "-no", "1"},         {"-nox=0", "-x", "1"},
    };
    for (const Case& c : cases) {
        Parse({c.arg});
        EXPECT_EQ(GetArgString(c.name, "absent"), c.value) << c.arg;
    }
}

TEST(Arguments, SetIfUnsetTouchesOnlyTheValue)
{
    Parse({"-a=1"});
    EXPECT_FALSE(SetArgIfUnset("-a", "2"));
    EXPECT_EQ(GetArgString("-a", ""), "1");
    EXPECT_TRUE(SetBoolArgIfUnset("-b", true));
    EXPECT_EQ(GetArgString("-b", ""), "1");
    EXPECT_TRUE(GetArgValues("-b").empty());
    EXPECT_TRUE(SetBoolArgIfUnset("-c", false));
    EXPECT_EQ(GetArgString("-c", ""), "0");

    SetArgValues("-debug", {"net", "rpc"});
    EXPECT_EQ(GetArgValues("-debug"), (std::vector<std::string>{"net", "rpc"}));
    // A config-file value joins the end of the list but does not replace the single value set on
    // the command line.
    AddConfigFileArg("-a", "3");
    EXPECT_EQ(GetArgString("-a", ""), "1");
    EXPECT_EQ(GetArgValues("-a"), (std::vector<std::string>{"1", "3"}));
}

TEST(Arguments, ReplacedValuesAndWhatGoesWithThemChangeInOneStep)
{
    Parse({"-debug=net"});
    bool fFlag = true;
    ReplaceArgValues("-debug", {"net", "0"}, [&] { fFlag = false; });
    EXPECT_EQ(GetArgValues("-debug"), (std::vector<std::string>{"net", "0"}));
    // The single value follows the last element of the new list.
    EXPECT_EQ(GetArgString("-debug", "absent"), "0");
    EXPECT_FALSE(fFlag);
    // An empty list removes the option, and the callback may be null.
    ReplaceArgValues("-debug", {}, nullptr);
    EXPECT_FALSE(IsArgSet("-debug"));

    // A reader under the maps' lock never sees the flag of one list beside the other list.
    std::atomic<bool> fOn{false};
    std::atomic<bool> fStop{false};
    std::atomic<int> nMismatches{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; i++) {
        readers.emplace_back([&] {
            while (!fStop) {
                bool fSeen = false;
                const std::vector<std::string> values = GetArgValuesWith("-debug", [&] { fSeen = fOn; });
                // A last value of "0" means off. The list is empty until the first replacement
                // below, so those reads are skipped.
                if (!values.empty() && fSeen != (values.back() != "0")) ++nMismatches;
            }
        });
    }
    for (int i = 0; i < 20000; i++) {
        // Even rounds store {"net"} with the flag on, odd rounds {"net", "0"} with it off, so a
        // mixed state would show as a mismatch.
        const bool on = i % 2 == 0;
        ReplaceArgValues("-debug", on ? std::vector<std::string>{"net"} : std::vector<std::string>{"net", "0"},
                         [&] { fOn = on; });
    }
    // Has to come before the joins, because the readers loop until they see it.
    fStop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(nMismatches.load(), 0);
    Parse({});
}

TEST(Arguments, ForceSetAndRemoveTouchOnlyTheValue)
{
    Parse({"-a=1", "-b=2"});
    ForceSetArg("-a", "4");
    ForceSetArg("-c", "5");
    ForceRemoveArg("-b");
    ForceRemoveArg("-absent");
    EXPECT_EQ(GetArgString("-a", ""), "4");
    EXPECT_EQ(GetArgString("-c", ""), "5");
    EXPECT_FALSE(IsArgSet("-b"));
    // The lists still hold what was parsed: -a keeps "1" although its single value is now "4", and
    // the removed -b keeps "2".
    EXPECT_EQ(GetArgValues("-a"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(GetArgValues("-b"), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(GetArgValues("-c").empty());
}

TEST(Arguments, WipedOptionsLeaveBothMaps)
{
    Parse({"-seed=ab", "-seed=cd", "-keep=1"});
    WipeArg("-seed");
    WipeArg("-absent");
    EXPECT_FALSE(IsArgSet("-seed"));
    EXPECT_TRUE(GetArgValues("-seed").empty());
    // The snapshots are copies of the maps themselves, so this shows that the key is gone and not
    // merely that a getter finds nothing.
    EXPECT_EQ(GetArgMapSnapshot().count("-seed"), 0u);
    EXPECT_EQ(GetArgValuesMapSnapshot().count("-seed"), 0u);
    EXPECT_EQ(GetArgString("-keep", ""), "1");
}

TEST(Arguments, HelpFormatting)
{
    EXPECT_EQ(FormatHelpGroup("Options:"), "Options:\n\n");
    EXPECT_EQ(FormatHelpOption("-foo", "Bar"), "  -foo\n       Bar\n\n");
    const std::string long_help = FormatHelpOption(
        "-x", "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et "
              "dolore magna aliqua ut enim ad minim veniam quis nostrud exercitation");
    // Walks the text line by line; the width limit of 79 includes the indent.
    size_t start = 0;
    while (start < long_help.size()) {
        size_t end = long_help.find('\n', start);
        if (end == std::string::npos) end = long_help.size();
        EXPECT_LE(end - start, 79u) << long_help.substr(start, end - start);
        start = end + 1;
    }
}

TEST(VersionNumber, TextAndNumber)
{
    EXPECT_EQ(VersionNumberToString(0x010203), "1.2.3");
    EXPECT_EQ(VersionNumberToString(0xffffff), "255.255.255");
    // Zero and 16777216, which is 0x1000000 and needs a fourth byte, are refused.
    EXPECT_THROW(VersionNumberToString(0), std::bad_cast);
    EXPECT_THROW(VersionNumberToString(16777216), std::bad_cast);
    EXPECT_EQ(SafeVersionNumberToString(0), "invalid_version");
    // 1 * 65536 + 2 * 256 + 3 = 66051. Parsing accepts 0.0.0 although formatting refuses 0, so the
    // two are not exact inverses.
    EXPECT_EQ(VersionStringToNumber("1.2.3"), 66051);
    EXPECT_EQ(VersionStringToNumber("0.0.0"), 0);
    for (const char* bad : {"1.2", "1..3", "1.2.3.4", "1.2.256", ""}) {
        EXPECT_THROW(VersionStringToNumber(bad), std::bad_cast) << bad;
    }
    // boost::bad_lexical_cast derives from std::bad_cast, so a caller that catches the base type
    // handles these as well.
    EXPECT_THROW(VersionStringToNumber("1.2. 3"), boost::bad_lexical_cast);
    EXPECT_THROW(VersionStringToNumber("1.x.3"), boost::bad_lexical_cast);
}
