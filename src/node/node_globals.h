// The process-wide objects of the start-up unit: created by the start-up sequence, torn down by
// the ordered shutdown, empty before and after. (The connection manager g_connman lives with the
// network layer, uiInterface with the utilities.)
#ifndef ZORVANE_NODE_NODE_GLOBALS_H
#define ZORVANE_NODE_NODE_GLOBALS_H

#include <atomic>
#include <memory>

class CCoinsViewErrorCatcher;
class CValidationInterface;
class ECCVerifyHandle;

// The peer logic's validation listener.
extern std::unique_ptr<CValidationInterface> peerLogic;
// The masternode layer's validation listener.
extern std::unique_ptr<CValidationInterface> nxNotifier;
// Keeps the signature-verification context alive between start-up step 3 and the shutdown.
extern std::unique_ptr<ECCVerifyHandle> globalVerifyHandle;
// The error catcher between the coins database and pcoinsTip; guarded by cs_main.
extern std::unique_ptr<CCoinsViewErrorCatcher> pcoinscatcher;
// "fee_estimates.dat" was read at start-up, so the shutdown writes it back.
extern std::atomic<bool> fFeeEstimatesInitialized;
// Start-up loaded the masternode layer's cache files, so the shutdown writes them back.
extern std::atomic<bool> fCacheFilesLoaded;

#endif // ZORVANE_NODE_NODE_GLOBALS_H
