// CFerroxSecret: the base58check text of a private key (wallet import and export, masternode
// keys): the selected network's secret-key prefix, the 32 secret bytes and, for a key whose
// public key is compressed, one byte 1. The payload is wiped when it is freed.
#ifndef ZORVANE_TEXTFORMS_BASE58_SECRET_H
#define ZORVANE_TEXTFORMS_BASE58_SECRET_H

#include "key/key.h"
#include "textforms/base58_data.h"

#include <string>

class CFerroxSecret : public CBase58Data
{
public:
    CFerroxSecret() = default;
    explicit CFerroxSecret(const CKey& vchSecret) { SetKey(vchSecret); }

    // vchSecret must be a valid key (asserted: a caller's mistake).
    void SetKey(const CKey& vchSecret);

    // The key of the first 32 payload bytes, compressed when a 33rd byte 1 follows; an invalid
    // key when the bytes are not a usable secret. The payload must hold at least 32 bytes
    // (asserted): decode with SetString and check its result first.
    CKey GetKey() const;

    // A 32-byte payload, or 33 bytes ending in 1, under the selected network's secret-key prefix.
    bool IsValid() const;

    // CBase58Data::SetString with one version byte, then IsValid. A text that decodes but is not
    // a valid secret gives false and keeps the decoded version and payload.
    bool SetString(const char* pszSecret);
    bool SetString(const std::string& strSecret);
};

#endif // ZORVANE_TEXTFORMS_BASE58_SECRET_H
