/*
 * Checks which RPC parameters are converted from command-line text to JSON and how. The table of
 * (method, position) pairs is compared with a list in a data file, both as rows and through the
 * lookup set. ConvertRpcParameters is then run on single parameters and on whole argument lists: a
 * listed position is parsed as JSON or throws, and other positions stay strings.
 */
#include "tools/rpc_conversion.h"

#include <univalue.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using Pairs = std::set<std::pair<std::string, int>>;

// The (method, position) pairs of test/data/rpc_json_params.txt.
Pairs ReadExpectedPairs(size_t& nRows, size_t& nMethods)
{
    std::ifstream file(std::string(ZORVANE_TEST_DATA_DIR) + "/rpc_json_params.txt");
    EXPECT_TRUE(file.is_open());
    Pairs pairs;
    nRows = nMethods = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string method;
        words >> method;
        // Counts lines, not distinct names, so a method split over two lines would raise this
        // above the expected number.
        ++nMethods;
        int idx;
        // Reading stops at the first word that is not an integer or at the end of the line.
        while (words >> idx) {
            pairs.emplace(method, idx);
            // Counted even when the pair is already in the set, so that a repeated entry in the
            // file shows up as a wrong total.
            ++nRows;
        }
    }
    return pairs;
}

TEST(RpcConversionTest, TableHoldsExactlyTheListedPairs)
{
    size_t nRows, nMethods;
    const Pairs expected = ReadExpectedPairs(nRows, nMethods);
    // The totals are fixed here as well as in the file, so adding or removing a pair means
    // changing the table, the data file and these numbers together.
    EXPECT_EQ(nRows, 111u);
    EXPECT_EQ(nMethods, 63u);

    Pairs actual;
    std::set<std::string> methods;
    for (const CRpcJsonParam& row : GetRpcJsonParams()) {
        // The second member of emplace's result is false when the pair was already there, which is
        // how a duplicate row is caught; the set comparison below could not see it.
        EXPECT_TRUE(actual.emplace(row.methodName, row.paramIdx).second) << "duplicate row " << row.methodName;
        methods.insert(row.methodName);
    }
    EXPECT_EQ(GetRpcJsonParams().size(), 111u);
    EXPECT_EQ(methods.size(), 63u);
    EXPECT_EQ(actual, expected);

    const CRpcJsonParamSet& set = GetRpcJsonParamSet();
    EXPECT_EQ(set.Size(), 111u);
    for (const auto& pair : expected) EXPECT_TRUE(set.Contains(pair.first, pair.second)) << pair.first;
    // Near misses: a wrong position, a different letter case and an unlisted position of a listed
    // method.
    EXPECT_FALSE(set.Contains("getblock", 0));
    EXPECT_FALSE(set.Contains("GetBlock", 1));
    EXPECT_FALSE(set.Contains("sendtoaddress", 2));
}

// Each parameter converted on its own at position idx of method: its JSON text, or the error.
struct ConversionCase {
    const char* method;
    int idx;
    const char* param;
    const char* expectedJson;  // nullptr: conversion throws expectedError
    const char* expectedError;
};

// The failing rows include text that would slip through if it were merely wrapped in brackets and
// parsed: "1,2" would become the two-element array [1,2].
const ConversionCase conversionCases[] = {
    // Listed positions are parsed as JSON.
    {"getblock", 1, "true", "true", nullptr},
    {"getblock", 1, "false", "false", nullptr},
    {"getblockhash", 0, "5", "5", nullptr},
    {"sendtoaddress", 1, "1.5", "1.5", nullptr},
    {"getblock", 1, "null", "null", nullptr},
    {"getblock", 1, "\"abc\"", "\"abc\"", nullptr},
    {"getaddressbalance", 0, "{\"addresses\":[\"x\"]}", "{\"addresses\":[\"x\"]}", nullptr},
    {"createrawtransaction", 0, "[{\"txid\":\"ab\",\"vout\":0}]", "[{\"txid\":\"ab\",\"vout\":0}]", nullptr},
    {"getblockhash", 0, " 7 ", "7", nullptr},
    // Positions and methods outside the table stay strings, whatever they look like.
    {"sendtoaddress", 2, "1.5", "\"1.5\"", nullptr},
    {"sendtoaddress", 0, "true", "\"true\"", nullptr},
    {"GetBlock", 1, "true", "\"true\"", nullptr},
    {"nosuchmethod", 0, "[1,2", "\"[1,2\"", nullptr},
    {"getblock", 0, "", "\"\"", nullptr},
    // At a listed position anything but exactly one JSON value fails.
    {"getblock", 1, "abc", nullptr, "Error parsing JSON:abc"},
    {"getblock", 1, "1,2", nullptr, "Error parsing JSON:1,2"},
    {"getblock", 1, "", nullptr, "Error parsing JSON:"},
    {"getblock", 1, "1]", nullptr, "Error parsing JSON:1]"},
    {"getblock", 1, "[1", nullptr, "Error parsing JSON:[1"},
    {"getblock", 1, "1],[2", nullptr, "Error parsing JSON:1],[2"},
};

TEST(RpcConversionTest, ConvertsListedPositionsOnly)
{
    for (const ConversionCase& c : conversionCases) {
        SCOPED_TRACE(std::string(c.method) + " #" + std::to_string(c.idx) + " '" + c.param + "'");
        // Earlier positions are filled with "0", which is valid JSON, so they convert whether
        // listed or not, and an error can come only from the parameter under test.
        std::vector<std::string> params(static_cast<size_t>(c.idx), "0");
        params.push_back(c.param);
        if (c.expectedJson) {
            const UniValue converted = ConvertRpcParameters(c.method, params);
            ASSERT_TRUE(converted.isArray());
            // Fatal, because the next line indexes the array at idx.
            ASSERT_EQ(converted.size(), params.size());
            EXPECT_EQ(converted[static_cast<size_t>(c.idx)].write(), c.expectedJson);
        } else {
            EXPECT_THAT([&] { ConvertRpcParameters(c.method, params); },
                        ThrowsMessage<std::runtime_error>(StrEq(c.expectedError)));
        }
    }
}

TEST(RpcConversionTest, KeepsOrderAndStopsAtFirstFailure)
{
    const UniValue converted = ConvertRpcParameters("sendtoaddress", {"addr", "2", "15", "to", "true"});
    // Positions 1 and 4 are listed for this method, so "2" and "true" become a number and a
    // boolean, while "15" at position 2 stays a string.
    EXPECT_EQ(converted.write(), "[\"addr\",2,\"15\",\"to\",true]");
    EXPECT_EQ(ConvertRpcParameters("getinfo", {}).write(), "[]");

    // Only the first bad parameter is named; y is not mentioned.
    EXPECT_THAT([] { ConvertRpcParameters("setgenerate", {"x", "y"}); },
                ThrowsMessage<std::runtime_error>(StrEq("Error parsing JSON:x")));
}

} // namespace
