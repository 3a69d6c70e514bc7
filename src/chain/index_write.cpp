/*
 * Passes the callback's own result through; exceptions not derived from dbwrapper_error still
 * propagate.
 */
#include "chain/index_write.h"

#include "chain/dbwrapper.h"
#include "util/log.h"

bool TryIndexWrite(const std::function<bool()>& write)
{
    try {
        return write();
    } catch (const dbwrapper_error& e) {
        return error("%s: %s", "TryIndexWrite", e.what());
    }
}
