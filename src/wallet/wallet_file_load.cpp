/*
 * Loads the wallet database into a CWallet at start, and removes its transactions from the file
 * when a zap is asked for. CWalletDB::LoadWallet hands the records one by one to ReadWalletRecord,
 * which leaves its findings in a CWalletLoadState; once the cursor is closed, upgraded
 * transactions, the file version and new order positions are stored. The zap methods also collect
 * first and change the file afterwards, in one database transaction. Accounting entries come from
 * a range scan of their own, and LoadWallet repeats it after ReorderTransactions, because the
 * history must show the positions stored last.
 */
#include "wallet/walletdb.h"

#include "chain/chainstate_globals.h"
#include "util/arguments.h"
#include "util/log.h"
#include "wallet/accounting_entry.h"
#include "wallet/wallet.h"
#include "wallet/wallet_tx.h"

#include <boost/thread/exceptions.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

// Closes a cursor whichever way its walk ends.
class CursorCloser
{
public:
    explicit CursorCloser(Dbc* pcursorIn) : pcursor(pcursorIn) {}
    ~CursorCloser()
    {
        if (pcursor != nullptr) pcursor->close();
    }
    // A copy would close the same cursor a second time.
    CursorCloser(const CursorCloser&) = delete;
    CursorCloser& operator=(const CursorCloser&) = delete;

private:
    Dbc* pcursor;
};

// Gives every record of db, in key order, to visit; false (logged) when no cursor can be had or a
// read fails, true at the end of the file. What visit throws goes to the caller.
bool VisitRecords(CDB& db, const std::function<void(CDataStream&, CDataStream&)>& visit)
{
    Dbc* pcursor = db.GetCursor();
    if (pcursor == nullptr) {
        LogPrintf("Error getting wallet database cursor\n");
        return false;
    }
    // From here on the cursor is closed on each way out, also when visit throws on a record it
    // cannot read.
    CursorCloser closer(pcursor);
    while (true) {
        // Both streams are new for each record, so bytes that visit left unread do not run into
        // the next one.
        CDataStream ssKey(SER_DISK, WALLET_DB_VERSION);
        CDataStream ssValue(SER_DISK, WALLET_DB_VERSION);
        const int ret = db.ReadAtCursor(pcursor, ssKey, ssValue);
        if (ret == DB_NOTFOUND) return true;
        if (ret != 0) {
            LogPrintf("Error reading next record from wallet database\n");
            return false;
        }
        visit(ssKey, ssValue);
    }
}

// The wallet's history rebuilt from its transactions and accounting entries, whose positions the
// load may have changed after they were filed. Callers hold cs_wallet.
void RebuildOrderedItems(CWallet& wallet)
{
    // The map holds raw pointers into mapWallet and listAccountingEntries, so both containers must
    // have their final content before this runs.
    wallet.mapOrderedItems.clear();
    for (auto& item : wallet.mapWallet) {
        wallet.mapOrderedItems.insert(std::make_pair(item.second.nOrderPosition, TxPair(&item.second, nullptr)));
    }
    for (CAccountingEntry& entry : wallet.listAccountingEntries) {
        wallet.mapOrderedItems.insert(std::make_pair(entry.nOrderPos, TxPair(nullptr, &entry)));
    }
}

} // namespace

