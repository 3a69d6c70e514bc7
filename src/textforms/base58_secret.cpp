/*
 * Builds private-key text from a CKey and turns decoded text back into one. The payload length
 * carries the compression choice, 32 bytes without the flag and 33 with it, so SetKey, GetKey and
 * IsValid must agree on that layout.
 */
#include "textforms/base58_secret.h"

#include "chainparams/chainparams.h"

#include <cassert>

namespace {
constexpr size_t SECRET_SIZE = 32;
constexpr unsigned char COMPRESSED_FLAG = 1;
} // namespace

void CFerroxSecret::SetKey(const CKey& vchSecret)
{
    assert(vchSecret.IsValid());
    SetData(Params().Base58Prefix(CChainParams::SECRET_KEY), vchSecret.begin(), vchSecret.size());
    // SetData has just replaced the whole payload, so the flag lands at index 32.
    if (vchSecret.IsCompressed()) vchData.push_back(COMPRESSED_FLAG);
}

CKey CFerroxSecret::GetKey() const
{
    CKey ret;
    assert(vchData.size() >= 32);
    // The size test comes first because index 32 does not exist in a 32-byte payload.
    const bool fCompressed = vchData.size() > SECRET_SIZE && vchData[SECRET_SIZE] == COMPRESSED_FLAG;
    ret.Set(vchData.begin(), vchData.begin() + SECRET_SIZE, fCompressed);
    return ret;
}

bool CFerroxSecret::IsValid() const
{
    const bool fExpectedFormat =
        vchData.size() == SECRET_SIZE || (vchData.size() == SECRET_SIZE + 1 && vchData.back() == COMPRESSED_FLAG);
    const bool fCorrectVersion = vchVersion == Params().Base58Prefix(CChainParams::SECRET_KEY);
    return fExpectedFormat && fCorrectVersion;
}

bool CFerroxSecret::SetString(const char* pszSecret)
{
    // The qualified call reaches the base decoder; an unqualified one would call this method
    // again. IsValid runs only after a successful decode.
    return CBase58Data::SetString(pszSecret) && IsValid();
}

bool CFerroxSecret::SetString(const std::string& strSecret)
{
    return SetString(strSecret.c_str());
}
