/*
 * Checks how an address for an outbound connection is picked and when a feeler is made instead. A
 * scripted source feeds FindOutboundCandidate a known sequence of entries and records each draw,
 * while Rules() fixes the time, the default port and the refused addresses. The number of draws
 * matters as much as the result, since it tells an entry that is skipped from one that ends the
 * pass. The timer case fixes the random draw, so the due times can be worked out by hand.
 */
#include "net/outbound_candidate.h"

#include "net/peer_address.h"

#include "fixed_draw.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using nettest::Addr;

// In seconds; the timer case multiplies it by 1000000 for microseconds. A constant instead of the
// clock keeps the 599 s and 600 s cases exact.
constexpr int64_t NOW = 1500000000;
constexpr uint16_t DEFAULT_PORT = 18444;

CAddrManEntry Entry(const std::string& ip, uint16_t port = DEFAULT_PORT, uint64_t services = NODE_NETWORK,
                    int64_t nAttemptedAgo = -1)
{
    CAddrManEntry entry(CPeerAddress(CNetEndpoint(Addr(ip), port), services), Addr("9.9.9.9"));
    // A negative age leaves the last attempt at 0, far before NOW and so never recent. An age of
    // 599 gives 1499999401.
    entry.nLastAttemptTime = nAttemptedAgo < 0 ? 0 : NOW - nAttemptedAgo;
    return entry;
}

// An address manager that hands out a script of entries, the last one over and over, and keeps
// the table each draw asked for.
class ScriptedAddrMan
{
public:
    explicit ScriptedAddrMan(std::vector<CAddrManEntry> scriptIn) : script(std::move(scriptIn)) {}
    // The returned function keeps a pointer to this object, which must therefore stay alive and in
    // place while the function is in use.
    AddressSelection Selection()
    {
        return [this](bool fNewOnly) {
            newOnly.push_back(fNewOnly);
            // The draw is recorded first, so the size is the number of this draw, counted from 1.
            // With two entries, draws 1, 2 and 3 give indexes 0, 1 and 1. The script must not be
            // empty, or the subtraction would wrap around.
            const size_t i = std::min(newOnly.size(), script.size()) - 1;
            return script[i];
        };
    }
    size_t Draws() const { return newOnly.size(); }

    std::vector<CAddrManEntry> script;
    std::vector<bool> newOnly;
};

OutboundCandidateRules Rules()
{
    OutboundCandidateRules rules;
    rules.nNow = NOW;
    rules.nDefaultPort = DEFAULT_PORT;
    rules.connectedGroups.insert(Addr("8.8.0.1").GetGroup());
    rules.isLocal = [](const CNetEndpoint& endpoint) { return static_cast<const CNetAddress&>(endpoint) == Addr("5.5.5.5"); };
    rules.isLimited = [](const CNetAddress& address) { return address.GetNetwork() == NET_IPV6; };
    return rules;
}

TEST(OutboundCandidateTest, WhichDrawsEndThePassAndWhichAreSkipped)
{
    const CAddrManEntry good = Entry("1.2.3.4");
    struct Case {
        const char* name;
        std::vector<CAddrManEntry> script;
        bool fAccepted;  // the last entry of the script is the one accepted
        size_t nDraws;
    };
    // Draws are the skipped entries plus the last one looked at: 29 skips and an accepted entry
    // make 30. When two rules apply to the same entry their limits do not add up, so the recent
    // entry on another port takes 50 draws, not 80. With nothing usable, 100 entries are skipped
    // and a 101st is drawn before the pass gives up.
    const Case cases[] = {
        {"an acceptable first draw", {good}, true, 1},
        {"no address at all", {CAddrManEntry(), good}, false, 1},
        {"a group already connected ends the pass", {Entry("8.8.7.7"), good}, false, 1},
        {"our own address ends the pass", {Entry("5.5.5.5"), good}, false, 1},
        {"a limited network is skipped", {Entry("2001:4860::1"), good}, true, 2},
        {"no full-node service is skipped", {Entry("1.1.1.1", DEFAULT_PORT, NODE_BLOOMFILTER), good}, true, 2},
        {"an invalid draw after skips ends the pass", {Entry("1.1.1.1", DEFAULT_PORT, NODE_NONE), CAddrManEntry()}, false, 2},
        {"tried 599 s ago: skipped for 29 tries", {Entry("1.1.1.1", DEFAULT_PORT, NODE_NETWORK, 599)}, true, 30},
        {"tried 600 s ago is not recent", {Entry("1.1.1.1", DEFAULT_PORT, NODE_NETWORK, 600)}, true, 1},
        {"another port: skipped for 49 tries", {Entry("1.1.1.1", 1)}, true, 50},
        {"recent on another port: the port rule is the longer", {Entry("1.1.1.1", 1, NODE_NETWORK, 10)}, true, 50},
        {"100 tries and the pass ends", {Entry("1.1.1.1", DEFAULT_PORT, NODE_NONE)}, false, 101},
    };
    CThreadStopFlag stop;
    for (const Case& c : cases) {
        ScriptedAddrMan addrman(c.script);
        const std::optional<CAddrManEntry> found = FindOutboundCandidate(addrman.Selection(), false, Rules(), stop);
        EXPECT_EQ(found.has_value(), c.fAccepted) << c.name;
        EXPECT_EQ(addrman.Draws(), c.nDraws) << c.name;
        // A failed EXPECT does not end the case, so found is tested again before it is
        // dereferenced.
        if (found && c.fAccepted) {
            EXPECT_EQ(static_cast<const CNetEndpoint&>(*found), static_cast<const CNetEndpoint&>(c.script.back())) << c.name;
        }
    }
}

