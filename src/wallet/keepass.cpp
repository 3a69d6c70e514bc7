/*
 * Fetches and stores the wallet passphrase through the KeePassHttp plug-in, as JSON posted over
 * HTTP. init takes the settings; each rpc method builds a request under a key, sends it with
 * doHTTPPost and lets JudgedReply turn a bad answer into an exception. retrievePassphrase and
 * updatePassphrase hold cs_keepass for the whole exchange. rpcGetLogins and rpcSetLogin take no
 * lock themselves and rely on that, whereas rpcAssociate locks on its own.
 */
#include "wallet/keepass.h"

#include "rpc/http_client.h"
#include "support/cleanse.h"
#include "util/arguments.h"
#include "util/client_version.h"
#include "util/format.h"
#include "util/log.h"
#include "util/random.h"
#include "wallet/wallet_settings.h"

#include <cstring>
#include <stdexcept>
#include <utility>

// The one shared integrator. Until init runs it has the default port but no key, id or entry name,
// so CheckConfigured throws.
CKeePassIntegrator keePassInt;

namespace {

// The plug-in listens on the local machine only; no name lookup.
const char* const KEEPASS_HTTP_HOST = "127.0.0.1";
const int KEEPASS_HTTP_TIMEOUT_SECONDS = 30;

// The text of a secure string up to its first NUL, as a configuration value is taken.
SecureString UpToNul(const SecureString& s)
{
    return SecureString(s.c_str());
}

SecureString ToSecure(const std::string& s)
{
    // Copies the whole range, including NUL bytes, where UpToNul would stop.
    return SecureString(s.begin(), s.end());
}

// The reply of an exchange, judged: a status other than 200, then a "Success" of false, fail it.
CKeePassResponse JudgedReply(const char* pszStatusPrefix, const SecureString& sKey, int nStatus,
                             const std::string& strResponse)
{
    // The status is judged before the body is parsed, since an HTTP error need not carry a
    // KeePassHttp reply. The body goes into the message instead.
    if (nStatus != 200) {
        throw std::runtime_error(std::string(pszStatusPrefix) + std::to_string(nStatus) + " - Response: " +
                                 " response: [" + strResponse + "]");
    }
    // sKey must be the key the request was made with, because the response uses it to decrypt the
    // entries.
    CKeePassResponse response(sKey, strResponse);
    if (!response.getSuccess()) throw std::runtime_error("KeePassHttp returned failure status");
    return response;
}

const char* const ERROR_PREFIX_GET_LOGINS = "Error returned by KeePassHttp: HTTP code ";
const char* const ERROR_PREFIX = "Error returned: HTTP code ";

} // namespace

CKeePassIntegrator::CKeePassIntegrator() : nPort(DEFAULT_KEEPASS_HTTP_PORT) {}

void CKeePassIntegrator::init()
{
    nPort = static_cast<int32_t>(GetArgInt64("-keepassport", DEFAULT_KEEPASS_HTTP_PORT));
    {
        // The setting arrives in an ordinary string, which does not wipe itself. It is copied into
        // the secure string and then overwritten before the block ends.
        std::string strKeyArg = GetArgString("-keepasskey", "");
        sKeyBase64 = SecureString(strKeyArg.c_str());
        CleanseMemory(strKeyArg.data(), strKeyArg.size());
    }
    strKeePassId = GetArgString("-keepassid", "");
    strKeePassEntryName = GetArgString("-keepassname", "");
    // With no key configured sKey is left as it was, and if that is empty CheckConfigured reports
    // it later.
    if (!sKeyBase64.empty()) sKey = DecodeBase64Secure(sKeyBase64);
    // The entry name becomes the host part of a URL that serves only as the lookup text in
    // requests. No connection is made to it; doHTTPPost goes to the local host.
    if (!strKeePassEntryName.empty()) sUrl = ToSecure("http://" + strKeePassEntryName + "/");
}

// Swapping with a temporary hands over the old buffer, which is freed at the end of the statement;
// assigning an empty string could keep it allocated. Afterwards CheckConfigured throws for the
// missing key, while the id and entry name stay.
void CKeePassIntegrator::clear()
{
    std::lock_guard<std::mutex> lock(cs_keepass);
    // SecureString's allocator wipes what it frees.
    SecureString().swap(sKeyBase64);
    SecureString().swap(sKey);
    SecureString().swap(sUrl);
}

