// What the wallet's command handlers share: the check that a wallet is loaded, account names,
// account balances, the address and accounting-entry parts of their results, and the re-lock
// that ends walletpassphrase's timed unlock. A handler runs: CheckWalletAvailable, the usage
// check, cs_main then cs_wallet, its parameters, CheckWalletUnlocked (rpc/wallet_seam.h) before a
// private key is used, its result.
#ifndef ZORVANE_WALLET_RPC_WALLET_UTIL_H
#define ZORVANE_WALLET_RPC_WALLET_UTIL_H

#include "rpc/server.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/amount.h"
#include "wallet/db_env.h"
#include "wallet/ismine.h"

#include <univalue.h>

#include <cstddef>
#include <exception>
#include <string>

class CAccountingEntry;
class CDBSyncBatch;
enum class CommitResult;
class CWallet;
class CWalletDB;

// The answer to a commit whose transaction the pool refused (the wallet keeps it recorded).
inline const char* const COMMIT_REFUSED_ERROR =
    "Error: The transaction was rejected! This might happen if some of the coins in your wallet were already "
    "spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as spent here.";

// The answer to a command whose writes failed before any of its data reached the disk: none of
// its changes is made.
inline constexpr char WALLET_WRITE_FAILED_ERROR[] = "Error: The wallet's changes could not be written to the disk";
// The answer to a command whose writes failed after some of its data reached the disk (a failed
// sync, checkpoint or commit after a write, a failed directory sync after a rename): the state on
// the disk cannot be known, and its changes, whole or in part, may be there after the restart.
inline constexpr char WALLET_WRITE_UNCERTAIN_ERROR[] =
    "Error: The wallet's changes may not have reached the disk; check them after the restart";
// WALLET_WRITE_UNCERTAIN_ERROR for a change of the passphrase, whose new master key record may or
// may not be the one on the disk.
inline constexpr char PASSPHRASE_WRITE_UNCERTAIN_ERROR[] =
    "Error: The wallet's changes may not have reached the disk; check them after the restart (the old or the "
    "new passphrase may unlock the wallet then)";

// Throws -4 WALLET_WRITE_FAILED_ERROR.
[[noreturn]] void ThrowWalletWriteFailure();
// Throws the answer to a call whose watch found failure: -4 WALLET_WRITE_FAILED_ERROR when none of
// its data reached the disk, -4 strMayBeWritten when some did. Nothing for WriteFailure::NONE.
void ThrowOnWriteFailure(WriteFailure failure, const char* strMayBeWritten);
// ThrowOnWriteFailure for what the watch saw; a committed change that may stay although the call
// failed (CDBWriteFailureWatch::CommittedChangeMayStay) always answers WALLET_WRITE_UNCERTAIN_ERROR.
void ThrowOnWriteFailure(const CDBWriteFailureWatch& watch, const char* strMayBeWritten);

// The handler of a command whose data is the wallet's, as bound in the command table: every
// wallet command, and the others that write the wallet ("gobject", "setupmasternode"). A call
// during which a write, commit or sync of the wallet's files failed on its thread
// (CDBWriteFailureWatch) answers -4, whether it went on to succeed or failed in a later step (a
// key pool that seemed empty, a key that could not be added): WALLET_WRITE_FAILED_ERROR when none
// of its data had reached the disk (the change is not there), strMayBeWritten when some had (the
// change may be there after the restart, whole or in part). A call that committed a payment
// answers what it answers for it (CDBAfterCommitScope): the payment goes out, whatever else failed
// around it; one whose payment the pool refused but that could not be held as abandoned on the
// disk answers WALLET_WRITE_UNCERTAIN_ERROR, as a restart may send it.
template <rpcfn_type handler, const char* strMayBeWritten = WALLET_WRITE_UNCERTAIN_ERROR>
UniValue AnswerWriteFailure(const UniValue& params, bool fHelp)
{
    const CDBWriteFailureWatch watch;
    UniValue result;
    try {
        result = handler(params, fHelp);
    } catch (const UniValue&) {
        ThrowOnWriteFailure(watch, strMayBeWritten);
        throw;
    } catch (const std::exception&) {
        ThrowOnWriteFailure(watch, strMayBeWritten);
        throw;
    }
    ThrowOnWriteFailure(watch, strMayBeWritten);
    return result;
}

