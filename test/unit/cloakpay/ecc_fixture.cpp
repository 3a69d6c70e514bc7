// Every test of this binary runs with the signing context started and a verification handle held.
#include "ecc_environment.h"

namespace {
const auto* const env = ::testing::AddGlobalTestEnvironment(new EccEnvironment);
} // namespace
