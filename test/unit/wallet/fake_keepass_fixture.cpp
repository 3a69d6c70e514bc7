/*
 * Plays the password manager's side of the KeePass HTTP protocol for tests: it listens on
 * loopback, decrypts and records what the wallet code sends, and answers with encrypted replies.
 * libevent runs the request handler on the server's own thread, while the test thread sets entries
 * or forced replies and reads back what arrived. One mutex guards this shared state, and the
 * accessors hand out copies. A request must prove its key through its verifier before its fields
 * are decrypted or the entries change.
 */
#include "fake_keepass_server.h"

#include "util/strencodings.h"
#include "wallet/crypter.h"
#include "wallet/keepass_messages.h"

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/thread.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>
#include <stdexcept>

namespace {

// An absent field gives an empty string and a failed decryption a marker, so a test can tell the
// two apart.
std::string Decrypt(const SecureString& key, const std::string& iv, const UniValue& value)
{
    if (!value.isStr()) return "";
    SecureString plain;
    if (!DecryptAES256(key, DecodeBase64(value.get_str()), iv, plain)) return "<undecryptable>";
    return std::string(plain.begin(), plain.end());
}

std::string Encrypt(const SecureString& key, const std::string& iv, const std::string& value)
{
    std::string cipher;
    if (!EncryptAES256(key, SecureString(value.begin(), value.end()), iv, cipher)) {
        throw std::runtime_error("fake server: encryption failed");
    }
    return EncodeBase64(cipher);
}

std::string NewIV()
{
    // The fixed seed makes the sequence of IVs the same in every run.
    static std::mt19937 rng(12345);
    std::string iv(16, '\0');
    for (char& c : iv) c = static_cast<char>(rng());
    return iv;
}

} // namespace

