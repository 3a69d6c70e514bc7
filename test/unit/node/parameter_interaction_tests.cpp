/*
 * Runs InitParameterInteraction on lists of options and checks both of its effects: the values the
 * options have afterwards and the log lines that announce each change. The options must be parsed
 * before the call, because the rules work on the parsed values. The log is captured around the
 * call and InteractionLines reduces it to the announcements, which are compared in order. Each
 * test ends by parsing an empty list, so that its options do not reach later tests.
 */
#include "node/parameter_interaction.h"

#include "util/arguments.h"

#include "node/node_test_util.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Lines of the log that lack this beginning are passed over, so other output during the call does
// not disturb the comparison.
const char* const PREFIX = "InitParameterInteraction: parameter interaction: ";

// An empty list of lines is a claim too: the rules must then say nothing at all. Only the options
// named in values are looked at afterwards.
struct InteractionCase {
    std::vector<std::string> args;
    // Options whose value must be as given afterwards ("absent": not set).
    std::map<std::string, std::string> values;
    // The log lines, in order, without the common beginning.
    std::vector<std::string> lines;
};

// Every run also carries rule 11's line unless the case turns -whitelistforcerelay off or sets
// -whitelistrelay itself.
const char* const FORCE_RELAY_LINE = "-whitelistforcerelay=1 -> setting -whitelistrelay=1";

