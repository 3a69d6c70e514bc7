// Runs a test once per network, with that network selected.
#ifndef ZORVANE_TEST_UNIT_TEXTFORMS_NETWORK_FIXTURE_H
#define ZORVANE_TEST_UNIT_TEXTFORMS_NETWORK_FIXTURE_H

#include "chainparams/chainparams.h"

#include <gtest/gtest.h>

#include <string>

class PerNetwork : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override { SelectParams(GetParam()); }
};

#define ZORVANE_INSTANTIATE_PER_NETWORK(suite) \
    INSTANTIATE_TEST_SUITE_P(Networks, suite, ::testing::Values("main", "test", "regtest"))

#endif // ZORVANE_TEST_UNIT_TEXTFORMS_NETWORK_FIXTURE_H
