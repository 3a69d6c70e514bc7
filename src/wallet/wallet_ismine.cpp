// The wallet's ownership tests of outputs, inputs and transactions.
#include "wallet/ismine.h"
#include "wallet/wallet.h"

isminetype CWallet::IsMineOutput(const CTxOut& txout) const { return IsMine(*this, txout.scriptPubKey); }

isminetype CWallet::IsMineInput(const CTxIn& txin) const
{
    LOCK(cs_wallet);
    const auto it = mapWallet.find(txin.prevout.hash);
    if (it == mapWallet.end() || txin.prevout.n >= it->second.vout.size()) return OWN_NONE;
    return IsMineOutput(it->second.vout[txin.prevout.n]);
}

bool CWallet::IsMineTx(const CTransaction& tx) const
{
    for (const CTxOut& txout : tx.vout) {
        if (IsMineOutput(txout) != OWN_NONE) return true;
    }
    return false;
}

bool CWallet::IsFromMe(const CTransaction& tx) const { return GetDebit(tx, OWN_ALL) > 0; }

bool CWallet::IsChange(const CTxOut& txout) const
{
    if (IsMineOutput(txout) == OWN_NONE) return false;
    // An owned output to an address the user never named is taken for change.
    CTxDestination address;
    if (!ExtractDestination(txout.scriptPubKey, address)) return true;
    LOCK(cs_wallet);
    return mapAddressBook.count(address) == 0;
}
