// What salvages leave in the data directory: the damaged wallet files they kept
// ("wallet.<seconds>.bak") and the database log directories moved aside
// ("database.<seconds>.bak"). Both may hold the wallet's keys in the clear; once the wallet is
// encrypted, none of them may keep a key silently.
#ifndef ZORVANE_WALLET_SALVAGE_LEFTOVERS_H
#define ZORVANE_WALLET_SALVAGE_LEFTOVERS_H

#include <string>
#include <vector>

class CWallet;

// What RemoveSalvageLeftovers did.
struct SalvageLeftovers {
    // The kept wallet files overwritten and removed: they held nothing the wallet lacks.
    std::vector<std::string> vRemoved;
    // The files and directories that stay and may hold keys in the clear (paths).
    std::vector<std::string> vKept;
};

// For a wallet whose encryption has been committed. A kept wallet file that reads whole and whose
// keys and HD chains in the clear are all the wallet's own is overwritten with zeros and removed;
// a file that does not read whole may hold keys the salvage could not read, and one of other keys
// is not the wallet's to remove: those stay, as do the moved log directories, whose records
// cannot be told apart. Every step is logged. Requires cs_wallet.
SalvageLeftovers RemoveSalvageLeftovers(const CWallet& wallet);

// The sentence that names the leftovers that still hold keys in the clear and says what to do
// with them; empty when there are none.
std::string DescribeKeptLeftovers(const std::vector<std::string>& vKept);

#endif // ZORVANE_WALLET_SALVAGE_LEFTOVERS_H
