/*
 * Runs the whole controller against a scripted Tor: protocol info, authentication, creation of the
 * onion service, advertising, and the retries after a lost connection. A test describes Tor's
 * answers in a TorBehaviour, ScriptedTor turns that into a session, and Start builds the
 * controller on the fixture's event loop. Results are read from what the fake received, the
 * recorded calls to the address table, the log, the key file and the requested delays. The
 * reconnection delay passes through a callback of the test, so back-off can be checked without
 * waiting for it.
 */
#include "net/torcontroller.h"

#include "fake_tor_control.h"
#include "net/binary_file.h"
#include "net/proxy.h"
#include "tor_test_util.h"
#include "util/strencodings.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using nettest::FakeTorControl;
using nettest::FakeTorSession;
using nettest::RunLoopUntil;

namespace {

const std::string SERVICE_ID = "abcdefghij234567";
// The port is the fixture's "-port=12345", which also appears twice in the ADD_ONION command
// below.
const std::string SERVICE = SERVICE_ID + ".onion:12345";
const std::string ADD_ONION_NEW = "ADD_ONION NEW:RSA1024 Port=12345,127.0.0.1:12345";

// HMAC-SHA-256 by the system's crypto library, independent of the node's own.
std::vector<unsigned char> ReferenceHmac(const std::string& key, const std::vector<unsigned char>& data)
{
    // SHA-256 gives 32 bytes, and HMAC writes into this buffer, so it must have its size
    // beforehand.
    std::vector<unsigned char> out(32);
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
    out.resize(len);
    return out;
}

// The order counts: both hashes are taken over cookie, client nonce and server nonce, in this
// sequence.
std::vector<unsigned char> Concat(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                                  const std::vector<unsigned char>& c)
{
    std::vector<unsigned char> all(a);
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    return all;
}

TEST(TorResponseTest, MatchesTheReferenceHmacOverCookieAndNonces)
{
    // The three inputs differ from each other, so mixing up their order would change the hash.
    const std::vector<unsigned char> cookie(32, 0x11), clientNonce(32, 0x22), serverNonce = ParseHex(
        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    for (const std::string& key : {torSafeServerKey, torSafeClientKey}) {
        EXPECT_EQ(HexEncode(ComputeTorResponse(key, cookie, clientNonce, serverNonce)),
                  HexEncode(ReferenceHmac(key, Concat(cookie, clientNonce, serverNonce))));
    }
    // The loop above passes the same constants to both sides and would not notice a changed text;
    // these two lines pin the wording that a real Tor has to agree on.
    EXPECT_EQ(torSafeServerKey, "Tor safe cookie authentication server-to-controller hash");
    EXPECT_EQ(torSafeClientKey, "Tor safe cookie authentication controller-to-server hash");
}

// How the scripted Tor answers each command; by default everything succeeds.
struct TorBehaviour {
    // Has no default, so each test has to set it; ProtocolInfo builds the successful form.
    std::string protocolInfo;
    std::vector<unsigned char> cookie;  // what SAFECOOKIE answers are computed with
    // Refuse sends an error code, WrongWord a 250 reply with another first word, ShortNonce a
    // server nonce of 31 bytes, and WrongHash a server hash with one bit changed.
    enum class Challenge { Answer, Refuse, WrongWord, ShortNonce, WrongHash } challenge = Challenge::Answer;
    std::string authenticated = "250 OK\r\n";
    std::string addOnion = "250-ServiceID=" + SERVICE_ID + "\r\n250-PrivateKey=RSA1024:fresh\r\n250 OK\r\n";
    // Close the connection right after answering ADD_ONION.
    bool fCloseAfterAddOnion = false;
};

std::string ProtocolInfo(const std::string& auth)
{
    return "250-PROTOCOLINFO 1\r\n250-AUTH " + auth + "\r\n250-VERSION Tor=\"0.4.8.9\"\r\n250 OK\r\n";
}

// Answers commands by their first word until the client closes. An AUTHENTICATE after a
// challenge is accepted only with the right client hash.
FakeTorControl::Script ScriptedTor(const TorBehaviour& b)
{
    // The behaviour is copied into the script, so later changes to the caller's object have no
    // effect on it.
    return [b](FakeTorSession& s) {
        const std::vector<unsigned char> serverNonce(32, 0x5a);
        // Stays empty until a challenge arrives. While it is empty, any AUTHENTICATE gets the
        // configured answer, which is what the NULL and password tests rely on.
        std::string expectedClientHash;
        while (const std::optional<std::string> line = s.ReadLine()) {
            if (*line == "PROTOCOLINFO 1") {
                s.Send(b.protocolInfo);
            } else if (line->rfind("AUTHCHALLENGE SAFECOOKIE ", 0) == 0) {
                // 25 is the length of "AUTHCHALLENGE SAFECOOKIE ", so the rest of the line is the
                // nonce in hex.
                const std::vector<unsigned char> clientNonce = ParseHex(line->substr(25));
                const std::vector<unsigned char> data = Concat(b.cookie, clientNonce, serverNonce);
                std::vector<unsigned char> serverHash = ReferenceHmac(torSafeServerKey, data);
                expectedClientHash = HexEncode(ReferenceHmac(torSafeClientKey, data));
                std::vector<unsigned char> nonce = serverNonce;
                using C = TorBehaviour::Challenge;
                if (b.challenge == C::Refuse) {
                    s.Send("513 Invalid base16 client nonce\r\n");
                    continue;
                }
                // The hash still covers all 32 bytes of the nonce, so the short one has to be
                // noticed by its length for the expected message to be logged.
                if (b.challenge == C::ShortNonce) nonce.resize(31);
                if (b.challenge == C::WrongHash) serverHash[0] ^= 1;
                s.Send(std::string("250 ") + (b.challenge == C::WrongWord ? "CHALLENGE" : "AUTHCHALLENGE") +
                       " SERVERHASH=" + HexEncode(serverHash) + " SERVERNONCE=" + HexEncode(nonce) + "\r\n");
            } else if (line->rfind("AUTHENTICATE", 0) == 0) {
                // The whole line is compared, so the hash has to come in the same lower or upper
                // case as HexEncode writes it.
                const bool fGood = expectedClientHash.empty() || *line == "AUTHENTICATE " + expectedClientHash;
                s.Send(fGood ? b.authenticated : "515 Authentication failed: Safe cookie response did not match\r\n");
            } else if (line->rfind("ADD_ONION ", 0) == 0) {
                s.Send(b.addOnion);
                // Ending the script closes the connection, which the controller sees as a
                // disconnection.
                if (b.fCloseAfterAddOnion) return;
            } else {
                s.Send("510 Unrecognized command\r\n");
            }
        }
    };
}

// Holds what the controller's delay callback needs. The callback refers to the fixture, so a
// controller must be gone before the fixture is; the tests keep it in a local variable.
class TorControllerTest : public nettest::TorFixture
{
protected:
    std::unique_ptr<TorController> Start(const std::string& target)
    {
        // The callback gets the delay the controller asks for and returns the one to use. The
        // request is stored first, so reconnectDelay counts disconnections from 1.
        return std::make_unique<TorController>(base, target, [this](int64_t nDelayMs) {
            delays.push_back(nDelayMs);
            return reconnectDelay(delays.size());
        });
    }
    // Waits for the log line, lets queued commands out, stops the controller and returns what
    // the fake received over the whole run.
    std::vector<std::string> RunUntilLogged(const std::string& text, const std::string& target, FakeTorControl& fake)
    {
        // One test may call this for several cases that expect the same message. The mark makes an
        // earlier case's line not count.
        const size_t mark = log.Mark();
        auto controller = Start(target);
        RunLoopUntil(base, [&] { return log.ContainsSince(mark, text); });
        // A command wrongly sent after the failure gets written here and shows up in the received
        // list.
        nettest::FlushLoop(base);
        // The order matters: destroying the controller gives up the connection, the loop then
        // closes the socket, and only then can the fake's script see the end and finish.
        controller.reset();
        nettest::FlushLoop(base);  // the socket is closed by the loop
        EXPECT_TRUE(fake.WaitUntilDone());
        return fake.Received();
    }
    boost::filesystem::path KeyFile() const { return root / "regtest" / "onion_private_key"; }
    std::string CookiePath(const std::string& name, size_t size)
    {
        const boost::filesystem::path path = root / name;
        // Filled with the same byte as Cookie(), so with size 32 the file and the fake's copy
        // agree and the hashes match.
        EXPECT_TRUE(WriteOwnerOnlyFile(path, std::string(size, '\x42')));
        return path.string();
    }
    static std::vector<unsigned char> Cookie() { return std::vector<unsigned char>(32, 0x42); }

    std::vector<int64_t> delays;
    // The timer's delay for the n-th disconnection: an hour, unless a test reconnects.
    std::function<int64_t(size_t)> reconnectDelay = [](size_t) { return int64_t{3600000}; };
};

TEST_F(TorControllerTest, SafeCookieAuthenticationCreatesAndAdvertisesTheService)
{
    // A backslash in the cookie's name travels escaped in the reply.
    const std::string cookie = CookiePath("tor\\cookie", 32);
    SetArgs({"-torpassword=secret"});  // SAFECOOKIE still wins over HASHEDPASSWORD
    TorBehaviour b;
    b.protocolInfo = ProtocolInfo("METHODS=COOKIE,SAFECOOKIE,HASHEDPASSWORD COOKIEFILE=\"" +
                                  root.string() + "/tor\\\\cookie\"");
    b.cookie = Cookie();
    // Makes one run show both directions: the service comes up and is then lost, while the
    // controller still exists.
    b.fCloseAfterAddOnion = true;
    FakeTorControl fake({ScriptedTor(b)});

    auto controller = Start(fake.Target());
    // A delay is requested after the disconnection, so by then the service has been added and
    // withdrawn again.
    RunLoopUntil(base, [&] { return !delays.empty(); });

    const std::vector<std::string> received = fake.Received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0], "PROTOCOLINFO 1");
    EXPECT_EQ(received[1].substr(0, 25), "AUTHCHALLENGE SAFECOOKIE ");
    // 25 characters of command and 64 hex digits, which is a client nonce of 32 bytes.
    EXPECT_EQ(received[1].size(), 25u + 64u);
    EXPECT_TRUE(IsHexString(received[1].substr(25)));
    // "AUTHENTICATE " has 13 characters; the 64 after it are the hex form of a 32-byte hash.
    EXPECT_EQ(received[2].size(), 13u + 64u);  // accepted by the fake: the hash was right
    EXPECT_EQ(received[3], ADD_ONION_NEW);

