// A stand-in for the password manager's HTTP plug-in on 127.0.0.1: it holds a key, checks each
// request's Nonce and Verifier against it, and answers "associate", "get-logins" and "set-login"
// from a list of entries. Runs its own event loop thread for the fixture's lifetime.
#ifndef ZORVANE_TEST_UNIT_WALLET_FAKE_KEEPASS_SERVER_H
#define ZORVANE_TEST_UNIT_WALLET_FAKE_KEEPASS_SERVER_H

#include "support/allocators.h"

#include <univalue.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct event_base;
struct evhttp;
struct evhttp_request;

class FakeKeePassServer
{
public:
    struct Entry {
        std::string uuid;
        std::string login;
        std::string password;
    };
    // One request as the server understood it.
    struct Received {
        std::string type;
        UniValue json;
        bool verifierOk = false;
        // Decrypted "Url", "Login", "Password" and "Uuid" (empty when absent).
        std::string url, login, password, uuid;
    };

    // key: the 32 raw bytes the server shares with the node.
    explicit FakeKeePassServer(const SecureString& key);
    ~FakeKeePassServer();
    FakeKeePassServer(const FakeKeePassServer&) = delete;
    FakeKeePassServer& operator=(const FakeKeePassServer&) = delete;

    uint16_t Port() const { return port; }

    // The next replies are this status and body instead of the real answer.
    void ForceReply(int status, const std::string& body);
    void SetEntries(const std::vector<Entry>& entries);
    std::vector<Entry> Entries();
    std::vector<Received> Requests();
    // The key of the last "associate", base64 as sent.
    std::string AssociatedKey();

    static const char* AssociationId() { return "zorvane-test-association"; }

private:
    static void Handle(evhttp_request* req, void* arg);
    void HandleRequest(evhttp_request* req);
    std::string Answer(const UniValue& request, Received& received);

    SecureString key;
    event_base* base = nullptr;
    evhttp* http = nullptr;
    uint16_t port = 0;
    std::thread loop;

    std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<Received> requests;
    std::optional<std::pair<int, std::string>> forced;
    std::string associatedKey;
    int nextUuid = 1;
};

#endif // ZORVANE_TEST_UNIT_WALLET_FAKE_KEEPASS_SERVER_H
