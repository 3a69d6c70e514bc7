/*
 * Defines the constant script that BumpExtraNonce appends to coinbase inputs.
 */
#include "mining/coinbase_flags.h"

const CScript coinbaseFlags{};
