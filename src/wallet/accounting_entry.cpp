/*
 * Packs an accounting entry's value map, order position and extra bytes into its comment string
 * and splits them out again on reading.
 */
#include "wallet/accounting_entry.h"

std::atomic<uint64_t> nAccountingEntryCounter{0};

std::string CAccountingEntry::StoredComment(int nType, int nVersion) const
{
    // A copy, so the order position never shows up in the entry's own map.
    mapValue_t mapStored = mapValue;
    WriteOrderPos(nOrderPos, mapStored);
    if (mapStored.empty() && vchExtraData.empty()) return strComment;

    CDataStream ss(nType, nVersion);
    // Written even when empty if extra data exists, because the reader expects a map right after
    // the NUL.
    ss << mapStored;
    std::string strStored = strComment;
    strStored.push_back('\0');
    strStored.append(ss.begin(), ss.end());
    strStored.append(vchExtraData.begin(), vchExtraData.end());
    return strStored;
}

bool CAccountingEntry::IsStorable(int nType, int nVersion) const
{
    // A NUL of the comment's own would read back as the start of the value map.
    if (strComment.find('\0') != std::string::npos) return false;
    return strOtherAccount.size() <= MAX_ACCOUNTING_ENTRY_TEXT &&
           StoredComment(nType, nVersion).size() <= MAX_ACCOUNTING_ENTRY_TEXT;
}

void CAccountingEntry::TakeStoredComment(int nType, int nVersion)
{
    mapValue.clear();
    vchExtraData.clear();
    const size_t nSepPos = strComment.find('\0');
    if (nSepPos != std::string::npos) {
        CDataStream ss(strComment.data() + nSepPos + 1, strComment.data() + strComment.size(), nType, nVersion);
        ss >> mapValue;
        // Whatever the map did not consume is kept, so rewriting the entry preserves it.
        vchExtraData.assign(ss.begin(), ss.end());
        strComment.erase(nSepPos);
    }
    ReadOrderPos(nOrderPos, mapValue);
    // The position now lives in nOrderPos, and StoredComment adds it again.
    mapValue.erase("n");
}
