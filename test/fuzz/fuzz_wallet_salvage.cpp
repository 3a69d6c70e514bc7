// The salvage of a damaged "wallet.dat": the input is the text the database's salvage writes
// (header lines, then key and value lines in hexadecimal). Its records are read from the text and
// decoded into a scratch wallet, as the salvage keeps or drops them. Neither step crashes, and a
// text yields no more records than it has lines.
#include "wallet/db_env.h"
#include "wallet/salvage_dump.h"

#include "fuzz_util.h"
#include "fuzz_wallet_util.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::DataDir dir;
    fuzz::StartSignatures();
    const SecureString dump(reinterpret_cast<const char*>(data), size);
    std::vector<KeyValPair> records;
    ParseSalvageDump(dump, records);
    fuzz::Check(records.size() <= static_cast<size_t>(std::count(dump.begin(), dump.end(), '\n')) / 2 + 1);
    CWallet wallet;
    CWalletLoadState state;
    for (const KeyValPair& record : records) fuzz::ReadRecord(wallet, state, record.first, record.second);
    return 0;
}
