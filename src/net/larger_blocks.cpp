/*
 * Defines the flag, which is false from program start.
 */
#include "net/larger_blocks.h"

std::atomic<bool> fLargerBlocksActive{false};
