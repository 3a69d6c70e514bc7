// What the wallet asks of the mixing client, which lives in a later layer. The default is a node
// without a mixing client: there is no list of skipped denominations, so clearing it does nothing.
#ifndef ZORVANE_WALLET_MIXING_CLIENT_HOOKS_H
#define ZORVANE_WALLET_MIXING_CLIENT_HOOKS_H

#include <functional>

// Installs the client's clearing of its skipped denominations; an empty function brings back the
// default. Start-up only, before other threads run.
void SetClearSkippedDenominationsHook(std::function<void()> hook);
// After a denominated send: the client may try every denomination again. Callers hold cs_wallet.
void ClearSkippedDenominations();

#endif // ZORVANE_WALLET_MIXING_CLIENT_HOOKS_H
