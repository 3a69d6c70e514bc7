/*
 * Forwards requests to one installed function; the variable has no lock, so it must not be
 * replaced while threads read it.
 */
#include "net/masternode_requests.h"

namespace {
std::function<ScheduledMnbRequest()> requestSource;
} // namespace

void SetScheduledMnbRequestSource(std::function<ScheduledMnbRequest()> source) { requestSource = std::move(source); }

ScheduledMnbRequest TakeScheduledMnbRequest()
{
    if (!requestSource) return ScheduledMnbRequest();
    return requestSource();
}
