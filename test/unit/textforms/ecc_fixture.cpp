// Every test of this binary runs with the signing context started and a verification handle held,
// as the node does between start-up and shutdown.
#include "key/key.h"
#include "key/pubkey.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
class EccEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ECC_Start();
        handle = std::make_unique<ECCVerifyHandle>();
    }
    void TearDown() override
    {
        handle.reset();
        ECC_Stop();
    }

private:
    std::unique_ptr<ECCVerifyHandle> handle;
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new EccEnvironment);
} // namespace
