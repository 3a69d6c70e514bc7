/*
 * Pins the output of the printf-like formatter, where the argument's own type decides how a value
 * prints and the format adds base, sign, width and precision. Most tests are tables: ROW formats
 * at once and stores the result beside the wanted text, and CheckRows compares them. ErrorOf turns
 * an exception into its text so that failures compare the same way. The last two tests aim at the
 * cache of translated formats, with one format used for several argument types and with many
 * formats from several threads.
 */
#include "util/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Streamable {
    int id;
};
// Stands in the type's own namespace, so argument-dependent lookup finds it from inside the
// formatter's templates.
std::ostream& operator<<(std::ostream& os, const Streamable& s) { return os << "S#" << s.id; }

// GREEN has a value other than its position, so a printed 7 can only be the value.
enum Colour { RED, GREEN = 7 };

struct Row {
    std::string got;
    std::string want;
    int line;
};
// A macro because __LINE__ must be that of the row: from a function it would be the same for the
// whole table. The format string is the first of the variable arguments.
#define ROW(want, ...) Row{FormatToString(__VA_ARGS__), want, __LINE__}

void CheckRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        EXPECT_EQ(row.got, row.want) << "table row at line " << row.line;
    }
}

// The fallback text equals none of the expected errors, so a call that fails to throw shows up as
// an ordinary mismatch.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

constexpr uint32_t U32_MAX = std::numeric_limits<uint32_t>::max();
constexpr int64_t I64_MIN = std::numeric_limits<int64_t>::min();
const char* const TOO_MANY = "tinyformat: Too many conversion specifiers in format string";
const char* const NOT_ENOUGH = "tinyformat: Not enough conversion specifiers in format string";

} // namespace

TEST(FormatToString, PercentSPrintsEachArgumentInItsNaturalForm)
{
    char buffer[16] = "hi";  // a text buffer prints up to its terminator
    // Width applies to the whole text of a streamed type: "S#3" in %5s gets two blanks. Set on a
    // plain stream, the width would be spent on the first piece, "S#", and give six characters.
    CheckRows({
        ROW("hi|   hi", "%s|%5s", buffer, buffer),
        ROW("42", "%s", 42),
        ROW("-7", "%s", -7),
        ROW("18446744073709551615", "%s", std::numeric_limits<uint64_t>::max()),
        ROW("-9223372036854775808", "%s", I64_MIN),
        ROW("abc", "%s", "abc"),
        ROW("x y", "%s", std::string("x y")),
        ROW("view", "%s", std::string_view("view")),
        ROW("c", "%s", 'c'),
        ROW("1 0", "%s %s", true, false),
        ROW("1.5 0.1", "%s %s", 1.5, 0.1),
        ROW("1.23457e+08", "%s", 123456789.0),  // the stream's default precision of 6
        ROW("200", "%s", static_cast<unsigned char>(200)),  // a byte is a number, not a character
        ROW("S#3", "%s", Streamable{3}),
        ROW("  S#3|S#3  ", "%5s|%-5s", Streamable{3}, Streamable{3}),
        ROW("7", "%s", GREEN),
        ROW("0 +7 007", "%d %+d %03d", RED, GREEN, GREEN),
    });
}

TEST(FormatToString, IntegerConversionsPrintTheRealValueOfAnyWidth)
{
    // The conversion letter does not reinterpret the value as C would: the largest uint32_t stays
    // 4294967295 under %d instead of becoming -1, and -1 stays -1 under %u. Characters and bools
    // print as numbers.
    CheckRows({
        ROW("65 65 65", "%d %i %u", 'A', 'A', 'A'),
        ROW("4294967295 4294967295 4294967295", "%d %i %u", U32_MAX, U32_MAX, U32_MAX),
        ROW("-9223372036854775808 -9223372036854775808 -9223372036854775808", "%d %i %u", I64_MIN,
            I64_MIN, I64_MIN),
        ROW("18446744073709551615", "%d", std::numeric_limits<uint64_t>::max()),
        ROW("-1", "%u", -1),
        ROW("-128 255", "%d %d", static_cast<signed char>(-128), static_cast<unsigned char>(255)),
        ROW("1 0", "%d %i", true, false),
        ROW("2.5", "%d", 2.5),  // a floating value is not truncated
        ROW("5", "%d", "5"),
    });
}

