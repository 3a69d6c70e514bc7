#include "util/process_settings.h"

bool fServer = false;
bool fLiteMode = false;
bool fMasternodeMode = false;
std::atomic<int> nWalletBackups{10};
