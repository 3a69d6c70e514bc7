// Known-answer checks shared by the X11 family tests: reads test/data/x11-families.txt
// (family width length message ub n digest) and runs each case through a family's
// Init/Update/Close/AddBitsAndClose, whole and split into random Updates.
#ifndef ZORVANE_TEST_UNIT_CRYPTO_X11_X11_VECTORS_H
#define ZORVANE_TEST_UNIT_CRYPTO_X11_X11_VECTORS_H

#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace x11test {

struct Vector {
    std::string family;
    int width = 0;
    std::vector<unsigned char> message;
    unsigned ub = 0;
    unsigned n = 0;
    std::vector<unsigned char> digest;
};

// The file writes an empty message as "-".
inline std::vector<unsigned char> DecodeHex(const std::string& hex)
{
    return hex == "-" ? std::vector<unsigned char>() : ParseHex(hex);
}

inline std::string EncodeHex(const unsigned char* p, size_t n) { return HexEncode(p, p + n); }

// Every case of one family and width (width 0: every width).
inline std::vector<Vector> Load(const std::string& family, int width = 0)
{
    std::vector<Vector> out;
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/x11-families.txt");
    EXPECT_TRUE(in.good()) << "missing test/data/x11-families.txt";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Vector v;
        size_t length = 0;
        std::string message, digest;
        fields >> v.family >> v.width >> length >> message >> v.ub >> v.n >> digest;
        if (v.family != family || (width != 0 && v.width != width)) continue;
        v.message = DecodeHex(message);
        v.digest = DecodeHex(digest);
        EXPECT_EQ(v.message.size(), length) << line;
        EXPECT_EQ(v.digest.size() * 8, static_cast<size_t>(v.width)) << line;
        out.push_back(std::move(v));
    }
    return out;
}

// The four operations of one family member over its context type.
template <typename Ctx>
struct Member {
    void (*init)(Ctx*);
    void (*update)(Ctx*, const void*, size_t);
    void (*close)(Ctx*, void*);
    void (*add_bits_and_close)(Ctx*, unsigned, unsigned, void*);
};

// Runs every case of (family, width) through the member: one Update, then random splits,
// then a second message on the same context without Init (a close re-initialises).
// Returns the number of cases checked so callers can insist that there were some.
template <typename Ctx>
size_t CheckMember(const std::string& family, int width, const Member<Ctx>& m)
{
    const std::vector<Vector> cases = Load(family, width);
    std::mt19937 rng(width * 7919 + static_cast<int>(family.size()));
    size_t checked = 0;
    for (const Vector& v : cases) {
        const size_t len = v.message.size();
        std::vector<unsigned char> out(v.digest.size() + 8, 0xa5);
        auto finish = [&](Ctx* ctx) {
            if (v.n == 0) {
                m.close(ctx, out.data());
            } else {
                m.add_bits_and_close(ctx, v.ub, v.n, out.data());
            }
        };
        auto check = [&](const char* how) {
            EXPECT_EQ(EncodeHex(out.data(), v.digest.size()), EncodeHex(v.digest.data(), v.digest.size()))
                << family << "-" << width << " len " << len << " n " << v.n << " (" << how << ")";
            // The close writes exactly width/8 bytes.
            for (size_t i = v.digest.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xa5) << family << width;
        };

        Ctx ctx;
        m.init(&ctx);
        m.update(&ctx, v.message.data(), len);
        finish(&ctx);
        check("one update");

        // The context is ready for a next message right after a close; split it at random points.
        std::fill(out.begin(), out.end(), 0xa5);
        size_t pos = 0;
        while (pos < len) {
            size_t step = std::uniform_int_distribution<size_t>(0, len - pos)(rng);
            m.update(&ctx, v.message.data() + pos, step);
            pos += step;
        }
        m.update(&ctx, v.message.data() + pos, 0);
        finish(&ctx);
        check("random splits, no re-init");

        if (v.n == 0) {
            // With no extra bits, AddBitsAndClose is Close whatever ub holds.
            std::fill(out.begin(), out.end(), 0xa5);
            m.init(&ctx);
            m.update(&ctx, v.message.data(), len);
            m.add_bits_and_close(&ctx, 0xff, 0, out.data());
            check("add-bits close with n = 0");
        }
        ++checked;
    }
    return checked;
}

} // namespace x11test

#endif // ZORVANE_TEST_UNIT_CRYPTO_X11_X11_VECTORS_H
