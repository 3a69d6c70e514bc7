#include "util/sanitize.h"

#include <array>
#include <cassert>

namespace {

// Full texts of the sets, indexed by rule; string_views of literals need no run-time
// initialisation, so callers in other static initialisers see them ready.
constexpr std::string_view SAFE_SETS[] = {
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;-_/:?@()",
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;-_?@",
};
constexpr int RULE_COUNT = sizeof(SAFE_SETS) / sizeof(SAFE_SETS[0]);

static_assert(SAFE_SETS[SAFE_CHARS_GENERAL].substr(0, ALNUM_CHARS.size()) == ALNUM_CHARS);
static_assert(SAFE_SETS[SAFE_CHARS_USER_AGENT].substr(0, ALNUM_CHARS.size()) == ALNUM_CHARS);

using Membership = std::array<std::array<bool, 256>, RULE_COUNT>;

// One lookup row per rule, so filtering costs one load per character.
constexpr Membership BuildMembership()
{
    Membership table{};
    for (int rule = 0; rule < RULE_COUNT; ++rule) {
        for (char c : SAFE_SETS[rule]) table[rule][static_cast<unsigned char>(c)] = true;
    }
    return table;
}
constexpr Membership MEMBERSHIP = BuildMembership();

bool IsKnownRule(int rule) { return rule >= 0 && rule < RULE_COUNT; }

} // namespace

std::string_view SafeCharSet(int rule)
{
    assert(IsKnownRule(rule));
    return IsKnownRule(rule) ? SAFE_SETS[rule] : std::string_view();
}

std::string SanitizeText(const std::string& str, int rule)
{
    assert(IsKnownRule(rule));
    std::string out;
    if (!IsKnownRule(rule)) return out;
    const auto& allowed = MEMBERSHIP[rule];
    out.reserve(str.size());
    for (char c : str) {
        if (allowed[static_cast<unsigned char>(c)]) out += c;
    }
    return out;
}
