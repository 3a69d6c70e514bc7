// The compressed-output tests rebuild uncompressed keys from their x coordinate, which needs the
// verification context, as the node holds it between start-up and shutdown.
#include "key/pubkey.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
class EccVerifyEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { handle = std::make_unique<ECCVerifyHandle>(); }
    void TearDown() override { handle.reset(); }

private:
    std::unique_ptr<ECCVerifyHandle> handle;
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new EccVerifyEnvironment);
} // namespace
