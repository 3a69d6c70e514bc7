// What a held upgrade notice means at a given version and tip: the status, the user-agent
// version, the peer filter, the texts and the one-time warnings.
#include "mining/lighthouse_status.h"

#include "lighthouse_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lighthousetest::Body;

// Two decimal digits per version part: 5.2.2 is 5 * 1000000 + 2 * 10000 + 2 * 100 + 0. The tests
// pass this value in as the node's version, and the expected texts below spell it out as 5020200,
// so both must change together.
constexpr int32_t OWN_VERSION = 5020200;

// A version counts only with three or four dot-separated numbers, each at most 99. A larger one
// would spill into the next part's digits: 5.2.100 would come out as 5030000, the same as 5.3.0. A
// missing fourth part is 0, so 0.0.1 gives 100. The malformed rows give 0, which the peer filter
// treats as no version.
TEST(LighthouseStatus, UserAgentVersions)
{
    // The number may end at a '(', a '/' or the end of the text, so the last row parses without
    // its closing slash.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"/QVXO:5.2.2/", 5020200},
        {"/QVXO:5.2.2.1/", 5020201},
        {"/QVXO:5.2.2(x)/", 5020200},
        {"/QVXO:5.2.1(a; b)/", 5020100},
        {"/QVXO:99.99.99.99/", 99999999},
        {"/QVXO:0.0.1/", 100},
        {"/QVXO:5.2/", 0},
        {"/QVXO:5.2.100/", 0},
        {"/QVXO:100.0.0/", 0},
        {"/QVXO:5.2.2.0.1/", 0},
        {"/QVXO:5.2.2./", 0},
        {"/QVXO:5..2.2/", 0},
        {"/QVXO:.5.2.2/", 0},
        {"/QVXO 5.2.2/", 0},
        {"/QVXO:", 0},
        {"", 0},
        {"/a:b:5.2.2/", 0}, // only the first ':' counts
        {"/QVXO:5.2.2", 5020200},
    };
    for (const auto& [agent, version] : cases) EXPECT_EQ(ParseUserAgentVersion(agent), version) << agent;
}

