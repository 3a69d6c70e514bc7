// The mining gate of the upgrade notices: an out-of-date node stops handing out mining work once
// the tip reaches the deadline of the notice it holds, unless the operator set -lighthousefuse.
#ifndef ZORVANE_MINING_LIGHTHOUSE_MINING_H
#define ZORVANE_MINING_LIGHTHOUSE_MINING_H

// Returns when work may be handed out. Otherwise throws std::runtime_error with the refusal text,
// which the RPC dispatcher answers as error -1. Takes cs_lighthouse (after cs_main when held).
void CheckLighthouseMining();

#endif // ZORVANE_MINING_LIGHTHOUSE_MINING_H