FakeKeePassServer::FakeKeePassServer(const SecureString& keyIn) : key(keyIn)
{
    // Must precede event_base_new: a base gets its locks when it is created, and the destructor
    // stops the loop from another thread.
    evthread_use_pthreads();
    base = event_base_new();
    http = evhttp_new(base);
    evhttp_set_gencb(http, &FakeKeePassServer::Handle, this);
    // Port 0 lets the system pick a free port, which getsockname reads back below. Binding before
    // the thread starts means the port is known once the constructor returns.
    evhttp_bound_socket* bound = evhttp_bind_socket_with_handle(http, "127.0.0.1", 0);
    if (!bound) throw std::runtime_error("fake server: cannot bind");
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    getsockname(evhttp_bound_socket_get_fd(bound), reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    loop = std::thread([this] { event_base_dispatch(base); });
}

FakeKeePassServer::~FakeKeePassServer()
{
    // The loop thread uses both http and base, so it has to be joined before either is freed.
    event_base_loopexit(base, nullptr);
    loop.join();
    evhttp_free(http);
    event_base_free(base);
}

// The forced reply stays in place for later requests too. They are still parsed, answered
// internally and recorded, so a set-login changes the entries even though its answer is replaced.
void FakeKeePassServer::ForceReply(int status, const std::string& body)
{
    std::lock_guard<std::mutex> lock(mutex);
    forced = std::make_pair(status, body);
}

void FakeKeePassServer::SetEntries(const std::vector<Entry>& entriesIn)
{
    std::lock_guard<std::mutex> lock(mutex);
    entries = entriesIn;
}

std::vector<FakeKeePassServer::Entry> FakeKeePassServer::Entries()
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

std::vector<FakeKeePassServer::Received> FakeKeePassServer::Requests()
{
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

std::string FakeKeePassServer::AssociatedKey()
{
    std::lock_guard<std::mutex> lock(mutex);
    return associatedKey;
}

void FakeKeePassServer::Handle(evhttp_request* req, void* arg)
{
    static_cast<FakeKeePassServer*>(arg)->HandleRequest(req);
}

void FakeKeePassServer::HandleRequest(evhttp_request* req)
{
    evbuffer* in = evhttp_request_get_input_buffer(req);
    const size_t size = evbuffer_get_length(in);
    std::string body(size, '\0');
    evbuffer_copyout(in, body.data(), size);

    UniValue request;
    int status = 200;
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(mutex);
        Received received;
        if (request.read(body) && request.isObject()) {
            reply = Answer(request, received);
        }
        requests.push_back(received);
        // A body that is no JSON object is recorded as well. The forced reply comes last and so
        // overrides this 400.
        if (!received.verifierOk) status = 400;
        if (forced) {
            status = forced->first;
            reply = forced->second;
        }
    }
    evbuffer* out = evbuffer_new();
    evbuffer_add(out, reply.data(), reply.size());
    evhttp_send_reply(req, status, "reply", out);
    // evhttp_send_reply takes the contents but not the buffer, which remains ours to free.
    evbuffer_free(out);
}

// Called with the mutex held.
std::string FakeKeePassServer::Answer(const UniValue& request, Received& received)
{
    received.json = request;
    received.type = request["RequestType"].isStr() ? request["RequestType"].get_str() : "";
    // An associate request brings its own key, which checks that request and encrypts its reply;
    // other types use the constructor's key.
    SecureString requestKey = key;
    if (received.type == "associate" && request["Key"].isStr()) {
        associatedKey = request["Key"].get_str();
        const std::string raw = DecodeBase64(associatedKey);
        requestKey = SecureString(raw.begin(), raw.end());
    }
    const std::string nonce = request["Nonce"].isStr() ? request["Nonce"].get_str() : "";
    const std::string iv = DecodeBase64(nonce);
    // The verifier is the nonce's Base64 text, encrypted with the decoded nonce as IV. A missing
    // verifier decrypts to "", which cannot equal a nonce that decodes to 16 bytes.
    received.verifierOk = iv.size() == 16 && Decrypt(requestKey, iv, request["Verifier"]) == nonce;
    if (!received.verifierOk) return "{\"Success\":false,\"RequestType\":\"" + received.type + "\",\"Nonce\":\"\"}";
    received.url = Decrypt(requestKey, iv, request["Url"]);
    received.login = Decrypt(requestKey, iv, request["Login"]);
    received.password = Decrypt(requestKey, iv, request["Password"]);
    received.uuid = Decrypt(requestKey, iv, request["Uuid"]);

    const std::string replyIV = NewIV();
    UniValue reply(UniValue::VOBJ);
    // An unknown type with a good verifier gets Success false, yet still status 200 and a
    // verifier.
    reply.pushKV("Success", received.type == "associate" || received.type == "get-logins" ||
                                received.type == "set-login");
    reply.pushKV("RequestType", received.type);
    reply.pushKV("Nonce", EncodeBase64(replyIV));
    reply.pushKV("Verifier", Encrypt(requestKey, replyIV, EncodeBase64(replyIV)));
    if (received.type == "associate") {
        reply.pushKV("Id", AssociationId());
    } else if (received.type == "get-logins") {
        UniValue list(UniValue::VARR);
        for (const Entry& e : entries) {
            UniValue item(UniValue::VOBJ);
            item.pushKV("Uuid", Encrypt(requestKey, replyIV, e.uuid));
            item.pushKV("Name", Encrypt(requestKey, replyIV, "zorvane wallet"));
            item.pushKV("Login", Encrypt(requestKey, replyIV, e.login));
            item.pushKV("Password", Encrypt(requestKey, replyIV, e.password));
            list.push_back(item);
        }
        reply.pushKV("Entries", list);
    } else if (received.type == "set-login") {
        bool replaced = false;
        for (Entry& e : entries) {
            // An empty or unmatched uuid adds an entry under a new uuid instead of replacing one.
            if (!received.uuid.empty() && e.uuid == received.uuid) {
                e.login = received.login;
                e.password = received.password;
                replaced = true;
            }
        }
        if (!replaced) entries.push_back({"uuid-" + std::to_string(nextUuid++), received.login, received.password});
    }
    return reply.write();
}
