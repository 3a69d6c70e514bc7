/*
 * Hands start-up messages to the front end, returning a fixed result for each severity, and runs
 * the self tests until one fails.
 */
#include "node/init_reporting.h"

#include "key/key.h"
#include "util/sanity.h"
#include "util/ui_interface.h"

bool InitError(const std::string& message)
{
    uiInterface.ShowMessageBox(message, "", CClientUIInterface::MSG_ERROR);
    return false;
}

bool InitWarning(const std::string& message)
{
    uiInterface.ShowMessageBox(message, "", CClientUIInterface::MSG_WARNING);
    return true;
}

bool InitSanityCheck()
{
    if (!ECC_InitSanityCheck()) {
        // A curve failure shows two errors: this one, then the general one from RunSanityChecks.
        return InitError("Elliptic curve cryptography sanity check failure. Aborting.");
    }
    return CheckBaseRuntimeSanity() && CheckStandardLibrarySanity();
}
