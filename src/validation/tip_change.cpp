/*
 * Defines the one mutex and condition variable tip waiters share.
 */
#include "validation/tip_change.h"

std::mutex tipChangeMutex;
std::condition_variable tipChangeCondition;
