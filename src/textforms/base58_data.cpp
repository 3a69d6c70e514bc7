/*
 * Holds a version prefix and a payload as two separate byte vectors and converts the pair to and
 * from one base58check text. ToString joins them, version first, and records no boundary, so a
 * reader must pass SetString the same version length to get the same split back. Comparison works
 * on the stored bytes, not on the text.
 */
#include "textforms/base58_data.h"

#include "support/cleanse.h"
#include "textforms/base58.h"

#include <algorithm>
#include <cstring>

namespace {
// -1, 0 or 1 for the unsigned-byte lexicographic order of two byte ranges.
template <typename A, typename B>
int CompareBytes(const A& a, const B& b)
{
    // Two one-way tests give the three results: {1} against {1, 0} is -1 here, the swapped pair is
    // 1 below, and equal ranges fail both.
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())) return -1;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end())) return 1;
    return 0;
}
} // namespace

void CBase58Data::SetData(const std::vector<unsigned char>& vchVersionIn, const void* pdata, size_t nSize)
{
    vchVersion = vchVersionIn;
    vchData.resize(nSize);
    // memcpy may not be given a null pointer even for zero bytes, so an empty payload skips the
    // call.
    if (nSize > 0) std::memcpy(vchData.data(), pdata, nSize);
}

void CBase58Data::SetData(const std::vector<unsigned char>& vchVersionIn, const unsigned char* pbegin,
                          const unsigned char* pend)
{
    SetData(vchVersionIn, pbegin, static_cast<size_t>(pend - pbegin));
}

bool CBase58Data::SetString(const char* psz, unsigned int nVersionBytes)
{
    std::vector<unsigned char> vchTemp;
    const bool fDecoded = DecodeBase58Check(psz, vchTemp);
    // With one version byte, a decoded length of 1 is accepted and leaves an empty payload; a
    // length of 0 is refused. The check also keeps the iterator arithmetic below within the
    // buffer.
    if (!fDecoded || vchTemp.size() < nVersionBytes) {
        vchVersion.clear();
        vchData.clear();
        // The decoded bytes may be a private key and this plain vector does not wipe itself, so
        // both exits cleanse it.
        CleanseMemory(vchTemp.data(), vchTemp.size());
        return false;
    }
    vchVersion.assign(vchTemp.begin(), vchTemp.begin() + nVersionBytes);
    vchData.assign(vchTemp.begin() + nVersionBytes, vchTemp.end());
    CleanseMemory(vchTemp.data(), vchTemp.size());
    return true;
}

bool CBase58Data::SetString(const std::string& str)
{
    return SetString(str.c_str());
}

std::string CBase58Data::ToString() const
{
    std::vector<unsigned char> vch = vchVersion;
    vch.insert(vch.end(), vchData.begin(), vchData.end());
    return EncodeBase58Check(vch);
}

int CBase58Data::CompareTo(const CBase58Data& other) const
{
    const int cmp = CompareBytes(vchVersion, other.vchVersion);
    // Payloads decide only between equal versions: version {1} with payload {9} sorts before
    // version {2} with payload {0}.
    return cmp != 0 ? cmp : CompareBytes(vchData, other.vchData);
}
