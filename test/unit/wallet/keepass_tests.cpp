/*
 * Drives CKeePassIntegrator over HTTP against an in-process server, then checks both what the
 * calls return and what the server recorded. The fixture gives both sides the same 32-byte key and
 * passes port, key, id and name through process-wide arguments; init() follows each change of
 * them, before the next request. Entries set on the server decide how a lookup ends, and forced
 * replies take the place of real answers to reach the error paths. Failures arrive as
 * std::runtime_error and are compared by their full text.
 */
#include "fake_keepass_server.h"

#include "util/arguments.h"
#include "util/strencodings.h"
#include "wallet/keepass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// Builds from iterators because the two string types differ in allocator and do not convert; the
// length is kept, zero bytes included.
SecureString Secure(const std::string& s)
{
    return SecureString(s.begin(), s.end());
}

std::string Plain(const SecureString& s)
{
    return std::string(s.begin(), s.end());
}

// Arguments are global to the process. Each option a test sets must be listed here, or it outlives
// the fixture and reaches later tests.
const char* const OPTIONS[] = {"-keepassport", "-keepasskey", "-keepassid", "-keepassname"};

class KeePassTest : public ::testing::Test
{
protected:
    KeePassTest() : sharedKey(Secure(std::string(32, '\x5a'))), server(std::make_unique<FakeKeePassServer>(sharedKey))
    {
        // The server took the key as raw bytes, the integrator gets it as base64. Configure asks
        // the server for its port, so it runs after the server is constructed.
        Configure(Plain(EncodeBase64Secure(sharedKey)), FakeKeePassServer::AssociationId(), "wallet");
    }
    ~KeePassTest() override
    {
        for (const char* name : OPTIONS) ForceRemoveArg(name);
    }

    // An empty key, id or name means the option is absent, not set to an empty string. init()
    // comes last so that it sees the new arguments.
    void Configure(const std::string& keyBase64, const std::string& id, const std::string& name)
    {
        ForceSetArg("-keepassport", std::to_string(server->Port()));
        for (const auto& [option, value] : {std::pair{"-keepasskey", keyBase64}, {"-keepassid", id},
                                            {"-keepassname", name}}) {
            if (value.empty()) {
                ForceRemoveArg(option);
            } else {
                ForceSetArg(option, value);
            }
        }
        integrator.init();
    }

    // Declared before server, which is constructed from it; members are initialized in this order.
    SecureString sharedKey;
    // A pointer, so that a test can stop the server early with reset().
    std::unique_ptr<FakeKeePassServer> server;
    CKeePassIntegrator integrator;
};

TEST(KeePassBase64Test, SecureFormsMatchThePlainOnes)
{
    // Lengths 0 to 5 meet each remainder modulo 3, so zero, one and two padding characters all
    // occur. The last string has an explicit length because it begins with a zero byte.
    for (const std::string& data : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10zz", 5)}) {
        SCOPED_TRACE(data.size());
        const SecureString encoded = EncodeBase64Secure(Secure(data));
        EXPECT_EQ(Plain(encoded), EncodeBase64(data));
        EXPECT_EQ(Plain(DecodeBase64Secure(encoded)), data);
    }
    // 32 bytes become 4 * ceil(32 / 3) = 44 base64 characters.
    EXPECT_EQ(Plain(CKeePassIntegrator::generateKeePassKey()).size(), 44u);
    EXPECT_THAT([] { DecodeBase64Secure(Secure("abcde")); },
                ThrowsMessage<std::runtime_error>(StrEq("Input length should be a multiple of 4")));
}

TEST_F(KeePassTest, AssociatesUnderANewKey)
{
    std::string id;
    SecureString keyBase64;
    integrator.rpcAssociate(id, keyBase64);
    EXPECT_EQ(id, FakeKeePassServer::AssociationId());
    EXPECT_EQ(Plain(keyBase64), server->AssociatedKey());
    EXPECT_EQ(DecodeBase64Secure(keyBase64).size(), 32u);
    // rpcAssociate makes its own key and returns it; the configured one must not come back as the
    // new key.
    EXPECT_NE(DecodeBase64Secure(keyBase64), sharedKey);
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_TRUE(server->Requests()[0].verifierOk);
}

