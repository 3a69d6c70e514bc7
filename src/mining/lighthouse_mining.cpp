/*
 * Turns the notice status into an exception, using one snapshot for both decision and text.
 */
#include "mining/lighthouse_mining.h"

#include "mining/lighthouse_state.h"
#include "mining/lighthouse_status.h"

#include <stdexcept>

void CheckLighthouseMining()
{
    const CLighthouseStatus status = GetLighthouseStatus();
    if (!status.fMiningAllowed) throw std::runtime_error(LighthouseMiningRefusalText(status));
}
