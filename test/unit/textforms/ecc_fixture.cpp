// The text-form tests sign with real keys: start the signing context and hold a verification
// handle for the whole run.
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

const ::testing::Environment* const eccEnvironment = ::testing::AddGlobalTestEnvironment(new EccEnvironment);

} // namespace
