/*
 * Answers each request for the time or a draw from a replacement function if one is set, and
 * otherwise from the system clock or random source.
 */
#include "cloakpay/mixing_seams.h"

#include "util/random.h"
#include "util/time.h"

#include <utility>

namespace {
std::function<int64_t()> testClock;
std::function<int(int)> testDraws;
} // namespace

int64_t MixingTimeMillis() { return testClock ? testClock() : GetTimeMilliseconds(); }

int MixingRandInt(int nMax) { return testDraws ? testDraws(nMax) : GetRandInt(nMax); }

void SetMixingClock(std::function<int64_t()> clock) { testClock = std::move(clock); }

void SetMixingDraws(std::function<int(int)> draws) { testDraws = std::move(draws); }