TEST(FormatToString, BasesFloatsAndCharacters)
{
    // A negative number keeps its sign in hex, so -1 gives "-1" and not ffffffff. '\n' is 10 and
    // prints as "a". Precision rounds, so 3.7 with %.0f gives 4, and a bare dot means precision 0.
    CheckRows({
        ROW("ff FF 0xff 10 010", "%x %X %#x %o %#o", 255, 255, 255, 8, 8),
        ROW("ffffffffffffffff", "%x", std::numeric_limits<uint64_t>::max()),
        ROW("ffffffff", "%x", U32_MAX),
        ROW("-1", "%x", -1),
        ROW("a", "%x", '\n'),
        ROW("0000beef", "%08x", 0xbeef),
        ROW("1.500000", "%f", 1.5),
        ROW("0.0001 1e-05 1.23457e+06", "%g %g %g", 0.0001, 1e-5, 1234567.0),
        ROW("1E-10", "%G", 1e-10),
        ROW("1.234568e+04", "%e", 12345.678),
        ROW("3.14", "%.2f", 3.14159),
        ROW("4", "%.0f", 3.7),
        ROW("3", "%.f", 3.2),
        ROW("1.50", "%.2f", 1.5f),
        ROW("5", "%f", 5),  // an integer stays an integer
        ROW("x A", "%c %c", 'x', 65),
    });
}

TEST(FormatToString, FlagsWidthsAndPrecisions)
{
    // The sign counts towards the width: -42 in %05d has two zeros, "-0042". For text the
    // precision cuts before the width pads, so "abcdef" in %5.2s becomes "ab" and then three
    // blanks with it. An integer ignores the precision, where C would print 042 for %.3d.
    CheckRows({
        ROW("00042", "%05d", 42),
        ROW("-0042", "%05d", -42),
        ROW("+5 -5", "%+d %+d", 5, -5),
        ROW(" 5 -5", "% i % i", 5, -5),
        ROW("+5", "%+ d", 5),  // '+' wins over blank
        ROW("5", "%+u", 5u),   // no sign for unsigned values
        ROW("   42|", "%5d|", 42),
        ROW("42   |", "%-5d|", 42),
        ROW("42   |", "%-05d|", 42),  // '-' wins over '0'
        ROW("+7    |", "%-+6d|", 7),
        ROW("+2.0", "%+.1f", 2.0),
        ROW("  3.1", "%5.1f", 3.14159),
        ROW("-003.142", "%08.3f", -3.14159),
        ROW("   ab|ab   |", "%5s|%-5s|", "ab", "ab"),
        ROW("ab|   ab", "%.2s|%5.2s", "abcdef", std::string("abcdef")),
        ROW("00ab", "%04s", "ab"),
        ROW("    x|x    |", "%5c|%-5c|", 'x', 'x'),
        ROW("    1", "%5s", true),
        ROW("42", "%.3d", 42),  // no precision for integers
    });
}

TEST(FormatToString, PercentLiteralsBracesAndLengthLetters)
{
    // Length letters are accepted and skipped, as the argument's type is known anyway: %hhd takes
    // a plain int here. Braces have no meaning of their own and come out as written.
    CheckRows({
        ROW("plain", "plain"),
        ROW("100%", "100%%"),
        ROW("5% of 10%", "%d%% of %d%%", 5, 10),
        ROW("{} {x}", "{} {%s}", "x"),
        ROW("1 2 3 4 5 6 7 8", "%ld %lld %zu %lu %hd %hhd %jd %td", 1L, 2LL, size_t{3}, 4UL,
            short{5}, 6, intmax_t{7}, ptrdiff_t{8}),
        ROW("1.500000 2.50", "%lf %.2Lf", 1.5, 2.5L),
        ROW("18446744073709551615", "%llu", std::numeric_limits<unsigned long long>::max()),
    });
}

