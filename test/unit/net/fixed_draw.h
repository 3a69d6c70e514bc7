// The strong random source replaced, while an object lives, by one chosen 64-bit value: every
// draw reads as that value (its little-endian bytes, repeated), so GetRand(n) gives value % n
// for any n that divides the accepted range.
#ifndef ZORVANE_TEST_UNIT_NET_FIXED_DRAW_H
#define ZORVANE_TEST_UNIT_NET_FIXED_DRAW_H

#include "util/random.h"

#include <atomic>
#include <cstdint>

class FixedDraw
{
public:
    explicit FixedDraw(uint64_t value = 0)
    {
        Set(value);
        SetStrongRandomFunctionForTesting(&Draw);
    }
    ~FixedDraw() { SetStrongRandomFunctionForTesting(nullptr); }
    FixedDraw(const FixedDraw&) = delete;
    FixedDraw& operator=(const FixedDraw&) = delete;

    void Set(uint64_t value) { Value() = value; }

private:
    static std::atomic<uint64_t>& Value()
    {
        static std::atomic<uint64_t> value{0};
        return value;
    }
    static int Draw(unsigned char* buf, int num)
    {
        const uint64_t value = Value();
        for (int i = 0; i < num; ++i) buf[i] = static_cast<unsigned char>(value >> (8 * (i % 8)));
        return 1;
    }
};

#endif // ZORVANE_TEST_UNIT_NET_FIXED_DRAW_H
