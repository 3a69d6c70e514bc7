/*
 * Checks how text is broken into lines: words are joined by one blank while they fit the width,
 * and each later line starts with the indent. A table compares exact output for edge cases, and a
 * second test checks line lengths under the default width.
 */
#include "util/paragraph.h"

#include <gtest/gtest.h>

#include <string>

TEST(FormatParagraph, WrapsAtTheWidthAndIndentsContinuations)
{
    struct Case {
        std::string in;
        size_t width;
        size_t indent;
        std::string want;
    };
    const Case cases[] = {
        {"aaaa bbbb cccc", 10, 2, "aaaa bbbb\n  cccc"},
        {"aaaa bbbbb", 10, 0, "aaaa bbbbb"},       // exactly the width still fits
        {"aaaa bbbbbb", 10, 0, "aaaa\nbbbbbb"},
        {"  a   b  ", 79, 0, "a b"},
        {"", 79, 0, ""},
        {"     ", 79, 0, ""},
        {"a verylongword b", 5, 3, "a\n   verylongword\n   b"},  // a long word stands alone
        {"x\ty z\nw", 79, 0, "x\ty z\nw"},   // only blanks separate words
        {"one two three four", 9, 7, "one two\n       three\n       four"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatParagraph(c.in, c.width, c.indent), c.want) << '"' << c.in << '"';
    }
}

TEST(FormatParagraph, DefaultsToSeventyNineColumns)
{
    std::string in;
    for (int i = 0; i < 40; ++i) in += "word ";
    const std::string out = FormatParagraph(in);
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        EXPECT_LE(end - start, 79u);
        // The factor is 0 for the last line, which may be short. Sixteen words make 16 * 4 + 15 =
        // 79 characters, so the other lines can be filled exactly.
        EXPECT_GT(end - start, 70u * (end != out.size()));  // full lines are filled
        start = end + 1;
    }
    // Also fails on empty output, for which the loop checks nothing.
    EXPECT_NE(out.find('\n'), std::string::npos);
}