SecureString CKeePassIntegrator::generateRandomKey(size_t nSize)
{
    RandAddSeedPerfmon();
    // The string gets its full size first and is then filled in place, so the key bytes need no
    // ordinary buffer in between. nSize must fit an int.
    SecureString sKeyRet(nSize, '\0');
    GetRandBytes(reinterpret_cast<unsigned char*>(sKeyRet.data()), static_cast<int>(nSize));
    return sKeyRet;
}

SecureString CKeePassIntegrator::generateKeePassKey()
{
    // 32 random bytes become 44 characters of base64. The key is only returned; no member changes.
    return EncodeBase64Secure(generateRandomKey(32));
}

std::string CKeePassIntegrator::doHTTPPost(const std::string& strRequest, int& nStatus)
{
    // The Connection header asks for the connection to end after one reply, so nothing is kept
    // open between calls.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"User-Agent", "zorvane-json-rpc/" + FormatBuildVersion()},
        {"Host", KEEPASS_HTTP_HOST},
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"Connection", "close"},
    };
    LogPrint("keepass", "CKeePassIntegrator::doHTTPPost -- send POST data\n");

    // Zeroed first, so that the microseconds are 0 and the limit is exactly the 30 seconds set
    // below.
    timeval timeout{};
    timeout.tv_sec = KEEPASS_HTTP_TIMEOUT_SECONDS;
    HttpClientReply reply;
    if (HttpPost(KEEPASS_HTTP_HOST, static_cast<uint16_t>(nPort), timeout, headers, "/", strRequest, reply) !=
        HttpPostResult::SENT) {
        // Thrown before nStatus is assigned, so the caller's value is unchanged when the request
        // was not sent.
        throw std::runtime_error("send http request failed");
    }
    nStatus = reply.status;
    JudgeJsonReply(reply);
    return reply.body;
}

// Makes a new key and presents it to the plug-in. sKeyBase64Out is filled before the exchange,
// strId only after a successful reply. The caller has to keep both, since init takes the id and
// key from the settings and nothing is saved here.
void CKeePassIntegrator::rpcAssociate(std::string& strId, SecureString& sKeyBase64Out)
{
    std::lock_guard<std::mutex> lock(cs_keepass);
    sKey = generateRandomKey(32);
    CKeePassRequest request(sKey, "associate");
    sKeyBase64Out = EncodeBase64Secure(sKey);
    // The parameter takes an ordinary string, so the base64 text is copied out of the secure one.
    request.addStrParameter("Key", std::string(sKeyBase64Out.begin(), sKeyBase64Out.end()));

    int nStatus = 0;
    const std::string strResponse = doHTTPPost(request.getJson(), nStatus);
    LogPrint("keepass", "CKeePassIntegrator::rpcAssociate -- send result: status: %d response: %s\n", nStatus,
             strResponse);
    const CKeePassResponse response = JudgedReply(ERROR_PREFIX, sKey, nStatus, strResponse);
    strId = response.getStr("Id");
}

std::vector<CKeePassEntry> CKeePassIntegrator::rpcGetLogins()
{
    // Decoded for each call: an association made since start-up does not count here.
    const SecureString sKeyForCall = DecodeBase64Secure(sKeyBase64);
    CKeePassRequest request(sKeyForCall, "get-logins");
    request.addStrParameter("addStrParameter", "true");
    request.addStrParameter("TriggerUnlock", "true");
    request.addStrParameter("Id", strKeePassId);
    request.addStrParameterSecure("Url", sUrl);

    int nStatus = 0;
    const std::string strResponse = doHTTPPost(request.getJson(), nStatus);
    // The body stays out of the log, as it carries the entries with their encrypted passwords.
    LogPrint("keepass", "CKeePassIntegrator::rpcGetLogins -- send result: status: %d\n", nStatus);
    const CKeePassResponse response = JudgedReply(ERROR_PREFIX_GET_LOGINS, sKeyForCall, nStatus, strResponse);
    return parseEntries(response);
}

