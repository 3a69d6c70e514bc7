#include "crypto/x11/echo.h"

#include "crypto/x11/x11_vectors.h"

#include <gtest/gtest.h>

namespace {

TEST(EchoTest, KnownAnswersEveryWidth)
{
    using Small = x11test::Member<EchoSmallContext>;
    using Big = x11test::Member<EchoBigContext>;
    EXPECT_GT(x11test::CheckMember("echo", 224,
                                   Small{Echo224Init, Echo224Update, Echo224Close, Echo224AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("echo", 256,
                                   Small{Echo256Init, Echo256Update, Echo256Close, Echo256AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("echo", 384,
                                   Big{Echo384Init, Echo384Update, Echo384Close, Echo384AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("echo", 512,
                                   Big{Echo512Init, Echo512Update, Echo512Close, Echo512AddBitsAndClose}),
              0u);
}

} // namespace
