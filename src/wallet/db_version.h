// The version of the database library under the wallet file, as start-up logs it.
#ifndef ZORVANE_WALLET_DB_VERSION_H
#define ZORVANE_WALLET_DB_VERSION_H

#include <string>

// The Berkeley DB library's own version text (for example "Berkeley DB 5.3.28: ...").
std::string WalletDatabaseVersion();

#endif // ZORVANE_WALLET_DB_VERSION_H
