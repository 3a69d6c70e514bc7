/*
 * Checks the fixed-order integer reads and writes against known bytes, and the processor feature
 * flags against the compiler's builtins. The byte tests use an odd offset into their buffers, so
 * the helpers must cope with unaligned addresses.
 */
#include "compat/cpu_features.h"
#include <endian.h>

#include "compat/endian.h"

#include <gtest/gtest.h>

TEST(Endian, LoadsAndStoresInBothByteOrders)
{
    // The leading 0xff would show up in a value if a read started one byte early.
    const unsigned char bytes[9] = {0xff, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const unsigned char* p = bytes + 1;  // deliberately unaligned
    EXPECT_EQ(ReadLE16(p), 0x0201u);
    EXPECT_EQ(ReadBE16(p), 0x0102u);
    EXPECT_EQ(ReadLE32(p), 0x04030201u);
    EXPECT_EQ(ReadBE32(p), 0x01020304u);
    EXPECT_EQ(ReadLE64(p), 0x0807060504030201ull);
    EXPECT_EQ(ReadBE64(p), 0x0102030405060708ull);

    unsigned char out[9] = {};
    WriteLE64(out + 1, 0x0807060504030201ull);
    EXPECT_EQ(0, memcmp(out + 1, p, 8));
    WriteBE64(out + 1, 0x0102030405060708ull);
    EXPECT_EQ(0, memcmp(out + 1, p, 8));
    // The two writes sit side by side: 01 02 03 04, then 0x0605 low byte first as 05 06, matching
    // the first six bytes of p.
    WriteBE32(out + 1, 0x01020304u);
    WriteLE16(out + 5, 0x0605u);
    EXPECT_EQ(0, memcmp(out + 1, p, 6));
    EXPECT_EQ(out[0], 0);
}

TEST(CpuFeatures, DetectionIsStable)
{
    const CpuFeatures& a = GetCpuFeatures();
    const CpuFeatures& b = GetCpuFeatures();
    // Equal addresses mean both calls return the same object.
    EXPECT_EQ(&a, &b);
    // AVX2 machines all have SSE4.1; a detector that says otherwise reads the wrong register.
    if (a.avx2) {
        EXPECT_TRUE(a.sse41);
    }
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's own reading of the same bits.
    EXPECT_EQ(a.bmi1, __builtin_cpu_supports("bmi") != 0);
    EXPECT_EQ(a.bmi2, __builtin_cpu_supports("bmi2") != 0);
    if (a.avx512vl) {
        EXPECT_TRUE(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"));
        EXPECT_TRUE(a.avx2);
    }
#endif
}