// Returns what follows the common beginning on each announcement, up to the end of its line. The
// search goes on from that line end. If the last line has no newline, end is npos: substr takes
// the rest and the next find ends the loop.
std::vector<std::string> InteractionLines(const std::string& log)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while ((pos = log.find(PREFIX, pos)) != std::string::npos) {
        pos += std::char_traits<char>::length(PREFIX);
        const size_t end = log.find('\n', pos);
        lines.push_back(log.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

TEST(ParameterInteraction, TheFifteenRulesInTheirOrder)
{
    // Rules can set off later ones. An empty -connect= counts as set and turns -listen off, which
    // in turn switches off -upnp, -discover and -listenonion. Earlier rules win among soft sets:
    // -blocksonly has already set -whitelistrelay=0, so the force relay rule changes nothing and
    // stays silent. A seed that is not hexadecimal, such as zz, does not displace the mnemonic.
    // The check level is announced only when it changes, so a given 4 leaves no line.
    const InteractionCase cases[] = {
        {{}, {{"-whitelistrelay", "1"}}, {FORCE_RELAY_LINE}},
        {{"-bind=1.2.3.4"}, {{"-listen", "1"}}, {"-bind set -> setting -listen=1", FORCE_RELAY_LINE}},
        // A soft set leaves what the user gave, and says nothing.
        {{"-bind=1.2.3.4", "-listen=0"},
         {{"-listen", "0"}, {"-upnp", "0"}, {"-discover", "0"}, {"-listenonion", "0"}},
         {"-listen=0 -> setting -upnp=0", "-listen=0 -> setting -discover=0", "-listen=0 -> setting -listenonion=0",
          FORCE_RELAY_LINE}},
        {{"-whitebind=1.2.3.4"}, {{"-listen", "1"}}, {"-whitebind set -> setting -listen=1", FORCE_RELAY_LINE}},
        {{"-masternode"}, {{"-listen", "1"}}, {"-masternode=1 -> setting -listen=1", FORCE_RELAY_LINE}},
        {{"-connect="},
         {{"-dnsseed", "0"}, {"-listen", "0"}},
         {"-connect set -> setting -dnsseed=0", "-connect set -> setting -listen=0", "-listen=0 -> setting -upnp=0",
          "-listen=0 -> setting -discover=0", "-listen=0 -> setting -listenonion=0", FORCE_RELAY_LINE}},
        {{"-proxy=127.0.0.1:9050", "-upnp=1"},
         {{"-listen", "0"}, {"-upnp", "1"}, {"-discover", "0"}, {"-listenonion", "0"}},
         {"-proxy set -> setting -listen=0", "-proxy set -> setting -discover=0",
          "-listen=0 -> setting -listenonion=0", FORCE_RELAY_LINE}},
        {{"-externalip=1.2.3.4"}, {{"-discover", "0"}}, {"-externalip set -> setting -discover=0", FORCE_RELAY_LINE}},
        {{"-salvagewallet"}, {{"-rescan", "1"}}, {"-salvagewallet=1 -> setting -rescan=1", FORCE_RELAY_LINE}},
        {{"-zapwallettxes=2"}, {{"-rescan", "1"}}, {"-zapwallettxes=<mode> -> setting -rescan=1", FORCE_RELAY_LINE}},
        {{"-blocksonly"},
         {{"-whitelistrelay", "0"}, {"-walletbroadcast", "0"}},
         {"-blocksonly=1 -> setting -whitelistrelay=0", "-blocksonly=1 -> setting -walletbroadcast=0"}},
        {{"-whitelistforcerelay=0"}, {{"-whitelistrelay", "absent"}}, {}},
        {{"-enableswiftlock=0"},
         {{"-swiftlockdepth", "0"}},
         {FORCE_RELAY_LINE, "-enableswiftlock=false -> setting -nSwiftLockDepth=0"}},
        {{"-enableswiftlock=0", "-swiftlockdepth=3"}, {{"-swiftlockdepth", "3"}}, {FORCE_RELAY_LINE}},
        // A force set overwrites what the user gave.
        {{"-liquidityprovider=1", "-cloakpayrounds=2"},
         {{"-enablecloakpay", "1"},
          {"-cloakpayrounds", "99999"},
          {"-cloakpayamount", "999999"},
          {"-cloakpaymultisession", "0"}},
         {FORCE_RELAY_LINE, "-liquidityprovider=1 -> setting -enablecloakpay=1",
          "-liquidityprovider=1 -> setting -cloakpayrounds=99999",
          "-liquidityprovider=1 -> setting -cloakpayamount=999999",
          "-liquidityprovider=1 -> setting -cloakpaymultisession=0"}},
        {{"-liquidityprovider=0", "-cloakpayrounds=2"}, {{"-cloakpayrounds", "2"}}, {FORCE_RELAY_LINE}},
        {{"-hdseed=00ff", "-mnemonic=a b", "-mnemonicpassphrase=p"},
         {{"-mnemonic", "absent"}, {"-mnemonicpassphrase", "absent"}, {"-hdseed", "00ff"}},
         {FORCE_RELAY_LINE, "can't use -hdseed and -mnemonic/-mnemonicpassphrase together, will prefer -seed"}},
        {{"-hdseed=zz", "-mnemonic=a b"}, {{"-mnemonic", "a b"}}, {FORCE_RELAY_LINE}},
        {{"-hdseed=00ff"}, {{"-hdseed", "00ff"}}, {FORCE_RELAY_LINE}},
        {{"-addressindex", "-checklevel=2"},
         {{"-checklevel", "4"}},
         {FORCE_RELAY_LINE, "additional indexes -> setting -checklevel=4"}},
        {{"-spentindex"}, {{"-checklevel", "4"}}, {FORCE_RELAY_LINE, "additional indexes -> setting -checklevel=4"}},
        {{"-timestampindex", "-checklevel=4"}, {{"-checklevel", "4"}}, {FORCE_RELAY_LINE}},
    };
    for (const InteractionCase& c : cases) {
        std::string args;
        for (const std::string& a : c.args) args += a + " ";
        ParseArgs(c.args);
        // Started after the parsing, so that it holds only what the call below writes.
        LogCapture log;
        InitParameterInteraction();
        // Whole lists are compared, so a missing, additional or swapped line fails the row.
        EXPECT_EQ(InteractionLines(log.Finish()), c.lines) << args;
        for (const auto& [name, value] : c.values) {
            // The fallback text comes back only for an option that is not set, which tells a
            // removed option from one set to 0 or to nothing.
            EXPECT_EQ(GetArgString(name, "absent"), value) << name << " for " << args;
        }
    }
    ParseArgs({});
}

TEST(ParameterInteraction, TheListsKeepWhatTheUserGave)
{
    // The rules change the single value of an option but not the list of values given. Here
    // -cloakpayrounds is forced to 99999 and -mnemonic is removed, yet their lists still hold 2
    // and m. Code that reads a list therefore does not see the outcome of the rules.
    ParseArgs({"-liquidityprovider=2", "-cloakpayrounds=2", "-hdseed=ab", "-mnemonic=m"});
    LogCapture log;
    InitParameterInteraction();
    log.Finish();
    EXPECT_EQ(GetArgValues("-cloakpayrounds"), std::vector<std::string>{"2"});
    EXPECT_EQ(GetArgValues("-mnemonic"), std::vector<std::string>{"m"});
    EXPECT_TRUE(GetArgValues("-listen").empty());
    ParseArgs({});
}

} // namespace