// Checks the minimum version, walks all records under both locks, then stores what the walk found
// to be outdated. A bad record does not end the walk, so one load logs the errors of all of them;
// an exception does, and gives LOAD_CORRUPT.
WalletLoadResult CWalletDB::LoadWallet(CWallet& wallet)
{
    // CWallet::LoadWallet takes a default key that is still invalid after the load for a first
    // run, so no earlier value may remain.
    wallet.vchDefaultPubKey = CPubKey();
    CWalletLoadState state;
    bool fNoncritical = false;
    bool fFatal = false;

    try {
        // cs_main first: filing a transaction below a conflicted parent marks it, which takes it.
        LOCK2(cs_main, wallet.cs_wallet);
        int32_t nMinVersion = 0;
        // Read ahead of the walk, so that a file which demands a newer program is refused before
        // its other records are interpreted.
        if (Read(std::string("minversion"), nMinVersion)) {
            if (nMinVersion > WALLET_FILE_VERSION) return LOAD_TOO_NEW;
            wallet.LoadMinVersion(nMinVersion);
        }

        const bool fWalked = VisitRecords(*this, [&](CDataStream& ssKey, CDataStream& ssValue) {
            std::string strType;
            std::string strErr;
            if (!ReadWalletRecord(wallet, ssKey, ssValue, state, strType, strErr)) {
                // A key that does not read may mean lost coins and fails the load. Other records
                // are only counted as skipped, and the load goes on.
                if (IsKeyType(strType)) {
                    fFatal = true;
                } else {
                    fNoncritical = true;
                    // A transaction that did not read can be found again in the block chain, hence
                    // the rescan, unless the user has set the option.
                    if (strType == "tx") SetBoolArgIfUnset("-rescan", true);
                }
            }
            if (!strErr.empty()) LogPrintf("%s\n", strErr);
        });
        if (!fWalked) return LOAD_CORRUPT;
        // Pool entries can be checked against the keys only when the walk is over and all key
        // records were seen. The count in the next line depends on this having run.
        wallet.LeaveOutPoolKeysNotHeld(state.mapPoolKeys);
        wallet.nKeysLeftSinceAutoBackup = static_cast<int64_t>(wallet.KeypoolCountExternalKeys());
        LogPrintf("nKeysLeftSinceAutoBackup: %d\n", wallet.nKeysLeftSinceAutoBackup);
    } catch (const boost::thread_interrupted&) {
        // The catch-all below would turn a request to stop the thread into a corrupt wallet.
        throw;
    } catch (...) {
        return LOAD_CORRUPT;
    }

    // A damaged file is not written to.
    if (fFatal) return LOAD_CORRUPT;
    if (fNoncritical) return LOAD_RECORDS_SKIPPED;

    LogPrintf("nFileVersion = %d\n", state.nFileVersion);
    LogPrintf("Keys: %u plaintext, %u encrypted, %u w/ metadata, %u total\n", state.nPlainKeys, state.nCryptedKeys,
              state.nKeyMetas, state.nPlainKeys + state.nCryptedKeys);

    {
        LOCK(wallet.cs_wallet);
        // A key without metadata has no birth time.
        if (state.nPlainKeys + state.nCryptedKeys != state.nKeyMetas) wallet.nFirstKeyTime = 1;
        // These writes wait until the walk's cursor is closed.
        for (const uint256& hash : state.vUpgradeTx) {
            if (!WriteTx(hash, wallet.mapWallet.at(hash))) return LOAD_WRITE_FAILED;
        }
    }

    // The old encrypted layout is rewritten by the caller; nothing else is stored in it first.
    if (state.fEncrypted && (state.nFileVersion == 40000 || state.nFileVersion == 50000)) return LOAD_NEEDS_REWRITE;

    if (state.nFileVersion < WALLET_FILE_VERSION && !WriteVersion(WALLET_FILE_VERSION)) return LOAD_WRITE_FAILED;

    WalletLoadResult result = LOAD_OK;
    // A failed reorder does not return at once: its result is kept while the entries and the
    // history are still set up in memory.
    if (state.fUnordered) result = ReorderTransactions(wallet);

    std::list<CAccountingEntry> entries;
    // Read from the file after the reorder, which changed the positions only in a list of its own
    // and in the stored records.
    ListAccountCreditDebit("*", entries);
    LOCK(wallet.cs_wallet);
    wallet.listAccountingEntries.swap(entries);
    RebuildOrderedItems(wallet);
    return result;
}

// Fills the two vectors in step, so that vTxHash[i] is the key of vWtx[i]; ZapWalletTx relies on
// this. Unlike LoadWallet, it gives up at the first transaction that does not read, since the
// exception ends the walk with LOAD_CORRUPT.
WalletLoadResult CWalletDB::FindWalletTx(CWallet& wallet, std::vector<uint256>& vTxHash, std::vector<CWalletTx>& vWtx)
{
    wallet.vchDefaultPubKey = CPubKey();
    try {
        LOCK(wallet.cs_wallet);
        int32_t nMinVersion = 0;
        if (Read(std::string("minversion"), nMinVersion) && nMinVersion > WALLET_FILE_VERSION) return LOAD_TOO_NEW;

        const bool fWalked = VisitRecords(*this, [&](CDataStream& ssKey, CDataStream& ssValue) {
            std::string strType;
            ssKey >> strType;
            if (strType != "tx") return;
            uint256 hash;
            ssKey >> hash;
            CWalletTx wtx;
            ssValue >> wtx;
            vTxHash.push_back(hash);
            vWtx.push_back(wtx);
        });
        if (!fWalked) return LOAD_CORRUPT;
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        return LOAD_CORRUPT;
    }
    return LOAD_OK;
}

