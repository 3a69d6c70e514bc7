/*
 * Resets a wallet transaction's record and carries some of its fields through the string map that
 * is stored with it. Serialize calls AddStoredKeys, writes the map and erases the keys again;
 * Unserialize calls Init, reads the map and lets TakeStoredKeys move the values back into fields.
 * Between these calls the map holds none of those keys.
 */
#include "wallet/wallet_tx.h"

#include "util/parse_numbers.h"
#include "wallet/walletdb.h"

const uint256 ABANDON_HASH = uint256S("0000000000000000000000000000000000000000000000000000000000000001");

namespace {
// The value-map key of a record written before its payment was committed.
const char* const UNCOMMITTED_KEY = "uncommitted";
} // namespace

namespace wallet_tx_detail {
void EraseStoredKeys(mapValue_t& mapValue)
{
    // "version" and "spent" are never added here; erasing them drops what a record read from disk
    // may carry.
    for (const char* key : {"fromaccount", "version", "spent", "n", "timesmart", UNCOMMITTED_KEY}) {
        mapValue.erase(key);
    }
}
} // namespace wallet_tx_detail

void CWalletTx::Init(const CWallet* pwalletIn)
{
    // The members have no initialisers of their own, so both constructors depend on this list
    // being complete.
    hashInBlock.SetNull();
    nPosInBlock = -1;
    pwallet = pwalletIn;
    mapTxValues.clear();
    vOrderFormEntries.clear();
    fReceivedTimeIsTxTime = 0;
    nReceivedTime = 0;
    nSmartTime = 0;
    fCreatedHere = false;
    strSourceAccount.clear();
    nOrderPosition = -1;
    fCommitPending = false;
    ClearCachedAmounts();
    nMemoDebit = 0;
    nMemoCredit = 0;
    nMemoImmatureCredit = 0;
    nMemoAvailableCredit = 0;
    nMemoAnonymizedCredit = 0;
    nMemoDenomUnconfCredit = 0;
    nMemoDenomConfCredit = 0;
    nMemoWatchDebit = 0;
    nMemoWatchCredit = 0;
    nMemoImmatureWatchCredit = 0;
    nMemoAvailableWatchCredit = 0;
    nMemoChange = 0;
}

void CWalletTx::ClearCachedAmounts()
{
    // Dropping the flags is enough: an amount whose flag is unset counts as not computed.
    fMemoDebit = false;
    fMemoCredit = false;
    fMemoImmatureCredit = false;
    fMemoAvailableCredit = false;
    fMemoAnonymizedCredit = false;
    fMemoDenomUnconfCredit = false;
    fMemoDenomConfCredit = false;
    fMemoWatchDebit = false;
    fMemoWatchCredit = false;
    fMemoImmatureWatchCredit = false;
    fMemoAvailableWatchCredit = false;
    fMemoChange = false;
}

bool CWalletTx::WriteToDisk(CWalletDB* pwalletdb) const { return pwalletdb->WriteTx(GetHash(), *this); }

void CWalletTx::AddStoredKeys(mapValue_t& mapValue) const
{
    mapValue["fromaccount"] = strSourceAccount;
    WriteOrderPos(nOrderPosition, mapValue);
    // A zero time is left out, and a missing key reads back as 0.
    if (nSmartTime != 0) mapValue["timesmart"] = Int64ToString(nSmartTime);
    if (fCommitPending) mapValue[UNCOMMITTED_KEY] = "1";
}

void CWalletTx::TakeStoredKeys()
{
    const auto itAccount = mapTxValues.find("fromaccount");
    strSourceAccount = itAccount == mapTxValues.end() ? std::string() : itAccount->second;
    ReadOrderPos(nOrderPosition, mapTxValues);
    const auto itSmart = mapTxValues.find("timesmart");
    nSmartTime = itSmart == mapTxValues.end() ? 0 : static_cast<uint32_t>(StringToInt64(itSmart->second));
    // Only the key's presence counts, not its value.
    fCommitPending = mapTxValues.count(UNCOMMITTED_KEY) != 0;
    // Must come last, as it removes the keys read above.
    wallet_tx_detail::EraseStoredKeys(mapTxValues);
}