    // Up: the onion network usable through the local Tor, the endpoint advertised; down after
    // the close: the endpoint withdrawn and a reconnection due in 1 s.
    EXPECT_EQ(table.Calls(), (std::vector<std::string>{"limit 3 0", "add " + SERVICE + " 4", "remove " + SERVICE}));
    CProxySetting proxy;
    // Without -onion the controller sets the proxy for the onion network itself.
    ASSERT_TRUE(GetNetworkProxy(NET_ONION, proxy));
    EXPECT_EQ(proxy.proxy.ToString(), "127.0.0.1:9050");
    EXPECT_TRUE(proxy.fRandomizeCredentials);
    EXPECT_EQ(delays, (std::vector<int64_t>{1000}));

    // The key is stored as Tor sent it, type prefix included, so that it can go back unchanged in
    // a later ADD_ONION.
    EXPECT_EQ(ReadBinaryFile(KeyFile()), std::make_pair(true, std::string("RSA1024:fresh")));
    struct stat st;
    ASSERT_EQ(stat(KeyFile().string().c_str(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits; the key must be
    // readable and writable by the owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(log.Contains("tor: Got service ID " + SERVICE_ID + ", advertising service " + SERVICE + "\n"));
}

TEST_F(TorControllerTest, NullAuthenticationReusesTheCachedKeyAndLeavesASetOnionProxyAlone)
{
    // Both options have to be without effect on the login: NULL is chosen although a password is
    // set and two other methods are offered, and AUTHENTICATE goes out without an argument.
    SetArgs({"-onion=10.0.0.1:9050", "-torpassword=secret"});
    boost::filesystem::create_directories(KeyFile().parent_path());
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the mode is changed.
        std::ofstream(KeyFile().string(), std::ios::binary) << "RSA1024:cached";
    }
    // Starts with a mode that lets others read the key, to show below that using a cached key
    // narrows it to 0600.
    chmod(KeyFile().string().c_str(), 0644);
    TorBehaviour b;
    b.protocolInfo = ProtocolInfo("METHODS=HASHEDPASSWORD,SAFECOOKIE,NULL");
    b.addOnion = "250-ServiceID=" + SERVICE_ID + "\r\n250 OK\r\n";  // Tor names no key it was given
    FakeTorControl fake({ScriptedTor(b)});

    std::unique_ptr<TorController> controller = Start(fake.Target());
    RunLoopUntil(base, [&] { return table.Has("add " + SERVICE + " 4"); });
    controller.reset();  // stopping withdraws the endpoint
    nettest::FlushLoop(base);
    ASSERT_TRUE(fake.WaitUntilDone());

    EXPECT_EQ(fake.Received(), (std::vector<std::string>{"PROTOCOLINFO 1", "AUTHENTICATE",
                                                         "ADD_ONION RSA1024:cached Port=12345,127.0.0.1:12345"}));
    // No "limit" call here: with -onion given, the controller leaves the network's settings to
    // that option.
    EXPECT_EQ(table.Calls(), (std::vector<std::string>{"add " + SERVICE + " 4", "remove " + SERVICE}));
    CProxySetting proxy;
    // The option is not turned into a proxy in this test, so finding none shows that the
    // controller did not install its own.
    EXPECT_FALSE(GetNetworkProxy(NET_ONION, proxy));
    // The reply had no PrivateKey field, and the cached key must survive that instead of being
    // overwritten.
    EXPECT_EQ(ReadBinaryFile(KeyFile()), std::make_pair(true, std::string("RSA1024:cached")));
    struct stat st;
    ASSERT_EQ(stat(KeyFile().string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(TorControllerTest, HashedPasswordIsQuotedAndRefusedWithALineBreak)
{
    struct Case {
        std::string password;
        std::vector<std::string> sent;  // after PROTOCOLINFO
        std::string logged;
    };
    // Quotes and backslashes get a backslash in front: pa"ss\word is sent as "pa\"ss\\word". A
    // line break cannot be sent at all, because it ends a command: the text after it in the third
    // case would reach Tor as a command of its own. Those cases and the empty password therefore
    // stop after PROTOCOLINFO.
    const Case cases[] = {
        {"secret", {"AUTHENTICATE \"secret\""}, "tor: Authentication failed\n"},
        {"pa\"ss\\word", {"AUTHENTICATE \"pa\\\"ss\\\\word\""}, "tor: Authentication failed\n"},
        {"bad\r\nSIGNAL SHUTDOWN", {}, "tor: -torpassword contains a line break"},
        {"bad\nline", {}, "tor: -torpassword contains a line break"},
        {"", {}, "tor: Password authentication required, but no password provided with -torpassword\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        SetArgs({"-torpassword=" + c.password});
        TorBehaviour b;
        b.protocolInfo = ProtocolInfo("METHODS=HASHEDPASSWORD");
        // Authentication fails in each case, so the run ends at a log line and ADD_ONION is not
        // reached.
        b.authenticated = "515 Authentication failed: Password did not match\r\n";
        FakeTorControl fake({ScriptedTor(b)});
        std::vector<std::string> expected = {"PROTOCOLINFO 1"};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(RunUntilLogged(c.logged, fake.Target(), fake), expected);
        // The password must not get into the log. The empty one is skipped because an empty text
        // is found in any log.
        if (!c.password.empty()) {
            EXPECT_FALSE(log.Contains(c.password));
        }
    }
    EXPECT_TRUE(table.Calls().empty());
}

TEST_F(TorControllerTest, EveryFailedStepIsLoggedAndSendsNothingMore)
{
    using C = TorBehaviour::Challenge;
    // Each case breaks one step and names the message that must follow. The count shows where the
    // controller stopped: 1 is PROTOCOLINFO alone, 2 adds AUTHCHALLENGE, and 3 is PROTOCOLINFO,
    // AUTHENTICATE and ADD_ONION.
    struct Case {
        const char* name;
        std::string auth;  // the AUTH line; "cookie:<n>" files are made with n bytes
        size_t cookieSize;
        C challenge;
        std::string addOnion;
        size_t sent;  // commands the fake receives
        std::string logged;
    };
    // A good answer for the cases that must fail earlier: if one of them got as far as ADD_ONION,
    // the count and the address table would both show it.
    const std::string ok = "250-ServiceID=" + SERVICE_ID + "\r\n250 OK\r\n";
    const Case cases[] = {
        {"protocolinfo refused", "", 0, C::Answer, ok, 1, "tor: Requesting protocol info failed\n"},
        {"no usable method", "METHODS=COOKIE", 0, C::Answer, ok, 1, "tor: No supported authentication method\n"},
        {"short cookie", "SAFECOOKIE", 31, C::Answer, ok, 1, "is not exactly 32 bytes, as the Tor control protocol requires\n"},
        {"long cookie", "SAFECOOKIE", 33, C::Answer, ok, 1, "is not exactly 32 bytes, as the Tor control protocol requires\n"},
        {"missing cookie", "SAFECOOKIE", 0, C::Answer, ok, 1, "could not be opened (check permissions)\n"},
        {"challenge refused", "SAFECOOKIE", 32, C::Refuse, ok, 2, "tor: SAFECOOKIE authentication challenge failed\n"},
        {"not a challenge", "SAFECOOKIE", 32, C::WrongWord, ok, 2, "tor: Invalid reply to AUTHCHALLENGE\n"},
        {"short nonce", "SAFECOOKIE", 32, C::ShortNonce, ok, 2,
         "tor: ServerNonce is not 32 bytes, as required by spec\n"},
        {"wrong server hash", "SAFECOOKIE", 32, C::WrongHash, ok, 2, "does not match expected ServerHash"},
        {"old Tor", "NULL", 0, C::Answer, "510 Unrecognized command \"ADD_ONION\"\r\n", 3,
         "tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n"},
        {"onion refused", "NULL", 0, C::Answer, "512 Bad arguments\r\n", 3, "tor: Add onion failed; error code 512\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TorBehaviour b;
        // An empty auth text stands for a Tor that refuses PROTOCOLINFO itself.
        if (c.auth.empty()) {
            b.protocolInfo = "551 Internal error\r\n";
        } else {
            // This file is not created, so a case with size 0 that tries to read its cookie finds
            // none.
            std::string cookieFile = (root / "no-cookie").string();
            // The case names contain blanks, so reading the path back also depends on the quotes
            // around it.
            if (c.cookieSize > 0) cookieFile = CookiePath(std::string("cookie-") + c.name, c.cookieSize);
            b.protocolInfo = ProtocolInfo("METHODS=" + c.auth + " COOKIEFILE=\"" + cookieFile + "\"");
        }
        b.cookie = Cookie();
        b.challenge = c.challenge;
        b.addOnion = c.addOnion;
        FakeTorControl fake({ScriptedTor(b)});
        EXPECT_EQ(RunUntilLogged(c.logged, fake.Target(), fake).size(), c.sent);
    }
    // Authenticated sessions opened the onion network; nothing was advertised.
    for (const std::string& call : table.Calls()) EXPECT_EQ(call, "limit 3 0");
    // A service that was not created must leave no key behind.
    EXPECT_FALSE(boost::filesystem::exists(KeyFile()));
}

TEST_F(TorControllerTest, ReconnectionBacksOffAndStartsOverAfterAConnection)
{
    FakeTorControl fake({[](FakeTorSession& s) { s.ReadLine(); }}, false);  // refused until it listens
    // Returning 0 retries at once, while the delays asked for are still recorded. The hour after
    // the fifth disconnection keeps a sixth attempt from disturbing the counts.
    reconnectDelay = [&fake](size_t n) {
        if (n == 4) fake.Listen();  // the fifth attempt connects
        return int64_t{n <= 4 ? 0 : 3600000};
    };
    auto controller = Start(fake.Target());
    RunLoopUntil(base, [&] { return delays.size() == 5; });
    // Each failure multiplies the delay by 1.5: 1000, 1500, 2250, 3375. The fifth attempt connects
    // before it is lost, which resets the delay, so 1000 follows instead of 5062.
    EXPECT_EQ(delays, (std::vector<int64_t>{1000, 1500, 2250, 3375, 1000}));
    EXPECT_EQ(fake.Received(), (std::vector<std::string>{"PROTOCOLINFO 1"}));
    EXPECT_TRUE(table.Calls().empty());  // nothing was advertised, so nothing is withdrawn
}

TEST_F(TorControllerTest, AnUnparsableTargetStaysIdle)
{
    auto controller = Start("localhost:9051");
    // Both lines are there before the loop has run, so the first attempt is made while the
    // controller is being built.
    EXPECT_TRUE(log.Contains("tor: Error parsing socket address localhost:9051\n"));
    EXPECT_TRUE(log.Contains("tor: Initiating connection to Tor control port localhost:9051 failed\n"));
    nettest::FlushLoop(base);
    // No retry is asked for, since the same text would fail to parse again.
    EXPECT_TRUE(delays.empty());
}

} // namespace
