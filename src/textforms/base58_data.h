// CBase58Data: a version prefix and a payload, written as one base58check text. The base of the
// address and secret-key forms; the prefixes come from the caller (usually the chain parameters).
#ifndef ZORVANE_TEXTFORMS_BASE58_DATA_H
#define ZORVANE_TEXTFORMS_BASE58_DATA_H

#include "support/allocators.h"

#include <cstddef>
#include <string>
#include <vector>

class CBase58Data
{
public:
    // The payload may be a secret: its block is wiped when it is freed.
    using PayloadVector = std::vector<unsigned char, ZeroAfterFreeAllocator<unsigned char>>;

    // Both the version and the payload empty.
    CBase58Data() = default;

    // Copies the version and the nSize payload bytes at pdata (pdata may be null when nSize is 0).
    void SetData(const std::vector<unsigned char>& vchVersionIn, const void* pdata, size_t nSize);
    void SetData(const std::vector<unsigned char>& vchVersionIn, const unsigned char* pbegin,
                 const unsigned char* pend);

    // Decodes a base58check text whose first nVersionBytes bytes are the version. False, with both
    // version and payload emptied, when the text does not decode or is too short for the version.
    // The decoded temporary is wiped before it is freed.
    bool SetString(const char* psz, unsigned int nVersionBytes = 1);
    bool SetString(const std::string& str);

    // The base58check text of the version followed by the payload.
    std::string ToString() const;

    // -1, 0 or 1: versions first, then payloads, each lexicographic over unsigned bytes (a prefix
    // sorts before the longer vector).
    int CompareTo(const CBase58Data& other) const;

    bool operator==(const CBase58Data& b) const { return CompareTo(b) == 0; }
    bool operator!=(const CBase58Data& b) const { return CompareTo(b) != 0; }
    bool operator<=(const CBase58Data& b) const { return CompareTo(b) <= 0; }
    bool operator>=(const CBase58Data& b) const { return CompareTo(b) >= 0; }
    bool operator<(const CBase58Data& b) const { return CompareTo(b) < 0; }
    bool operator>(const CBase58Data& b) const { return CompareTo(b) > 0; }

protected:
    std::vector<unsigned char> vchVersion;
    PayloadVector vchData;
};

#endif // ZORVANE_TEXTFORMS_BASE58_DATA_H
