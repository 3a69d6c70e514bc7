/*
 * Asks DbEnv for the version text alone; null pointers skip the numbers.
 */
#include "wallet/db_version.h"

#include <db_cxx.h>

std::string WalletDatabaseVersion()
{
    return DbEnv::version(nullptr, nullptr, nullptr);
}