// Stores sWalletPass under the configured URL. The caller must hold cs_keepass and have passed
// CheckConfigured.
void CKeePassIntegrator::rpcSetLogin(const SecureString& sWalletPass, const SecureString& sEntryId)
{
    const SecureString sKeyForCall = DecodeBase64Secure(sKeyBase64);
    CKeePassRequest request(sKeyForCall, "set-login");
    request.addStrParameter("Id", strKeePassId);
    request.addStrParameterSecure("Url", sUrl);
    LogPrint("keepass", "CKeePassIntegrator::rpcSetLogin -- send Url: %s\n", std::string(sUrl.begin(), sUrl.end()));
    request.addStrParameterSecure("Login", "zorvane");
    request.addStrParameterSecure("Password", sWalletPass);
    // The Uuid names an existing entry to change. With an empty sEntryId the parameter is left out
    // altogether, not sent empty.
    if (!sEntryId.empty()) request.addStrParameterSecure("Uuid", sEntryId);

    int nStatus = 0;
    const std::string strResponse = doHTTPPost(request.getJson(), nStatus);
    LogPrint("keepass", "CKeePassIntegrator::rpcSetLogin -- send result: status: %d response: %s\n", nStatus,
             strResponse);
    // Called for its exceptions: a bad status or a reported failure throws, and the response
    // itself is not read.
    const CKeePassResponse response = JudgedReply(ERROR_PREFIX, sKeyForCall, nStatus, strResponse);
}

std::vector<CKeePassEntry> CKeePassIntegrator::parseEntries(const CKeePassResponse& response)
{
    std::vector<CKeePassEntry> vEntries;
    // get_array throws when "Entries" is not an array, so a malformed reply is not mistaken for
    // one without matches.
    const UniValue& entries = response.getJson()["Entries"].get_array();
    for (size_t i = 0; i < entries.size(); ++i) {
        const UniValue& entry = entries[i];
        CKeePassEntry item;
        // Each of the four fields must be a string, or get_str throws. One bad entry thus fails
        // the whole call and is not skipped.
        item.sUuid = UpToNul(response.decrypt(entry["Uuid"].get_str()));
        item.sName = UpToNul(response.decrypt(entry["Name"].get_str()));
        item.sLogin = UpToNul(response.decrypt(entry["Login"].get_str()));
        item.sPassword = UpToNul(response.decrypt(entry["Password"].get_str()));
        vEntries.push_back(std::move(item));
    }
    return vEntries;
}

void CKeePassIntegrator::CheckConfigured() const
{
    // The first missing setting, in the order key, id, name, is the one reported. sUrl needs no
    // test of its own, as init derives it from the entry name.
    if (sKey.empty()) {
        throw std::runtime_error("keepasskey parameter is not defined. Please specify the configuration parameter.");
    }
    if (strKeePassId.empty()) {
        throw std::runtime_error("keepassid parameter is not defined. Please specify the configuration parameter.");
    }
    if (strKeePassEntryName.empty()) {
        throw std::runtime_error(
            "keepassname parameter is not defined. Please specify the configuration parameter.");
    }
}

// Needs exactly one matching entry: with none there is no passphrase, and with several there is no
// telling which belongs to this wallet.
SecureString CKeePassIntegrator::retrievePassphrase()
{
    std::lock_guard<std::mutex> lock(cs_keepass);
    CheckConfigured();
    const std::vector<CKeePassEntry> vEntries = rpcGetLogins();
    if (vEntries.empty()) {
        throw std::runtime_error("KeePassHttp returned 0 matches, please verify the keepassurl setting.");
    }
    if (vEntries.size() > 1) throw std::runtime_error("KeePassHttp returned multiple matches, bailing out.");
    return vEntries.front().sPassword;
}

void CKeePassIntegrator::updatePassphrase(const SecureString& sWalletPassphrase)
{
    // Held over both exchanges, the lookup and the update. The mutex is not recursive, so nothing
    // called from here may lock it again, as rpcAssociate does.
    std::lock_guard<std::mutex> lock(cs_keepass);
    CheckConfigured();
    const std::vector<CKeePassEntry> vEntries = rpcGetLogins();
    // Several matches are refused before anything is written, so no entry is changed by guesswork.
    if (vEntries.size() > 1) throw std::runtime_error("KeePassHttp returned multiple matches, bailing out.");
    // No match is allowed here, unlike in retrievePassphrase: the empty id makes rpcSetLogin send
    // the login without a Uuid.
    const SecureString sEntryId = vEntries.empty() ? SecureString() : vEntries.front().sUuid;
    rpcSetLogin(sWalletPassphrase, sEntryId);
}
