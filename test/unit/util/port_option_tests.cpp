/*
 * Checks how a port is read from bare text and from command-line options, and how it is joined to
 * a host. For a bad option, ReadPortOption fills an error string and GetPortOption throws. Parsed
 * arguments outlive a call, so the test that sets them ends by parsing an empty list.
 */
#include "util/arguments.h"
#include "util/port_option.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Adds the program name expected as argument 0; each call replaces the options of the one before.
void Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "zorvaned");
    ParseCommandLine(static_cast<int>(args.size()), args.data());
}
} // namespace

TEST(PortOption, OnlyAWholeNumberFromOneTo65535IsAPort)
{
    // 4294967297 is 2^32 + 1 and would pass as port 1 if cut to 32 bits; likewise 70000 would
    // become 4464 in 16 bits.
    const struct {
        std::string text;
        std::optional<uint16_t> port;
    } cases[] = {
        {"1", 1},       {"8333", 8333}, {"65535", 65535}, {"018332", 18332}, {"0", std::nullopt},
        {"65536", std::nullopt}, {"99999", std::nullopt}, {"70000", std::nullopt}, {"4294967297", std::nullopt},
        {"-1", std::nullopt}, {"+80", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
        {"12ab", std::nullopt}, {" 80", std::nullopt}, {"80 ", std::nullopt}, {"0x50", std::nullopt},
        {"8.0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsePortText(c.text), c.port) << '"' << c.text << '"';
    }
    // Only a server inside a test takes 0, for any free port.
    EXPECT_EQ(ParsePortText("0", PortZero::ANY_FREE_PORT), 0);
    EXPECT_EQ(ParsePortText("65536", PortZero::ANY_FREE_PORT), std::nullopt);
}

TEST(PortOption, AnOptionThatIsNoPortIsNamedWithItsValue)
{
    Parse({"-rpcport=99999", "-port=4444"});
    std::string error;
    EXPECT_EQ(ReadPortOption("-rpcport", 18332, &error), std::nullopt);
    EXPECT_EQ(error, "Invalid port -rpcport=99999: a port is a whole number from 1 to 65535");
    EXPECT_THROW(GetPortOption("-rpcport", 18332), std::runtime_error);
    EXPECT_EQ(GetPortOption("-port", 18444), 4444);
    // Absent: the default. Negated: 0, which is no port.
    Parse({"-noport"});
    EXPECT_EQ(GetPortOption("-rpcport", 18332), 18332);
    error.clear();
    EXPECT_EQ(ReadPortOption("-port", 18444, &error), std::nullopt);
    EXPECT_EQ(error, "Invalid port -port=0: a port is a whole number from 1 to 65535");
    Parse({});
}

TEST(PortOption, EndpointTextBracketsAnIPv6Host)
{
    EXPECT_EQ(HostPortText("127.0.0.1", 18332), "127.0.0.1:18332");
    // Without brackets, the address's own colons would run into the one before the port.
    EXPECT_EQ(HostPortText("::1", 18332), "[::1]:18332");
}
