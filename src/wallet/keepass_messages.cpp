/*
 * Builds the plug-in's requests and reads its replies, both as JSON with base64 around the AES
 * ciphertext. A request fixes its nonce during construction, before anything is encrypted, because
 * each encrypted member uses that nonce as IV. A reply is parsed whole by its constructor, which
 * leaves the nonce that decrypt works with later. Each object holds its own copy of the key, so
 * replacing the caller's key does not affect a message already made.
 */
#include "wallet/keepass_messages.h"

#include "support/cleanse.h"
#include "util/strencodings.h"
#include "wallet/crypter.h"
#include "wallet/keepass.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// BIO_free_all walks the whole chain, so owning the head also frees the memory BIO pushed beneath
// it.
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};

} // namespace

SecureString EncodeBase64Secure(const SecureString& data)
{
    BIO* b64 = BIO_new(BIO_f_base64());
    BIO* mem = BIO_new(BIO_s_mem());
    if (b64 == nullptr || mem == nullptr) {
        // BIO_free accepts null, so whichever of the two was allocated is released.
        BIO_free(b64);
        BIO_free(mem);
        throw std::runtime_error("EncodeBase64Secure: out of memory");
    }
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    std::unique_ptr<BIO, BioDeleter> chain(BIO_push(b64, mem));
    // The filter encodes groups of three bytes and holds a remainder back until the flush pads it:
    // 16 bytes give 24 characters ending in "==".
    if (!data.empty()) BIO_write(chain.get(), data.data(), static_cast<int>(data.size()));
    (void)BIO_flush(chain.get());

    BUF_MEM* bptr = nullptr;
    BIO_get_mem_ptr(mem, &bptr);
    SecureString result(bptr->data, bptr->length);
    // The memory sink's buffer held the encoded secret: wipe it before the chain frees it.
    CleanseMemory(bptr->data, bptr->max);
    return result;
}

SecureString DecodeBase64Secure(const SecureString& text)
{
    if (text.size() % 4 != 0) throw std::runtime_error("Input length should be a multiple of 4");
    // An upper bound that ignores padding: 44 characters reserve 33 bytes, and the read then
    // reports 32 for a 32-byte key.
    SecureString result(text.size() / 4 * 3, '\0');
    if (text.empty()) return result;

    BIO* b64 = BIO_new(BIO_f_base64());
    // This BIO reads text in place without copying, so text must outlive the chain.
    BIO* mem = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (b64 == nullptr || mem == nullptr) {
        BIO_free(b64);
        BIO_free(mem);
        throw std::runtime_error("DecodeBase64Secure: out of memory");
    }
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    std::unique_ptr<BIO, BioDeleter> chain(BIO_push(b64, mem));
    const int nRead = BIO_read(chain.get(), result.data(), static_cast<int>(result.size()));
    // BIO_read returns zero or a negative number on failure, which becomes an empty result.
    result.resize(nRead > 0 ? static_cast<size_t>(nRead) : 0);
    return result;
}

CKeePassRequest::CKeePassRequest(const SecureString& sKeyIn, const std::string& strTypeIn)
    : strType(strTypeIn), sKey(sKeyIn)
{
    init();
}

void CKeePassRequest::init()
{
    const SecureString sIV = CKeePassIntegrator::generateRandomKey(16);
    // Must be set before the verifier is added, since addStrParameterSecure reads it as the IV.
    strIV = std::string(sIV.begin(), sIV.end());
    const SecureString sNonce = EncodeBase64Secure(sIV);
    addStrParameter("Nonce", std::string(sNonce.begin(), sNonce.end()));
    addStrParameterSecure("Verifier", sNonce);
    addStrParameter("RequestType", strType);
}

void CKeePassRequest::addStrParameter(const std::string& strName, const std::string& strValue)
{
    jsonRequest.pushKV(strName, strValue);
}

void CKeePassRequest::addStrParameterSecure(const std::string& strName, const SecureString& sValue)
{
    std::string sCipherValue;
    if (!EncryptAES256(sKey, sValue, strIV, sCipherValue)) {
        throw std::runtime_error("Unable to encrypt Verifier");
    }
    addStrParameter(strName, EncodeBase64(sCipherValue));
}

std::string CKeePassRequest::getJson() const
{
    return jsonRequest.write();
}

CKeePassResponse::CKeePassResponse(const SecureString& sKeyIn, const std::string& strResponse) : sKey(sKeyIn)
{
    parseResponse(strResponse);
}

void CKeePassResponse::parseResponse(const std::string& strResponse)
{
    UniValue responseValue;
    if (!responseValue.read(strResponse)) throw std::runtime_error("Unable to parse KeePassHttp response");
    jsonResponse = responseValue;
    // A reply reporting failure needs all three members too: a missing one throws here, before
    // getSuccess can be asked.
    fSuccess = jsonResponse["Success"].get_bool();
    strType = jsonResponse["RequestType"].get_str();
    strIV = DecodeBase64(jsonResponse["Nonce"].get_str());
}

std::string CKeePassResponse::getStr(const std::string& strName) const
{
    return jsonResponse[strName].get_str();
}

SecureString CKeePassResponse::decrypt(const std::string& strValue) const
{
    SecureString sValue;
    if (!DecryptAES256(sKey, DecodeBase64(strValue), strIV, sValue)) {
        throw std::runtime_error("Unable to decrypt value.");
    }
    return sValue;
}
