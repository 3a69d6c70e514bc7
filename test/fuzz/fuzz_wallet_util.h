// A wallet record from untrusted bytes decoded as the wallet's load and salvage decode it: into a
// scratch wallet, under the locks the decoder asks for. Whatever the bytes, decoding returns true
// or false, never crashes and lets no exception out.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_WALLET_UTIL_H
#define ZORVANE_TEST_FUZZ_FUZZ_WALLET_UTIL_H

#include "chain/chainstate_globals.h"
#include "serialize/streams.h"
#include "wallet/db_handle.h"
#include "wallet/wallet.h"
#include "wallet/wallet_load.h"

#include <string>

namespace fuzz {

template <typename Bytes>
bool ReadRecord(CWallet& wallet, CWalletLoadState& state, const Bytes& key, const Bytes& value)
{
    CDataStream ssKey(key.data(), key.data() + key.size(), SER_DISK, WALLET_DB_VERSION);
    CDataStream ssValue(value.data(), value.data() + value.size(), SER_DISK, WALLET_DB_VERSION);
    std::string strType;
    std::string strErr;
    LOCK2(cs_main, wallet.cs_wallet);
    return ReadWalletRecord(wallet, ssKey, ssValue, state, strType, strErr);
}

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_FUZZ_WALLET_UTIL_H
