/*
 * Gives the shared settings the values they hold until something writes them.
 */
#include "util/process_settings.h"

bool fServer = false;
bool fLiteMode = false;
bool fMasternodeMode = false;
bool fEnableSwiftLock = true;
std::atomic<int> nWalletBackups{10};