TEST(FormatToString, PointersPrintAsAddresses)
{
    int x = 0;
    const std::string text = FormatToString("%p", &x);
    // The address differs from run to run, so the test checks the prefix and that %p and %s agree.
    EXPECT_EQ(text.substr(0, 2), "0x");
    EXPECT_EQ(text, FormatToString("%s", static_cast<const void*>(&x)));
}

TEST(FormatToString, ConversionCountMismatchesThrowTheirTexts)
{
    // "Too many" is meant from the format's side: two specifiers for one argument. The reverse
    // case, a spare argument, is "not enough".
    EXPECT_EQ(ErrorOf([] { FormatToString("%s %s", 1); }), TOO_MANY);
    EXPECT_EQ(ErrorOf([] { FormatToString("%d"); }), TOO_MANY);
    EXPECT_EQ(ErrorOf([] { FormatToString("%s", 1, 2); }), NOT_ENOUGH);
    EXPECT_EQ(ErrorOf([] { FormatToString("no conversions", "x"); }), NOT_ENOUGH);
    EXPECT_EQ(ErrorOf([] { FormatToString("100%%", 1); }), NOT_ENOUGH);  // %% takes no argument
    EXPECT_EQ(ErrorOf([] { FormatToString("abc%", 1); }),
              "tinyformat: Conversion spec incorrectly terminated by end of string");
    EXPECT_EQ(ErrorOf([] { FormatToString("%5l", 1); }),
              "tinyformat: Conversion spec incorrectly terminated by end of string");
    EXPECT_EQ(ErrorOf([] { FormatToString("%n", 1); }), "tinyformat: %n conversion spec not supported");
    // A width taken from an argument is refused as well; the check is for the common prefix, not
    // for the full text.
    EXPECT_NE(ErrorOf([] { FormatToString("%*d", 5, 1); }).find("tinyformat: "), std::string::npos);
    // A failed call leaves nothing behind: the same format with the right arguments works.
    EXPECT_EQ(FormatToString("%s %s", 1, 2), "1 2");
}

TEST(FormatToStream, WritesTheTextAndNothingOnError)
{
    std::ostringstream os;
    FormatToStream(os, "%s=%05.1f;", "v", 2.25);
    // 2.25 is exact in binary, so one decimal is a tie and rounds to the even digit, 2.2; zeros
    // then fill it to five characters.
    EXPECT_EQ(os.str(), "v=002.2;");
    EXPECT_THROW(FormatToStream(os, "%s %s", 1), std::runtime_error);
    // The first %s did have its argument, yet not even that part reached the stream.
    EXPECT_EQ(os.str(), "v=002.2;");
}

TEST(FormatToString, SameFormatWithOtherArgumentKindsIsTranslatedAgain)
{
    // The cache is keyed by the argument kinds too: "%s" of a double must not reuse the
    // translation made for a string.
    EXPECT_EQ(FormatToString("%5s|", "ab"), "   ab|");
    // These three calls share the format text with the one above and differ from it in the
    // argument's type alone.
    EXPECT_EQ(FormatToString("%5s|", 2.5), "  2.5|");
    EXPECT_EQ(FormatToString("%5s|", 'c'), "    c|");
    EXPECT_EQ(FormatToString("%5s|", 42), "   42|");
}

TEST(FormatToString, ManyFormatsFromManyThreads)
{
    // More distinct formats than the cache keeps, from several threads at once: every result must
    // be right whether its translation was cached, found or made for this call only.
    constexpr int THREADS = 4;
    constexpr int FORMATS = 1500;  // per thread; 6000 in all, above the cache's bound of 4096
    // One slot per thread, so the counters need no lock; they are read after the join.
    std::vector<int> failures(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &failures] {
            // The second pass repeats the formats of the first, so it can meet translations that
            // are already cached.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < FORMATS; ++i) {
                    // Makes the format distinct for each thread and index: t = 1, i = 7 gives
                    // "%d:1/7:%s" and the result "7:1/7:1/7". A translation mixed up with another
                    // thread's would show in the text.
                    const std::string tag = std::to_string(t) + "/" + std::to_string(i);
                    if (FormatToString("%d:" + tag + ":%s", i, tag) != std::to_string(i) + ":" + tag + ":" + tag) {
                        ++failures[t];
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}
