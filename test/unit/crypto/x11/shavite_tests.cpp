#include "crypto/x11/shavite.h"

#include "crypto/x11/x11_vectors.h"

#include <gtest/gtest.h>

namespace {

TEST(ShaviteTest, KnownAnswersEveryWidth)
{
    using Small = x11test::Member<ShaviteSmallContext>;
    using Big = x11test::Member<ShaviteBigContext>;
    EXPECT_GT(x11test::CheckMember("shavite", 224,
                                   Small{Shavite224Init, Shavite224Update, Shavite224Close, Shavite224AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("shavite", 256,
                                   Small{Shavite256Init, Shavite256Update, Shavite256Close, Shavite256AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("shavite", 384,
                                   Big{Shavite384Init, Shavite384Update, Shavite384Close, Shavite384AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("shavite", 512,
                                   Big{Shavite512Init, Shavite512Update, Shavite512Close, Shavite512AddBitsAndClose}),
              0u);
}

} // namespace