TEST(OutboundCandidateTest, AFeelerDrawsFromTheNewTableOnly)
{
    CThreadStopFlag stop;
    for (bool fFeeler : {false, true}) {
        // The first entry is on another port and gets skipped, which forces a second draw. Both
        // draws must carry the flag, not just the first.
        ScriptedAddrMan addrman({Entry("1.1.1.1", 1), Entry("1.2.3.4")});
        ASSERT_TRUE(FindOutboundCandidate(addrman.Selection(), fFeeler, Rules(), stop));
        EXPECT_EQ(addrman.newOnly, std::vector<bool>(2, fFeeler));
    }
}

// The entry would be accepted at once, so zero draws shows that the flag is checked before the
// first one.
TEST(OutboundCandidateTest, AStopEndsTheSearchBeforeAnyDraw)
{
    CThreadStopFlag stop;
    stop.Raise();
    ScriptedAddrMan addrman({Entry("1.2.3.4")});
    EXPECT_FALSE(FindOutboundCandidate(addrman.Selection(), false, Rules(), stop));
    EXPECT_EQ(addrman.Draws(), 0u);
}

TEST(FeelerTimerTest, FeelersOnlyWhenTheSlotsAreFullAndTheTimerHasPassed)
{
    constexpr int64_t start = NOW * 1000000;
    // A draw of u = 1 - 1/e: an interval of exactly the mean, 120 s.
    const double u = 1.0 - std::exp(-1.0);
    // With 1 - u = 1/e, the negative logarithm is 1, hence one mean. The fraction is passed as an
    // integer scaled by 2^48, and its rounding can move the due time slightly, so the checks below
    // stay a little off 120 s.
    FixedDraw draw(static_cast<uint64_t>(std::llround(u * std::ldexp(1.0, 48))));
    CFeelerTimer timer(start);
    // The time here is later than in the next calls. The feeler still comes at 121 s, so a FULL
    // answer does not push the timer forward.
    EXPECT_EQ(timer.Decide(7, 8, start + 500 * 1000000), OutboundSlotUse::FULL); // free slots ignore the timer
    EXPECT_EQ(timer.Decide(8, 8, start + 119 * 1000000), OutboundSlotUse::NONE);
    // Nine connections for eight slots count as full too; the time is 1000 microseconds short of
    // the due time.
    EXPECT_EQ(timer.Decide(9, 8, start + 120 * 1000000 - 1000), OutboundSlotUse::NONE);
    const int64_t firstFeeler = start + 121 * 1000000;
    EXPECT_EQ(timer.Decide(8, 8, firstFeeler), OutboundSlotUse::FEELER);
    // The next one is drawn from the time of this one.
    EXPECT_EQ(timer.Decide(8, 8, firstFeeler + 119 * 1000000), OutboundSlotUse::NONE);
    // The first feeler came at 121 s, so the next is due at 241 s after the start. The check
    // before this one falls at 240 s and still gives NONE.
    EXPECT_EQ(timer.Decide(8, 8, firstFeeler + 121 * 1000000), OutboundSlotUse::FEELER);
    // Zero connections are not fewer than zero slots, so FULL is never the answer here.
    EXPECT_EQ(timer.Decide(0, 0, firstFeeler + 1000 * 1000000), OutboundSlotUse::FEELER); // no full slots: feelers only
}

} // namespace