// The node is outdated when its version is below the minimum, whatever the tip. Past the deadline
// needs both an outdated node and a tip at or above the deadline; mining then stops unless the
// fuse is set. The fuse changes neither the other flags nor the warning.
TEST(LighthouseStatus, DeadlineFuseAndEqualVersion)
{
    const CLighthouseNotice notice = Body(3, 5020300, 1000, "Get 5.2.3");
    // Rows are filled by position, and four bools stand in a row: fuse, outdated, past deadline,
    // mining allowed. Swapping two of them would still compile and quietly change what a row
    // expects.
    struct Case {
        const char* name;
        CLighthouseNotice notice;
        int32_t nLocal;
        int32_t nTip;
        bool fFuse;
        bool fOutdated, fPastDeadline, fMiningAllowed;
        std::string warning;
    };
    // Before the deadline the text names the block still to come; from the deadline on it gives
    // the node's own version instead.
    const std::string available =
        "Kelbrin Lighthouse: a new version is available - please upgrade to 5020300 or newer before block 1000. Get 5.2.3";
    const std::string required = "Kelbrin Lighthouse: UPGRADE REQUIRED - this version (5020200) is out of date; version "
                                 "5020300 or newer is needed. Get 5.2.3";
    // The deadline block itself counts: tip 999 still mines, tip 1000 does not. Before the first
    // tip the height is -1, which is below the deadline, so an outdated node starts with mining
    // allowed.
    const std::vector<Case> cases = {
        {"no notice", CLighthouseNotice(), OWN_VERSION, 5000, false, false, false, true, ""},
        {"before the first tip", notice, OWN_VERSION, -1, false, true, false, true, available},
        {"tip 999", notice, OWN_VERSION, 999, false, true, false, true, available},
        {"tip 1000", notice, OWN_VERSION, 1000, false, true, true, false, required},
        {"tip 1000, fuse", notice, OWN_VERSION, 1000, true, true, true, true, required},
        {"equal version, tip 1000", notice, 5020300, 1000, false, false, false, true, ""},
        {"newer version", notice, 5030000, 5000, false, false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CLighthouseStatus status = MakeLighthouseStatus(c.notice, c.nLocal, c.nTip, c.fFuse);
        // Sequence 0 stands for no notice; the default-built notice in the first row relies on it.
        EXPECT_EQ(status.fHaveNotice, c.notice.nSequence != 0);
        EXPECT_EQ(status.fOutdated, c.fOutdated);
        EXPECT_EQ(status.fPastDeadline, c.fPastDeadline);
        EXPECT_EQ(status.fMiningAllowed, c.fMiningAllowed);
        EXPECT_EQ(status.nTipHeight, c.nTip);
        EXPECT_EQ(LighthouseWarningText(status), c.warning);
    }
    EXPECT_EQ(LighthouseMiningRefusalText(MakeLighthouseStatus(notice, OWN_VERSION, 1000, false)),
              "Kelbrin Lighthouse: this node is out of date (version 5020200, version 5020300 or newer required since "
              "block 1000) and has stopped giving out mining work. Please upgrade. Get 5.2.3 (Operators can override "
              "with -lighthousefuse=1.)");
}

// The table above has fPastDeadline false for an up-to-date node at tip 1000, so the filter cannot
// lean on that flag and has to compare tip and deadline itself.
TEST(LighthouseStatus, OnlyAnUpToDateNodePastTheDeadlineIgnoresOlderPeers)
{
    const CLighthouseNotice notice = Body(3, 5020300, 1000);
    const CLighthouseStatus current = MakeLighthouseStatus(notice, 5020300, 1000, false);
    EXPECT_TRUE(IsPeerOutdatedUnder(current, "/QVXO:5.2.2/"));
    EXPECT_TRUE(IsPeerOutdatedUnder(current, "/QVXO:5.2.2.99(x)/"));
    EXPECT_FALSE(IsPeerOutdatedUnder(current, "/QVXO:5.2.3/"));     // at the minimum
    // Two parts parse to 0, which is below the minimum, so the filter has to rule out 0 before
    // comparing or it would drop peers of unknown version.
    EXPECT_FALSE(IsPeerOutdatedUnder(current, "/Other:1.0/"));      // no parsable version
    EXPECT_FALSE(IsPeerOutdatedUnder(current, "/QVXO:5.2.100/"));   // nor here
    EXPECT_FALSE(IsPeerOutdatedUnder(MakeLighthouseStatus(notice, 5020300, 999, false), "/QVXO:5.2.2/"));
    // Tip moved back below the deadline: the filter lifts again.
    EXPECT_FALSE(IsPeerOutdatedUnder(MakeLighthouseStatus(notice, 5020300, 998, false), "/QVXO:1.0.0/"));
    // An out-of-date node never ignores anyone; a node without a notice neither.
    EXPECT_FALSE(IsPeerOutdatedUnder(MakeLighthouseStatus(notice, OWN_VERSION, 5000, false), "/QVXO:5.2.1/"));
    // 0.0.1 parses to 100, so it is the missing notice that keeps this peer, not its version.
    EXPECT_FALSE(IsPeerOutdatedUnder(MakeLighthouseStatus(CLighthouseNotice(), OWN_VERSION, 5000, false), "/QVXO:0.0.1/"));
}

// Comparing the written text pins key order, spelling and number types at once. Without a notice
// the "notice" key is left out altogether rather than written as null.
TEST(LighthouseStatus, JsonKeysInOrder)
{
    const UniValue none = LighthouseStatusToJSON(MakeLighthouseStatus(CLighthouseNotice(), OWN_VERSION, -1, false));
    EXPECT_EQ(none.write(), "{\"local_version\":5020200,\"tip_height\":-1,\"have_notice\":false,\"outdated\":false,"
                            "\"past_deadline\":false,\"fuse\":false,\"mining_allowed\":true}");

    // 4000000000 is above the signed 32-bit limit of 2147483647, so the sequence must stay 64 bits
    // wide all the way into the JSON. The quotes in the message check the escaping.
    const CLighthouseNotice notice = Body(4000000000LL, 5020300, 1000, "Get \"it\"");
    const UniValue held = LighthouseStatusToJSON(MakeLighthouseStatus(notice, OWN_VERSION, 1000, true));
    EXPECT_EQ(held.write(),
              "{\"local_version\":5020200,\"tip_height\":1000,\"have_notice\":true,\"notice\":{\"coin\":\"QVXO\","
              "\"sequence\":4000000000,\"min_version\":5020300,\"deadline_height\":1000,\"message\":\"Get \\\"it\\\"\"},"
              "\"outdated\":true,\"past_deadline\":true,\"fuse\":true,\"mining_allowed\":true}");
}

// The two flags belong to the caller and go in and out by reference: each is set when its warning
// is handed out and then blocks a repeat. A falling tip does not clear them, so a reorganisation
// around the deadline repeats nothing.
TEST(LighthouseStatus, OneTimeWarningsComeOnceEachInOrder)
{
    const CLighthouseNotice notice = Body(3, 5020300, 1000, "Get 5.2.3");
    const std::string outdated = "Kelbrin Lighthouse: this node (version 5020200) is out of date - version 5020300 or "
                                 "newer is required. Kelbrin says: \"Get 5.2.3\" Mining work stops at block 1000.";
    const std::string stopped = "Kelbrin Lighthouse: block 1000 reached - this out-of-date node has stopped giving out "
                                "mining work. Please upgrade. Kelbrin says: \"Get 5.2.3\"";
    const std::string fused = "Kelbrin Lighthouse: block 1000 reached - this node is out of date, but -lighthousefuse "
                              "is set so it keeps giving out mining work.";
    using Warnings = std::vector<std::string>;

    bool fOutdated = false, fDeadline = false;
    EXPECT_EQ(DueLighthouseWarnings(notice, OWN_VERSION, 999, false, fOutdated, fDeadline), Warnings{outdated});
    EXPECT_EQ(DueLighthouseWarnings(notice, OWN_VERSION, 999, false, fOutdated, fDeadline), Warnings{});
    EXPECT_EQ(DueLighthouseWarnings(notice, OWN_VERSION, 1000, false, fOutdated, fDeadline), Warnings{stopped});
    // Back below the deadline and up again: nothing more, nothing withdrawn.
    EXPECT_EQ(DueLighthouseWarnings(notice, OWN_VERSION, 998, false, fOutdated, fDeadline), Warnings{});
    EXPECT_EQ(DueLighthouseWarnings(notice, OWN_VERSION, 1001, false, fOutdated, fDeadline), Warnings{});
    EXPECT_TRUE(fOutdated && fDeadline);

    // Both at once when the tip is already past the deadline; the fuse variant with the fuse.
    fOutdated = fDeadline = false;
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(DueLighthouseWarnings(notice, OWN_VERSION, 2000, false, fOutdated, fDeadline), (Warnings{outdated, stopped}));
    fOutdated = fDeadline = false;
    EXPECT_EQ(DueLighthouseWarnings(notice, OWN_VERSION, 1000, true, fOutdated, fDeadline), (Warnings{outdated, fused}));

    // Up to date, or no notice: none, flags untouched.
    fOutdated = fDeadline = false;
    EXPECT_EQ(DueLighthouseWarnings(notice, 5020300, 2000, false, fOutdated, fDeadline), Warnings{});
    EXPECT_EQ(DueLighthouseWarnings(CLighthouseNotice(), OWN_VERSION, 2000, false, fOutdated, fDeadline), Warnings{});
    // A flag set here would silence the warning for a later notice that does make this node
    // outdated.
    EXPECT_FALSE(fOutdated || fDeadline);
}

} // namespace
