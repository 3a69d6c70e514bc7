/*
 * Checks how the raw transaction tool fills its registers, a map from names to JSON values.
 * RegisterSetCommand takes the value from the command text and RegisterLoadCommand from a named
 * file; both throw std::runtime_error with an exact message on bad input. A last test runs the
 * whole tool on a standard input that fails.
 */
#include "rawtx_run.h"

#include "tools/rawtx_registers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(RawTxRegistersTest, SetParsesTheTextAfterTheFirstColon)
{
    RawTxRegisterMap registers;
    RegisterSetCommand(registers, "a:{\"k\":\"x:y\"}");
    RegisterSetCommand(registers, "b:[1,2]");
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(registers["a"].write(), "{\"k\":\"x:y\"}");
    // Setting a name again replaces its value, and this 7 is what the failing commands below must
    // leave in place.
    RegisterSetCommand(registers, "a:7");
    EXPECT_EQ(registers["a"].write(), "7");

    struct Case {
        const char* input;
        const char* error;
    };
    // In the last row [1] is a valid value by itself, but the second value behind it makes the
    // parse fail.
    const Case cases[] = {
        {"novalue", "Register input requires NAME:VALUE"},
        {":[1]", "Register input requires NAME:VALUE"},
        {"a:", "Register input requires NAME:VALUE"},
        {"a:{bad", "Cannot parse JSON for key a"},
        {"a:[1] [2]", "Cannot parse JSON for key a"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT([&] { RegisterSetCommand(registers, c.input); }, ThrowsMessage<std::runtime_error>(StrEq(c.error)))
            << c.input;
    }
    // Failed commands changed nothing.
    EXPECT_EQ(registers["a"].write(), "7");
    EXPECT_EQ(registers.size(), 2u);
}

TEST(RawTxRegistersTest, LoadReadsTheWholeFile)
{
    const boost::filesystem::path dir =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-load-%%%%%%%%");
    boost::filesystem::create_directories(dir);
    const std::string file = (dir / "reg.json").string();
    // More than one read chunk, with a line break and ':' characters inside.
    const std::string big(10000, 'z');
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the load.
    std::ofstream(file) << "{\n\"k\": \"" << big << "\", \"t\": \"a:b\"}\n";

    RawTxRegisterMap registers;
    RegisterLoadCommand(registers, "r:" + file);
    EXPECT_EQ(registers["r"]["k"].get_str(), big);
    EXPECT_EQ(registers["r"]["t"].get_str(), "a:b");

    struct Case {
        std::string input;
        std::string error;
    };
    // A directory gets past the open and fails at the read, hence its different message.
    const Case cases[] = {
        {"nofile", "Register load requires NAME:FILENAME"},
        {":" + file, "Register load requires NAME:FILENAME"},
        {"r:", "Register load requires NAME:FILENAME"},
        {"r:" + file + ".missing", "Cannot open file " + file + ".missing"},
        {"r:" + dir.string(), "Error reading file " + dir.string()},
    };
    for (const Case& c : cases) {
        EXPECT_THAT([&] { RegisterLoadCommand(registers, c.input); }, ThrowsMessage<std::runtime_error>(StrEq(c.error)))
            << c.input;
    }
    boost::filesystem::remove_all(dir);
}

// A standard input whose read fails.
class FailingBuffer : public std::streambuf
{
protected:
    // The buffer starts with no characters, so the first read lands here. The input functions of
    // std::istream catch the exception and set badbit instead of passing it on.
    int_type underflow() override { throw std::ios_base::failure("read failed"); }
};

TEST(RawTxToolTest, ReportsAFailingStandardInput)
{
    FailingBuffer buffer;
    std::istream in(&buffer);
    const ToolRun run = RunRawTx({"-"}, in);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: error reading stdin\n");
}

} // namespace
