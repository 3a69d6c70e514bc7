#include "crypto/x11/blake.h"

#include "x11_vectors.h"

#include <gtest/gtest.h>

namespace {

TEST(BlakeTest, KnownAnswersEveryWidth)
{
    EXPECT_EQ(x11test::CheckMember<BlakeSmallContext>(
                  "blake", 224, {Blake224Init, Blake224Update, Blake224Close, Blake224AddBitsAndClose}),
              49u);
    EXPECT_EQ(x11test::CheckMember<BlakeSmallContext>(
                  "blake", 256, {Blake256Init, Blake256Update, Blake256Close, Blake256AddBitsAndClose}),
              49u);
    EXPECT_EQ(x11test::CheckMember<BlakeBigContext>(
                  "blake", 384, {Blake384Init, Blake384Update, Blake384Close, Blake384AddBitsAndClose}),
              49u);
    EXPECT_EQ(x11test::CheckMember<BlakeBigContext>(
                  "blake", 512, {Blake512Init, Blake512Update, Blake512Close, Blake512AddBitsAndClose}),
              49u);
}

} // namespace