TEST_F(KeePassTest, RetrievesTheOneMatchingPassphrase)
{
    struct Case {
        std::vector<FakeKeePassServer::Entry> entries;
        const char* error; // nullptr: the first entry's password comes back
    };
    const Case cases[] = {
        {{{"u1", "zorvane", "correct horse"}}, nullptr},
        {{}, "KeePassHttp returned 0 matches, please verify the keepassurl setting."},
        {{{"u1", "zorvane", "a"}, {"u2", "zorvane", "b"}}, "KeePassHttp returned multiple matches, bailing out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.size());
        server->SetEntries(c.entries);
        if (c.error == nullptr) {
            EXPECT_EQ(Plain(integrator.retrievePassphrase()), c.entries[0].password);
        } else {
            EXPECT_THAT([&] { integrator.retrievePassphrase(); }, ThrowsMessage<std::runtime_error>(StrEq(c.error)));
        }
    }
    // Every request carried its own nonce, and a verifier made with the shared key.
    std::set<std::string> nonces;
    for (const auto& request : server->Requests()) {
        EXPECT_EQ(request.type, "get-logins");
        EXPECT_TRUE(request.verifierOk);
        EXPECT_EQ(request.url, "http://wallet/");
        EXPECT_EQ(request.json["Id"].get_str(), FakeKeePassServer::AssociationId());
        nonces.insert(request.json["Nonce"].get_str());
    }
    // One request per case, so three distinct nonces mean that none was used twice.
    EXPECT_EQ(nonces.size(), 3u);
}

TEST_F(KeePassTest, UpdateReplacesTheEntryOrCreatesOne)
{
    server->SetEntries({{"u1", "zorvane", "old"}});
    integrator.updatePassphrase(Secure("new one"));
    ASSERT_EQ(server->Entries().size(), 1u);
    EXPECT_EQ(server->Entries()[0].password, "new one");
    // The uuid comes from a lookup ahead of the write; "set-login" names the entry by it, so that
    // the server replaces rather than adds.
    EXPECT_EQ(server->Requests().back().uuid, "u1");
    EXPECT_EQ(server->Requests().back().login, "zorvane");

    server->SetEntries({});
    integrator.updatePassphrase(Secure("fresh"));
    ASSERT_EQ(server->Entries().size(), 1u);
    EXPECT_EQ(server->Entries()[0].password, "fresh");
    // Asks the JSON itself, because the recorded uuid is a plain string that cannot tell absent
    // from empty.
    EXPECT_FALSE(server->Requests().back().json.exists("Uuid"));

    server->SetEntries({{"u1", "zorvane", "a"}, {"u2", "zorvane", "b"}});
    EXPECT_THAT([&] { integrator.updatePassphrase(Secure("x")); },
                ThrowsMessage<std::runtime_error>(StrEq("KeePassHttp returned multiple matches, bailing out.")));
    // The second entry keeps its password: an ambiguous lookup ends the update before a write.
    EXPECT_EQ(server->Entries()[1].password, "b");
}

TEST_F(KeePassTest, ReportsServerAndTransportFailures)
{
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    const std::string failed = "{\"Success\":false,\"RequestType\":\"get-logins\",\"Nonce\":\"\"}";
    // The cases go from the outside in. A 401 is reported by its status though it has a body, and
    // so is an empty 503, while 500 and 404 with an error body quote it. With status 200 the body
    // decides: empty, unparsable, an empty object, then a well-formed refusal.
    const Case cases[] = {
        {401, "{\"a\":1}", "server returned HTTP error 401"},
        {503, "", "server returned HTTP error 503"},
        {500, "{\"error\":\"x\"}", "Error returned by KeePassHttp: HTTP code 500 - Response:  response: [{\"error\":\"x\"}]"},
        {404, "{\"error\":\"x\"}", "Error returned by KeePassHttp: HTTP code 404 - Response:  response: [{\"error\":\"x\"}]"},
        {200, "", "no response from server"},
        {200, "not json", "couldn't parse reply from server"},
        {200, "{}", "expected reply to have result, error and id properties"},
        {200, failed, "KeePassHttp returned failure status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server->ForceReply(c.status, c.body);
        EXPECT_THAT([&] { integrator.retrievePassphrase(); }, ThrowsMessage<std::runtime_error>(StrEq(c.error)));
    }
    // "set-login" and "associate" have the shorter prefix.
    server->ForceReply(500, "{\"error\":\"y\"}");
    std::string id;
    SecureString key;
    EXPECT_THAT([&] { integrator.rpcAssociate(id, key); },
                ThrowsMessage<std::runtime_error>(StrEq("Error returned: HTTP code 500 - Response:  response: [{\"error\":\"y\"}]")));

    // Read while the server lives; after reset() nothing listens on that port, and the connection
    // attempt fails.
    const uint16_t port = server->Port();
    server.reset();
    ForceSetArg("-keepassport", std::to_string(port));
    integrator.init();
    EXPECT_THAT([&] { integrator.retrievePassphrase(); },
                ThrowsMessage<std::runtime_error>(StrEq("couldn't connect to server")));
}

TEST_F(KeePassTest, ChecksItsConfigurationBeforeSending)
{
    const std::string key = Plain(EncodeBase64Secure(sharedKey));
    struct Case {
        std::string key, id, name;
        const char* error;
    };
    const Case cases[] = {
        {"", "id", "wallet", "keepasskey parameter is not defined. Please specify the configuration parameter."},
        {key, "", "wallet", "keepassid parameter is not defined. Please specify the configuration parameter."},
        {key, "id", "", "keepassname parameter is not defined. Please specify the configuration parameter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A new object per row, so that no setting from the fixture's init() can stand in for the
        // missing one.
        CKeePassIntegrator fresh;
        ForceSetArg("-keepassport", std::to_string(server->Port()));
        for (const auto& [option, value] : {std::pair{"-keepasskey", c.key}, {"-keepassid", c.id},
                                            {"-keepassname", c.name}}) {
            value.empty() ? ForceRemoveArg(option) : ForceSetArg(option, value);
        }
        fresh.init();
        EXPECT_THAT([&] { fresh.retrievePassphrase(); }, ThrowsMessage<std::runtime_error>(StrEq(c.error)));
        EXPECT_THAT([&] { fresh.updatePassphrase(Secure("p")); }, ThrowsMessage<std::runtime_error>(StrEq(c.error)));
    }
    EXPECT_TRUE(server->Requests().empty());

    // A key of a length that is not a multiple of 4 stops start-up; one of 16 bytes fails each
    // request before it is sent.
    ForceSetArg("-keepasskey", "abcde");
    EXPECT_THAT([&] { CKeePassIntegrator().init(); },
                ThrowsMessage<std::runtime_error>(StrEq("Input length should be a multiple of 4")));
    // 16 bytes encode to well-formed base64, so init() accepts them and the failure moves to the
    // first encryption.
    Configure(Plain(EncodeBase64Secure(Secure(std::string(16, 'k')))), "id", "wallet");
    EXPECT_THAT([&] { integrator.retrievePassphrase(); },
                ThrowsMessage<std::runtime_error>(StrEq("Unable to encrypt Verifier")));
    EXPECT_TRUE(server->Requests().empty());
}

} // namespace
