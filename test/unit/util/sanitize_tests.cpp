/*
 * Pins the text filter to character lists written out by hand, so a changed rule table fails at
 * the exact byte it affects. Single bytes are tried against both rules first, then mixed strings
 * show that kept characters stay in order and dropped ones leave no gap.
 */
#include "util/sanitize.h"

#include <gtest/gtest.h>

#include <string>

TEST(SanitizeText, KeepsExactlyEachRulesCharacters)
{
    const std::string general_extra = " .,;-_/:?@()";
    const std::string agent_extra = " .,;-_?@";
    for (int c = 0; c < 256; ++c) {
        const std::string one(1, static_cast<char>(c));
        const bool alnum = ALNUM_CHARS.find(static_cast<char>(c)) != std::string_view::npos;
        const bool general = alnum || general_extra.find(static_cast<char>(c)) != std::string::npos;
        const bool agent = alnum || agent_extra.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(SanitizeText(one, SAFE_CHARS_GENERAL), general ? one : "") << "byte " << c;
        EXPECT_EQ(SanitizeText(one, SAFE_CHARS_USER_AGENT), agent ? one : "") << "byte " << c;
    }
    EXPECT_EQ(ALNUM_CHARS.size(), 62u);
}

TEST(SanitizeText, FiltersWholeTextsInOrder)
{
    const std::string text = "/Node:1.0(x)/ <b>\"q\" 'r' 100% \xc3\xa9\n\t";
    EXPECT_EQ(SanitizeText(text), "/Node:1.0(x)/ bq r 100 ");
    EXPECT_EQ(SanitizeText(text, SAFE_CHARS_USER_AGENT), "Node1.0x bq r 100 ");
    // The explicit length keeps the zero byte in the input; a plain literal would end after "a".
    EXPECT_EQ(SanitizeText(std::string("a\0b", 3)), "ab");
    EXPECT_EQ(SanitizeText(""), "");
}
