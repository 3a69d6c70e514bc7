// The warnings about the chain the node follows: a large-work fork of the active chain, an
// invalid chain with much more work, and the status texts built from them, the node's own
// warning, the held network alerts and the upgrade notice for the user interface and the RPC
// layer.
#ifndef ZORVANE_CHAIN_CHAIN_WARNINGS_H
#define ZORVANE_CHAIN_CHAIN_WARNINGS_H

#include <functional>
#include <string>

class CBlockIndex;

// Re-evaluates the two warning flags. Nothing during initial block download. Drops a recorded
// fork tip 72 or more blocks below the active tip. The warning holds while a fork tip is recorded,
// or while pindexBestInvalid has more work than the tip plus six times the tip's block work and
// lies more than 3 blocks above or below the tip's height. Then: fLargeWorkForkFound when a fork
// tip and base are recorded (the first time also running "-alertnotify" on its own thread), else
// fLargeWorkInvalidChainFound; each logged. Otherwise both flags are cleared. Requires cs_main.
void CheckForkWarningConditions();

// Records pindexNewForkTip and its fork point with the active chain as the large-work fork when it
// is higher than the one recorded, less than 72 blocks below the tip, and its work above the fork
// point is more than twenty times the fork point's block work; then CheckForkWarningConditions.
// Requires cs_main.
void CheckForkWarningConditionsOnNewFork(CBlockIndex* pindexNewForkTip);

// Records pindexNew as pindexBestInvalid when it has more work than the one recorded, logs it
// against the active tip (which must exist), then CheckForkWarningConditions. Requires cs_main.
void InvalidChainFound(CBlockIndex* pindexNew);

// The warning text for strFor: "gui", "statusbar" or "rpc" (any other audience is a programming
// error: assertion "GetWarnings(): invalid parameter", else "error"). In rising precedence:
// "-testsafemode"; the node's own warning (GetStatusWarning; status bar and GUI only); the fork
// and invalid-chain flags; the held alerts that apply to this node; the upgrade notice (all three).
// A non-empty RPC text puts the RPC server into safe mode. Reads the flags without cs_main; the
// alert scan takes the alert layer's lock.
std::string GetWarnings(const std::string& strFor);

// The alert layer's scan of its held alerts: every alert in effect that applies to this node and
// has a priority above nPriority raises nPriority to its own and puts its status-bar text into
// strStatusBar. Default: no alert is held, nothing changes.
using AlertWarningScan = std::function<void(int& nPriority, std::string& strStatusBar)>;
// The upgrade notice's status text; empty without a notice or when the node is up to date.
// Default: empty.
using LighthouseWarningFunction = std::function<std::string()>;

// An empty function brings back the default. Thread-safe, but meant for start-up and tests.
void SetAlertWarningScan(AlertWarningScan scan);
void SetLighthouseWarningFunction(LighthouseWarningFunction function);

#endif // ZORVANE_CHAIN_CHAIN_WARNINGS_H