// Ends the command's sync batch before it replies: throws -4 WALLET_WRITE_FAILED_ERROR when the
// batch's checkpoint failed, so that nothing the disk may lack is reported as done (the command's
// binding, AnswerWriteFailure, turns it into the answer for what reached the log).
void FinishWalletWrites(CDBSyncBatch& batch);

// Throws the answer to a commit that did not end COMMITTED: -4 WALLET_WRITE_FAILED_ERROR when the
// transaction could not be recorded, else -4 strRefused.
void CheckCommitted(CommitResult result, const char* strRefused = COMMIT_REFUSED_ERROR);

// True when pwalletMain is loaded. Without one: false for a help request (so the help listing
// leaves the command out), else throws -32601 "Method not found (disabled)".
bool CheckWalletAvailable(bool fHelp);

// The account name of a JSON string ("" is the default account). Throws the JSON library's
// error for another JSON kind, -11 "Invalid account name" for "*".
std::string ParseAccountName(const UniValue& value);

// A file name of a JSON string (the JSON library's error for another JSON kind). Throws -8
// "Invalid parameter, file name contains a NUL character" for a name that the system would cut
// there, naming another file.
std::string FileNameParam(const UniValue& value);

// The address of a JSON string. Throws the JSON library's error for another JSON kind, -5 "Invalid
// Zorvane address" for a text that is not an address of the selected network.
CFerroxAddress ParseZorvaneAddress(const UniValue& value);

// An amount to pay or move (AmountFromValue's errors); -3 "Invalid amount for send" for 0 or less.
CAmount ParseSendAmount(const UniValue& value);

// What strAccount holds: received amounts of transactions at least nMinDepth deep, less what it
// sent and paid in fees at any depth, over final, mature, unconflicted transactions, plus its
// accounting entries from walletdb. May be negative. fAddLockConf counts the confirmations
// SwiftLock grants a locked transaction. Requires cs_main and wallet.cs_wallet; throws what
// reading the accounting entries throws.
CAmount AccountBalanceInDb(const CWallet& wallet, CWalletDB& walletdb, const std::string& strAccount, int nMinDepth,
                           const isminefilter& filter, bool fAddLockConf);
// AccountBalanceInDb over a handle on the wallet's file, opened for it and closed (flushed) after.
CAmount AccountBalance(const CWallet& wallet, const std::string& strAccount, int nMinDepth,
                       const isminefilter& filter, bool fAddLockConf);

// Adds "address" with the destination's address text to entry when it has one (a key or script
// hash); nothing otherwise.
void PushAddressIfValid(UniValue& entry, const CTxDestination& dest);

// Appends the "move" object of an accounting entry to ret when strAccount is "*" or the entry's
// account; nothing otherwise.
void AccountingEntryToJson(const CAccountingEntry& acentry, const std::string& strAccount, UniValue& ret);

// The "lockwallet" timer's work: under cs_nWalletUnlockTime sets nWalletUnlockTime to 0 and locks
// the wallet fully. Takes neither cs_main nor cs_wallet. wallet must outlive the timer.
void RelockWallet(CWallet* wallet);

// params[index] as a boolean or integer (the JSON library's error for another kind); the default
// (false) when the array is shorter.
bool OptionalBool(const UniValue& params, size_t index);
int OptionalInt(const UniValue& params, size_t index, int nDefault);
// The ownership filter of an includeWatchonly parameter at index: OWN_ALL when it is given and
// true, else OWN_SPENDABLE (the JSON library's error for a value that is not a boolean).
isminefilter WatchOnlyFilter(const UniValue& params, size_t index);

// The description of an addlockconf parameter, naming the confirmations SwiftLock adds now.
std::string AddLockConfHelp();

#endif // ZORVANE_WALLET_RPC_WALLET_UTIL_H
