// What chain activation tells the upgrade-notice layer: the height of every new active tip, from
// which it decides whether handing out mining work is still allowed. Until that layer installs
// its own function nothing listens, and the height is dropped.
#ifndef ZORVANE_VALIDATION_LIGHTHOUSE_TIP_H
#define ZORVANE_VALIDATION_LIGHTHOUSE_TIP_H

#include <functional>

// Records a new tip height. Called with cs_main held; must not wait for a thread that needs it.
using LighthouseTipHeightFunction = std::function<void(int nHeight)>;

// An empty function brings back the default (nothing). Thread-safe, but meant for start-up and
// tests.
void SetLighthouseTipHeightFunction(LighthouseTipHeightFunction function);

// Hands the height to the installed function.
void SetLighthouseTipHeight(int nHeight);

#endif // ZORVANE_VALIDATION_LIGHTHOUSE_TIP_H
