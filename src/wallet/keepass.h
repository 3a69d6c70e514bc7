// The client of the password manager's HTTP plug-in, which keeps the wallet passphrase outside
// the node: it associates the node under a shared AES key, fetches the stored passphrase and
// stores a new one. Every exchange is one JSON POST to the plug-in on 127.0.0.1, on an event base
// of its own, blocking the calling thread for at most 30 seconds.
//
// Every failure throws std::runtime_error with a text for the user (nothing is retried). No
// secret is logged: the log lines carry statuses, the entry URL and the replies to "associate" and
// "set-login", which hold no secret.
//
// Locking: cs_keepass serialises an association (which replaces the key) with retrievals and
// updates on other threads. Updates run with the wallet's cs_wallet held: cs_wallet comes first.
#ifndef ZORVANE_WALLET_KEEPASS_H
#define ZORVANE_WALLET_KEEPASS_H

#include "support/allocators.h"
#include "wallet/keepass_messages.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CKeePassIntegrator
{
public:
    CKeePassIntegrator();

    // Reads "-keepassport", "-keepasskey" (up to its first NUL), "-keepassid" and "-keepassname".
    // Throws "Input length should be a multiple of 4" for a key of such a length. Start-up calls
    // it once, before other users exist.
    void init();

    // n strong random bytes.
    static SecureString generateRandomKey(size_t nSize);
    // The base64 of 32 new random bytes: a key for "-keepasskey".
    static SecureString generateKeePassKey();

    // Associates the node under a new key (which replaces the key in use, not "-keepasskey"): the
    // plug-in's id and the key's base64, for the user to configure as "-keepassid" and
    // "-keepasskey".
    void rpcAssociate(std::string& strId, SecureString& sKeyBase64Out);
    // The stored passphrase of the configured entry; throws when the key, id or entry name is not
    // configured, or when the entry has no match or several.
    SecureString retrievePassphrase();
    // Stores the passphrase in the configured entry, replacing its one match or creating it;
    // throws like retrievePassphrase (several matches fail, none creates).
    void updatePassphrase(const SecureString& sWalletPassphrase);

    // Wipes the secure strings (at exit).
    void clear();

    int GetPort() const { return nPort; }

private:
    std::vector<CKeePassEntry> rpcGetLogins();
    void rpcSetLogin(const SecureString& sWalletPass, const SecureString& sEntryId);
    // POSTs the request text and returns the reply text; throws the transport's and the JSON
    // check's texts ("couldn't connect to server", "server returned HTTP error %d", ...).
    std::string doHTTPPost(const std::string& strRequest, int& nStatus);
    static std::vector<CKeePassEntry> parseEntries(const CKeePassResponse& response);
    // The three configuration checks of retrieval and update.
    void CheckConfigured() const;

    int32_t nPort;
    SecureString sKeyBase64;
    SecureString sKey;
    SecureString sUrl;
    std::string strKeePassId;
    std::string strKeePassEntryName;

    std::mutex cs_keepass;
};

// The node's one integrator, filled by init at start-up.
extern CKeePassIntegrator keePassInt;

#endif // ZORVANE_WALLET_KEEPASS_H
