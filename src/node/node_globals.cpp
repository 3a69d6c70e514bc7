/*
 * Defines the start-up unit's shared objects; the includes supply the complete types that
 * unique_ptr needs to destroy them.
 */
#include "node/node_globals.h"

#include "chain/validation_interface.h"
#include "key/pubkey.h"
#include "node/coins_error_catcher.h"

std::unique_ptr<CValidationInterface> peerLogic;
std::unique_ptr<CValidationInterface> nxNotifier;
std::unique_ptr<ECCVerifyHandle> globalVerifyHandle;
std::unique_ptr<CCoinsViewErrorCatcher> pcoinscatcher;
std::atomic<bool> fFeeEstimatesInitialized{false};
std::atomic<bool> fCacheFilesLoaded{false};