// Takes all transactions out of the file, but not out of the wallet object. With ZAP_KEEP_METADATA
// a copy of each stays behind as a "zappedtx" record until EraseZapRecords removes it.
WalletLoadResult CWalletDB::ZapWalletTx(CWallet& wallet, int nMode)
{
    std::vector<uint256> vTxHash;
    std::vector<CWalletTx> vWtx;
    const WalletLoadResult result = FindWalletTx(wallet, vTxHash, vWtx);
    if (result != LOAD_OK) return result;
    std::vector<uint256> vKeptHash;
    std::vector<CWalletTx> vKept;
    if (!FindZappedTx(vKeptHash, vKept)) return LOAD_CORRUPT;
    int nEarlierMode = 0;
    if (ReadZapPending(nEarlierMode)) {
        LogPrintf("An earlier -zapwallettxes start did not finish: the metadata it kept of %u transactions %s\n",
                  vKeptHash.size(), nMode == ZAP_KEEP_METADATA ? "is kept" : "is dropped");
    }

    // All or none, with the mark and without the best block: a zap that stops half-way would leave
    // a wallet missing part of its history, and one that nothing rescans would stay without it.
    const std::set<uint256> setKept(vKeptHash.begin(), vKeptHash.end());
    if (!TxnBegin()) return LOAD_CORRUPT;
    bool fOk = WriteZapPending(nMode) && EraseBestBlock();
    for (size_t i = 0; fOk && i < vTxHash.size(); ++i) {
        // A copy kept by an earlier, unfinished zap is not overwritten. With transactions A and B
        // in the file and a kept copy of A, both are erased, B gets a new copy and A keeps its old
        // one.
        fOk = EraseTx(vTxHash[i]) &&
              (nMode != ZAP_KEEP_METADATA || setKept.count(vTxHash[i]) != 0 || WriteZappedTx(vTxHash[i], vWtx[i]));
    }
    if (nMode != ZAP_KEEP_METADATA) {
        for (size_t i = 0; fOk && i < vKeptHash.size(); ++i) fOk = EraseZappedTx(vKeptHash[i]);
    }
    if (!fOk) {
        TxnAbort();
        return LOAD_CORRUPT;
    }
    return TxnCommit() ? LOAD_OK : LOAD_CORRUPT;
}

// A hash is added even when its transaction does not read, so that the record can still be erased.
// The vectors may therefore differ in length and must not be paired by index.
bool CWalletDB::FindZappedTx(std::vector<uint256>& vTxHash, std::vector<CWalletTx>& vWtx)
{
    try {
        return VisitRecords(*this, [&](CDataStream& ssKey, CDataStream& ssValue) {
            std::string strType;
            ssKey >> strType;
            if (strType != "zappedtx") return;
            uint256 hash;
            ssKey >> hash;
            vTxHash.push_back(hash);
            try {
                CWalletTx wtx;
                ssValue >> wtx;
                vWtx.push_back(wtx);
            } catch (const std::exception&) {
                LogPrintf("The metadata -zapwallettxes kept of %s does not read\n", hash.ToString());
            }
        });
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        LogPrintf("The records of an unfinished -zapwallettxes could not be read: %s\n", e.what());
        return false;
    }
}

bool CWalletDB::EraseZapRecords()
{
    std::vector<uint256> vTxHash;
    std::vector<CWalletTx> vWtx;
    // The hashes are collected before the transaction begins, so no cursor is open while records
    // are erased.
    if (!FindZappedTx(vTxHash, vWtx) || !TxnBegin()) return false;
    bool fOk = EraseZapPending();
    for (size_t i = 0; fOk && i < vTxHash.size(); ++i) fOk = EraseZappedTx(vTxHash[i]);
    if (!fOk) {
        TxnAbort();
        return false;
    }
    return TxnCommit();
}

