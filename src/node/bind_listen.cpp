/*
 * Opens one listening endpoint; an endpoint on a limited network is skipped silently unless
 * BIND_EXPLICIT is set, and a failed bind reaches InitError only with BIND_REPORT_ERROR.
 */
#include "node/bind_listen.h"

#include "net/connman.h"
#include "net/endpoint.h"
#include "net/local_address.h"
#include "node/init_reporting.h"

#include <string>

bool BindListenAddress(CConnman& connman, const CNetEndpoint& endpoint, uint32_t flags)
{
    if (!(flags & BIND_EXPLICIT) && IsAddressLimited(endpoint)) return false;
    std::string strError;
    if (!connman.BindListenPort(endpoint, strError, (flags & BIND_WHITELIST) != 0)) {
        if (flags & BIND_REPORT_ERROR) return InitError(strError);
        return false;
    }
    return true;
}
