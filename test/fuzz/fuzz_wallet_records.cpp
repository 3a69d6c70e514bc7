// Untrusted "wallet.dat" records as the load reads them: the input is a run of records, each a key
// piece and a value piece (fuzz::TakePiece), decoded one after another into one scratch wallet
// (so that later records meet what earlier ones loaded: a key's metadata after the key, a
// duplicate master key, a transaction's repair). The decoder never crashes, and the wallet it
// filled answers its queries.
#include "fuzz_util.h"
#include "fuzz_wallet_util.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::DataDir dir;
    fuzz::StartSignatures();
    CWallet wallet;
    CWalletLoadState state;
    std::vector<unsigned char> key;
    std::vector<unsigned char> value;
    while (fuzz::TakePiece(data, size, key)) {
        value.clear();
        fuzz::TakePiece(data, size, value);
        fuzz::ReadRecord(wallet, state, key, value);
    }
    LOCK2(cs_main, wallet.cs_wallet);
    std::set<CKeyID> keys;
    wallet.GetKeys(keys);
    for (const CKeyID& keyid : keys) {
        CPubKey pubkey;
        fuzz::Check(wallet.GetPubKey(keyid, pubkey));
    }
    (void)wallet.GetBalance();
    return 0;
}
