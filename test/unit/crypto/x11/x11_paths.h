// Checks shared by the X11 families that have an accelerated form beside the portable one:
// a scope that forces the portable form, and a comparison of the two on random messages.
#ifndef ZORVANE_TEST_UNIT_CRYPTO_X11_X11_PATHS_H
#define ZORVANE_TEST_UNIT_CRYPTO_X11_X11_PATHS_H

#include "x11_vectors.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

namespace x11test {

// While alive, the family runs on its portable form only.
class PortableOnly
{
public:
    explicit PortableOnly(void (*set_portable_only)(bool)) : set_(set_portable_only) { set_(true); }
    ~PortableOnly() { set_(false); }
    PortableOnly(const PortableOnly&) = delete;
    PortableOnly& operator=(const PortableOnly&) = delete;

private:
    void (*set_)(bool);
};

// Hashes messages of every length up to a few blocks, then longer ones (random bytes, with
// some all-0x00 and all-0xff ones for the extreme values inside the rounds), fed in random
// pieces, closed with or without extra bits, on the fastest form and on the portable form,
// and expects the same digests. The split differs between the two runs, so the buffering
// of each is checked as well.
template <typename Ctx>
void ExpectFastMatchesPortable(const char* name, const Member<Ctx>& m, size_t digest_bytes,
                               void (*set_portable_only)(bool))
{
    std::mt19937 rng(static_cast<unsigned>(digest_bytes) * 131);
    auto digest = [&](const std::vector<unsigned char>& msg, unsigned ub, unsigned n) {
        Ctx ctx;
        m.init(&ctx);
        size_t pos = 0;
        while (pos < msg.size()) {
            const size_t step = std::uniform_int_distribution<size_t>(0, msg.size() - pos)(rng);
            m.update(&ctx, msg.data() + pos, step);
            pos += step;
        }
        std::vector<unsigned char> out(digest_bytes);
        if (n == 0) {
            m.close(&ctx, out.data());
        } else {
            m.add_bits_and_close(&ctx, ub, n, out.data());
        }
        return out;
    };
    for (size_t len = 0; len < 700; len += len < 300 ? 1 : 37) {
        std::vector<unsigned char> msg(len);
        for (auto& b : msg) b = static_cast<unsigned char>(len % 7 == 1 ? 0xff : len % 7 == 2 ? 0 : rng());
        const unsigned ub = rng() & 0xff;
        const unsigned n = len % 3 == 0 ? rng() % 8 : 0;
        const std::vector<unsigned char> fast = digest(msg, ub, n);
        std::vector<unsigned char> portable;
        {
            PortableOnly scope(set_portable_only);
            portable = digest(msg, ub, n);
        }
        ASSERT_EQ(EncodeHex(fast.data(), fast.size()), EncodeHex(portable.data(), portable.size()))
            << name << " len " << len << " n " << n;
    }
}

} // namespace x11test

#endif // ZORVANE_TEST_UNIT_CRYPTO_X11_X11_PATHS_H