// Gives positions to items that have none (-1), going by time, and moves the items that have one
// up to make room. The new positions are written record by record, then the next free one.
WalletLoadResult CWalletDB::ReorderTransactions(CWallet& wallet)
{
    LOCK(wallet.cs_wallet);
    std::list<CAccountingEntry> entries;
    ListAccountCreditDebit("", entries);

    std::vector<std::pair<int64_t, TxPair>> items;
    for (auto& item : wallet.mapWallet) items.emplace_back(item.second.nReceivedTime, TxPair(&item.second, nullptr));
    for (CAccountingEntry& entry : entries) items.emplace_back(entry.nTime, TxPair(nullptr, &entry));
    // The sort is stable, so with equal times transactions stay ahead of accounting entries, as
    // they were added.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    wallet.nNextOrderPos = 0;
    std::vector<int64_t> vGiven;
    for (auto& item : items) {
        CWalletTx* const pwtx = item.second.first;
        CAccountingEntry* const pacentry = item.second.second;
        // A reference, so that the change lands in the wallet's own transaction, or in the local
        // copy of an entry.
        int64_t& nOrderPos = pwtx != nullptr ? pwtx->nOrderPosition : pacentry->nOrderPos;

        bool fWrite = false;
        if (nOrderPos == -1) {
            nOrderPos = wallet.nNextOrderPos++;
            vGiven.push_back(nOrderPos);
            fWrite = true;
        } else {
            // An old position grows by one for each position given so far that is not above it.
            // Say the items by time hold -1, 0, -1: the first gets 0, the second moves from 0 to
            // 1, the third gets 2, and the next free position is 3.
            const int64_t nShift = std::count_if(vGiven.begin(), vGiven.end(),
                                                 [nOrderPos](int64_t nGiven) { return nGiven <= nOrderPos; });
            nOrderPos += nShift;
            wallet.nNextOrderPos = std::max(wallet.nNextOrderPos, nOrderPos + 1);
            fWrite = nShift > 0;
        }
        if (!fWrite) continue;
        const bool fWritten = pwtx != nullptr ? WriteTx(pwtx->GetHash(), *pwtx)
                                              : WriteAccountingEntry(pacentry->nEntryNo, *pacentry);
        if (!fWritten) return LOAD_WRITE_FAILED;
    }
    return WriteOrderPosNext(wallet.nNextOrderPos) ? LOAD_OK : LOAD_WRITE_FAILED;
}

// Appends the entries of one account, or of all accounts for "*". It reports failure by throwing,
// so entries may then hold a part of the list.
void CWalletDB::ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountingEntry>& entries)
{
    const bool fAllAccounts = strAccount == "*";
    Dbc* pcursor = GetCursor();
    if (pcursor == nullptr) throw std::runtime_error("CWalletDB::ListAccountCreditDebit(): cannot create DB cursor");
    CursorCloser closer(pcursor);

    unsigned int nFlags = DB_SET_RANGE;
    while (true) {
        CDataStream ssKey(SER_DISK, WALLET_DB_VERSION);
        CDataStream ssValue(SER_DISK, WALLET_DB_VERSION);
        if (nFlags == DB_SET_RANGE) {
            // The lowest possible key of the account: DB_SET_RANGE goes to the first record at or
            // after it, and DB_NEXT carries on from there.
            ssKey << std::make_pair(std::string("acentry"),
                                    std::make_pair(fAllAccounts ? std::string() : strAccount, uint64_t(0)));
        }
        const int ret = ReadAtCursor(pcursor, ssKey, ssValue, nFlags);
        nFlags = DB_NEXT;
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) throw std::runtime_error("CWalletDB::ListAccountCreditDebit(): error scanning DB");

        std::string strType;
        ssKey >> strType;
        if (strType != "acentry") break;
        std::string strEntryAccount;
        ssKey >> strEntryAccount;
        // Keys are sorted, so the entries of an account lie side by side and the first foreign one
        // ends the scan.
        if (!fAllAccounts && strEntryAccount != strAccount) break;

        CAccountingEntry acentry;
        ssValue >> acentry;
        acentry.strAccount = strEntryAccount;
        // The key is read in the order type, account, number, so this works only after the two
        // reads above.
        ssKey >> acentry.nEntryNo;
        entries.push_back(acentry);
    }
}

// Scans the file on each call. Credits and debits cancel out: entries of 50 and -20 give 30, and
// an account without entries gives 0.
CAmount CWalletDB::GetAccountCreditDebit(const std::string& strAccount)
{
    std::list<CAccountingEntry> entries;
    ListAccountCreditDebit(strAccount, entries);
    CAmount nCreditDebit = 0;
    for (const CAccountingEntry& entry : entries) nCreditDebit += entry.nCreditDebit;
    return nCreditDebit;
}
