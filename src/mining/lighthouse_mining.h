// Whether the node may hand out mining work: an out-of-date node stops once the deadline height of
// the upgrade notice it holds has passed. The notice layer installs its check at start-up; until
// then no notice is held and work is always handed out.
#ifndef ZORVANE_MINING_LIGHTHOUSE_MINING_H
#define ZORVANE_MINING_LIGHTHOUSE_MINING_H

#include <functional>

// Returns when work may be handed out; otherwise throws the RPC error the mining commands pass on.
using LighthouseMiningCheck = std::function<void()>;

// An empty function brings back the default (always allowed). Thread-safe.
void SetLighthouseMiningCheck(LighthouseMiningCheck check);

// Runs the installed check.
void CheckLighthouseMining();

#endif // ZORVANE_MINING_LIGHTHOUSE_MINING_H
