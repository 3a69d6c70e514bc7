// CAccountingEntry: a credit or debit of an account of the address book without a transaction
// (a move between accounts), the value of an "acentry" record. The account and the entry number
// stand in the record's key. The order position, and bytes that followed the value map in a stored
// comment, are kept behind a NUL byte at the end of the stored comment.
#ifndef ZORVANE_WALLET_ACCOUNTING_ENTRY_H
#define ZORVANE_WALLET_ACCOUNTING_ENTRY_H

#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "util/amount.h"
#include "wallet/value_map.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The longest other account and stored comment an "acentry" record may carry.
inline constexpr size_t MAX_ACCOUNTING_ENTRY_TEXT = 65536;

// The number most recently given to an accounting entry; loading raises it to the highest found.
extern std::atomic<uint64_t> nAccountingEntryCounter;

class CAccountingEntry
{
public:
    std::string strAccount; // in the record key, not in the value
    CAmount nCreditDebit = 0;
    int64_t nTime = 0;
    std::string strOtherAccount;
    std::string strComment;
    mapValue_t mapValue;
    int64_t nOrderPos = -1; // -1: none yet
    uint64_t nEntryNo = 0;  // in the record key; 0 until known
    std::vector<unsigned char> vchExtraData;

    void SetNull() { *this = CAccountingEntry(); }

    // The comment as stored: the comment, then, when the value map with "n" added or the extra
    // data is not empty, a NUL byte, the value map in the stream's form and the extra data.
    std::string StoredComment(int nType, int nVersion) const;
    // Whether the stored form would read back as this entry: the other account and the stored
    // comment within MAX_ACCOUNTING_ENTRY_TEXT bytes, and no NUL byte in the comment itself.
    bool IsStorable(int nType, int nVersion) const;

    // Stream version, amount, time, other account, stored comment. Reading refuses texts longer
    // than MAX_ACCOUNTING_ENTRY_TEXT ("String length limit exceeded") and a stored comment whose
    // part after the NUL does not start with a value map.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (!(s.GetType() & SER_GETHASH)) ::Serialize(s, static_cast<int32_t>(s.GetVersion()));
        ::Serialize(s, nCreditDebit);
        ::Serialize(s, nTime);
        ::Serialize(s, strOtherAccount);
        ::Serialize(s, StoredComment(s.GetType(), s.GetVersion()));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        int32_t nStreamVersion = 0;
        if (!(s.GetType() & SER_GETHASH)) ::Unserialize(s, nStreamVersion);
        ::Unserialize(s, nCreditDebit);
        ::Unserialize(s, nTime);
        LimitedString<MAX_ACCOUNTING_ENTRY_TEXT>(strOtherAccount).Unserialize(s);
        LimitedString<MAX_ACCOUNTING_ENTRY_TEXT>(strComment).Unserialize(s);
        TakeStoredComment(s.GetType(), s.GetVersion());
    }

private:
    // Splits the comment just read into comment, value map, order position and extra data.
    void TakeStoredComment(int nType, int nVersion);
};

#endif // ZORVANE_WALLET_ACCOUNTING_ENTRY_H
