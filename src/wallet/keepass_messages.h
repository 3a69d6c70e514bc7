// The messages of the password manager's HTTP plug-in: a request under construction, a parsed
// reply, one stored login, and base64 over secure strings.
//
// Every request carries a fresh 16-byte nonce, sent in base64 as "Nonce" and used as the IV of
// every encrypted member; "Verifier" is the nonce text encrypted under the shared key, which lets
// the plug-in check that the sender holds the key. Encrypted members are the base64 of the
// AES-256-CBC ciphertext of their value.
#ifndef ZORVANE_WALLET_KEEPASS_MESSAGES_H
#define ZORVANE_WALLET_KEEPASS_MESSAGES_H

#include "support/allocators.h"

#include <univalue.h>

#include <string>

// Standard padded base64 on one line, built in secure memory.
SecureString EncodeBase64Secure(const SecureString& data);
// The bytes of standard base64 text; throws std::runtime_error "Input length should be a multiple
// of 4" for other lengths. Text that is not base64 decodes to what the decoder makes of it (a
// wrong-sized key then fails every request with "Unable to encrypt Verifier").
SecureString DecodeBase64Secure(const SecureString& text);

class CKeePassRequest
{
public:
    // Draws the nonce and adds "Nonce", "Verifier" and "RequestType"; throws "Unable to encrypt
    // Verifier" when the key is not 32 bytes.
    CKeePassRequest(const SecureString& sKey, const std::string& strType);

    // Appends a member with the value as it stands.
    void addStrParameter(const std::string& strName, const std::string& strValue);
    // Appends a member with the value encrypted under the key and this request's nonce; throws
    // std::runtime_error "Unable to encrypt Verifier" when encryption fails, whatever the member.
    void addStrParameterSecure(const std::string& strName, const SecureString& sValue);
    // The compact JSON text of the members in the order added.
    std::string getJson() const;

private:
    void init();

    UniValue jsonRequest{UniValue::VOBJ};
    std::string strType;
    std::string strIV;
    SecureString sKey;
};

class CKeePassResponse
{
public:
    // Parses the reply; throws std::runtime_error "Unable to parse KeePassHttp response" for text
    // that is not JSON, and the JSON library's type error when "Success", "RequestType" or "Nonce"
    // is missing or of the wrong type.
    CKeePassResponse(const SecureString& sKey, const std::string& strResponse);

    bool getSuccess() const { return fSuccess; }
    // The plain string member strName; the JSON library's type error when it is not one.
    std::string getStr(const std::string& strName) const;
    // The base64 ciphertext value decrypted under the key and the reply's nonce; throws
    // std::runtime_error "Unable to decrypt value." on any failure (a nonce that is not 16 bytes
    // included).
    SecureString decrypt(const std::string& strValue) const;
    const UniValue& getJson() const { return jsonResponse; }

private:
    void parseResponse(const std::string& strResponse);

    bool fSuccess = false;
    std::string strType;
    std::string strIV;
    SecureString sKey;
    UniValue jsonResponse;
};

// One login entry of a "get-logins" reply, decrypted.
struct CKeePassEntry {
    SecureString sUuid;
    SecureString sName;
    SecureString sLogin;
    SecureString sPassword;
};

#endif // ZORVANE_WALLET_KEEPASS_MESSAGES_H
