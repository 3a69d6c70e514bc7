// A test environment that starts the signing context and holds a verification handle for the
// whole test binary, as the node does between start-up and shutdown. A binary registers it once,
// in its ecc_fixture.cpp.
#ifndef ZORVANE_TEST_UNIT_ECC_ENVIRONMENT_H
#define ZORVANE_TEST_UNIT_ECC_ENVIRONMENT_H

#include "key/key.h"
#include "key/pubkey.h"

#include <gtest/gtest.h>

#include <memory>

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

#endif // ZORVANE_TEST_UNIT_ECC_ENVIRONMENT_H
