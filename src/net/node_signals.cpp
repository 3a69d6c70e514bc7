/*
 * Keeps the signal set in a function-local static, constructed at the first call, so callers do
 * not depend on the initialization order of globals.
 */
#include "net/node_signals.h"

CNodeSignals& GetNodeSignals()
{
    static CNodeSignals signals;
    return signals;
}
