/*
 * Checks the text of the option help and of the licence notice. Help sets the process arguments,
 * asks HelpMessage for the text and clears the arguments again; Entries and Description then take
 * that text apart. Both lean on its layout: an option line starts with two blanks and a hyphen,
 * its description is indented by seven blanks, and a blank line ends the entry. Entry counts,
 * group order and announced defaults are pinned as literals, so a new option or a changed default
 * needs a matching change here.
 */
#include "node/help_text.h"

#include "chainparams/chainparams.h"
#include "util/client_version.h"
#include "util/format.h"
#include "util/process_settings.h"
#include "util/threads.h"
#include "wallet/wallet_settings.h"

#include "node/node_test_util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The option texts of the entries, in order: the lines that start with two blanks and a hyphen.
std::vector<std::string> Entries(const std::string& help)
{
    std::vector<std::string> entries;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Description lines are indented further and headings not at all, so neither matches. The
        // cut drops the blanks only: "  -dns" becomes "-dns".
        if (line.compare(0, 3, "  -") == 0) entries.push_back(line.substr(2));
    }
    return entries;
}

bool Contains(const std::vector<std::string>& entries, const std::string& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// The help as the daemon prints it for the options.
std::string Help(const std::vector<std::string>& args, HelpMessageMode mode = HMM_DAEMON)
{
    // The help depends on switches such as -help-debug, so they are set for this one call and
    // cleared for the next.
    ParseArgs(args);
    std::string text = HelpMessage(mode);
    ParseArgs({});
    return text;
}

// The description of one entry, its continuation lines joined back with blanks.
std::string Description(const std::string& help, const std::string& option)
{
    const size_t start = help.find("  " + option + "\n");
    if (start == std::string::npos) return "";
    // Two blanks before the option and one newline after it: for "-dns" the description starts 4 +
    // 3 = 7 characters on.
    const size_t begin = start + option.size() + 3;
    // Without a blank line after the last entry this is npos, and the oversized length below makes
    // substr take the rest.
    const size_t end = help.find("\n\n", begin);
    std::string text = help.substr(begin, end - begin);
    std::string joined;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        joined += (joined.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
    }
    return joined;
}

TEST(HelpText, EntriesPerModeAndDebugSwitch)
{
    SelectParams("regtest");
    const std::vector<std::string> plain = Entries(Help({}));
    const std::vector<std::string> debug = Entries(Help({"-help-debug"}));
    // The totals are 117 and 149, so the debug switch reveals 32 entries, one of them a network.
    EXPECT_EQ(plain.size(), 116u + 1);  // and "-testnet"
    EXPECT_EQ(debug.size(), 147u + 2);  // and "-testnet", "-regtest"
    EXPECT_EQ(Help({"-help-debug=0"}), Help({}));
    EXPECT_EQ(Entries(Help({}, HMM_GUI)).size(), plain.size() + 1);
    EXPECT_EQ(Entries(Help({"-help-debug"}, HMM_GUI)).size(), debug.size() + 1);

    for (const char* entry : {"blocksonly", "enforcenodebloom", "checkblocks=<n>", "rpcservertimeout=<n>",
                              "acceptnonstdtxn", "blockversion=<n>", "privdb", "regtest"}) {
        EXPECT_FALSE(Contains(plain, std::string("-") + entry)) << entry;
        EXPECT_TRUE(Contains(debug, std::string("-") + entry)) << entry;
    }
    EXPECT_FALSE(Contains(plain, "-windowtitle=<name>"));
    EXPECT_TRUE(Contains(Entries(Help({}, HMM_GUI)), "-windowtitle=<name>"));
}

TEST(HelpText, GroupsAndTheChainSelection)
{
    SelectParams("regtest");
    const std::string help = Help({"-help-debug"});
    const char* const headings[] = {"Options:", "Connection options:", "Wallet options:", "Debugging/Testing options:",
                                    "Chain selection options:", "Masternode options:", "Node relay options:",
                                    "Block creation options:", "RPC server options:"};
    EXPECT_EQ(help.compare(0, 10, "Options:\n\n"), 0);
    size_t pos = 0;
    // Each search starts behind the previous hit, so a heading that is present but out of order
    // fails.
    for (const char* heading : headings) {
        const size_t found = help.find(std::string(heading) + "\n\n", pos);
        ASSERT_NE(found, std::string::npos) << heading;
        // The first heading lies at 0 with nothing before it; testing that first keeps found - 2
        // from wrapping around.
        EXPECT_TRUE(found == 0 || help.compare(found - 2, 2, "\n\n") == 0) << heading;
        pos = found + 1;
    }
    const std::vector<std::string> entries = Entries(help);
    const auto testnet = std::find(entries.begin(), entries.end(), "-testnet");
    ASSERT_NE(testnet, entries.end());
    // Entries leaves headings out, so the next entry may belong to the next group.
    EXPECT_EQ(*(testnet + 1), "-regtest");
    EXPECT_EQ(*(testnet + 2), "-litemode=<n>");
    EXPECT_EQ(*(testnet + 3), "-masternode=<n>");
}

TEST(HelpText, AnnouncedDefaults)
{
    // The ports and hashes come from the main and test networks, whatever network runs.
    SelectParams("regtest");
    // The help prints the current values of nWalletBackups and payTxFee, so both are changed
    // before the text is built and put back straight after it.
    const int previousBackups = nWalletBackups;
    nWalletBackups = 3;
    // 1500 of the smallest units per kB, at 100,000,000 to the coin, print as 0.000015.
    payTxFee = CFeeRate(1500);
    const std::string help = Help({"-help-debug"});
    nWalletBackups = previousBackups;
    payTxFee = CFeeRate(0);

    // Descriptions are compared after joining, so line breaks do not matter here. The range of
    // -par depends on the machine and is computed: with 8 cores it reads "-8 to 16".
    const struct {
        const char* option;
        std::string description;
    } cases[] = {
        {"-port=<port>", "Listen for connections on <port> (default: 7899 or testnet: 17999)"},
        {"-rpcport=<port>", "Listen for JSON-RPC connections on <port> (default: 7998 or testnet: 17998)"},
        {"-maxmempool=<n>", "Keep the transaction memory pool below <n> megabytes (default: 300)"},
        {"-dbcache=<n>", "Set database cache size in megabytes (4 to 16384, default: 300)"},
        {"-par=<n>", FormatToString("Set the number of script verification threads (%d to 16, 0 = auto, <0 = leave "
                                    "that many cores free, default: 0)",
                                    -GetProcessorCoreCount())},
        {"-assumevalid=<hex>",
         "If this block is in the chain assume that it and its ancestors are valid and potentially skip their script "
         "verification (0 to verify all, default: " +
             Params("main").GetConsensus().defaultAssumeValid.GetHex() + ", testnet: " + std::string(64, '0') + ")"},
        {"-paytxfee=<amt>", "Fee (in QVX/kB) to add to transactions you send (default: 0.000015)"},
        {"-createwalletbackups=<n>", "Number of automatic wallet backups (default: 3)"},
        {"-maxtxfee=<amt>", "Maximum total fees (in QVX) to use in a single wallet transaction; setting this too "
                            "low may abort large transactions (default: 0.20)"},
        {"-minrelaytxfee=<amt>", "Fees (in QVX/kB) smaller than this are considered zero fee for relaying, mining "
                                 "and transaction creation (default: 0.00001)"},
        {"-torcontrol=<ip>:<port>", "Tor control port to use if onion listening enabled (default: 127.0.0.1:9051)"},
        {"-chainguard", "Kelbrin ChainGuard: refuse reorganisations deeper than 10 blocks and chains that were held "
                        "back and released late (default: 1)"},
        {"-acceptnonstdtxn", "Relay and mine \"non-standard\" transactions (testnet/regtest only; default: 1)"},
        {"-checkblockindex", "Do a full consistency check for mapBlockIndex, setBlockIndexCandidates, chainActive "
                             "and mapBlocksUnlinked occasionally. Also sets -checkmempool (default: 0)"},
        {"-dns", "Allow DNS lookups for -addnode, -seednode and -connect (default: 1)"},
        {"-wallet=<file>", "Specify wallet file (within data directory) (default: wallet.dat)"},
        {"-usehd", "Use hierarchical deterministic key generation (HD) after bip39/bip44. Only has effect during "
                   "wallet creation/first start (default: 0)"},
        {"-limitdescendantsize=<n>", "Do not accept transactions if any ancestor would have more than <n> kilobytes "
                                     "of in-mempool descendants (default: 101)."},
    };
    // An option absent from the help gives an empty description, which differs from each expected
    // text and so fails.
    for (const auto& c : cases) EXPECT_EQ(Description(help, c.option), c.description) << c.option;
}

TEST(HelpText, DebugCategoriesPerMode)
{
    SelectParams("regtest");
    const std::string start = "Output debugging information (default: 0, supplying <category> is optional). If "
                              "<category> is not supplied or if <category> = 1, output all debugging "
                              "information.<category> can be: addrman,";
    const std::string daemon = Description(Help({}), "-debug=<category>");
    const std::string gui = Description(Help({}, HMM_GUI), "-debug=<category>");
    // Only the two ends are compared, so categories in between can change freely. The tails are 7
    // and 11 characters long; the GUI puts its own category behind the bracket.
    EXPECT_EQ(daemon.compare(0, start.size(), start), 0) << daemon;
    EXPECT_EQ(daemon.substr(daemon.size() - 7), "spork).");
    EXPECT_EQ(gui.substr(gui.size() - 11), "spork), qt.");
}

TEST(HelpText, EntriesAreWrappedUnderTheirOption)
{
    SelectParams("regtest");
    const std::string help = Help({"-help-debug"});
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.compare(0, 3, "  -") == 0 || line.back() == ':') continue;
        ASSERT_EQ(line.compare(0, 7, "       "), 0) << line;
        ASSERT_NE(line[7], ' ') << line;
        // Only a single word longer than the width may pass it.
        if (line.size() > 79) {
            // Searching from column 7 skips the indent, so a blank found here is a place where the
            // line could have been broken.
            EXPECT_EQ(line.find(' ', 7), std::string::npos) << line;
        }
    }
}

TEST(HelpText, LicenceText)
{
    const std::string text = LicenseInfo();
    const std::string year = std::to_string(COPYRIGHT_YEAR);
    std::vector<std::string> paragraphs;
    // Splits at blank lines; the last paragraph has none behind it and runs to the end of the
    // text.
    for (size_t pos = 0; pos < text.size();) {
        const size_t end = text.find("\n\n", pos);
        paragraphs.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end + 2;
    }
    ASSERT_EQ(paragraphs.size(), 6u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(paragraphs[i].compare(0, 14, "Copyright (C) "), 0) << paragraphs[i];
        // The hyphen before the year and the blank after it mean that the year must close a range,
        // not open one.
        EXPECT_NE(paragraphs[i].find("-" + year + " "), std::string::npos) << paragraphs[i];
    }
    EXPECT_EQ(paragraphs[3], "This is experimental software.");
    EXPECT_NE(paragraphs[5].find("OpenSSL"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text[text.size() - 2], '\n');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

} // namespace
