/*
 * Checks that text comes back unchanged while no handler is connected to the global translation
 * hook, and that with two handlers both run and the later one supplies the answer.
 */
#include "util/translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Translation, FallsBackAndLetsTheLastHandlerAnswer)
{
    EXPECT_EQ(TranslateText("Loading block index..."), "Loading block index...");
    EXPECT_EQ(TranslateText(""), "");

    std::vector<std::string> seen;
    auto first = translationHook.Translate.connect([&](const char* text) {
        seen.push_back(std::string("first:") + text);
        return std::string("erste");
    });
    auto second = translationHook.Translate.connect([&](const char* text) {
        seen.push_back(std::string("second:") + text);
        return std::string("zweite");
    });
    EXPECT_EQ(TranslateText(""), "zweite");
    EXPECT_EQ(seen, (std::vector<std::string>{"first:", "second:"}));

    // The hook outlives this test, while the handlers write to a local vector, so both must be
    // disconnected before it goes away.
    first.disconnect();
    second.disconnect();
    EXPECT_EQ(TranslateText("Done loading"), "Done loading");
}
