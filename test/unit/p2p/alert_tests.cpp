/*
 * Drives alert handling the way a peer's message would: a body is signed with a key made for the
 * test, serialized, read back and handed to ProcessAlert, CheckSignature or RelayTo. The results
 * are read from the held alerts, the change notifications, the log and what a peer was sent. The
 * fixture's key scope sets regtest, the key and a mock clock before SetUp and puts the old state
 * back after TearDown. Held alerts, the clock and the selected network are global, so the order of
 * steps inside a test matters: an alert accepted early decides what becomes of later ones.
 */
#include "p2p/alert.h"
#include "p2p/alert_store.h"

#include "chain/chain_warnings.h"
#include "crypto/hash.h"
#include "net/connman.h"
#include "util/arguments.h"
#include "util/ui_interface.h"

#include "alert_test_util.h"
#include "net/node_test_util.h"
#include "peer_intake_test_util.h"
#include "wired_peer.h"

#include <boost/filesystem.hpp>
#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using p2ptest::AlertKeyScope;
using p2ptest::INT32_MAXIMUM;
using p2ptest::SetCommandLine;

// Mock time at the start of a test. Body ends relaying at NOW + 900 and the alert's effect at NOW
// + 3600, so the tests reach both edges by moving the clock relative to this value.
constexpr int64_t NOW = AlertKeyScope::ALERT_TEST_NOW;

class AlertTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Records hash and type in the order the notifications arrive, which lets a test check
        // that deletions come before the new alert.
        changed = uiInterface.NotifyAlertChanged.connect(
            [this](const uint256& hash, ChangeType type) { changes.emplace_back(hash, type); });
    }
    void TearDown() override
    {
        // The slot writes into changes, which is destroyed before changed because members go in
        // reverse order. Disconnecting here ends the calls while the vector still exists, and
        // before the key scope clears the held alerts.
        changed.disconnect();
        // The warning scan and the command line outlive the fixture. Left in place, an
        // "-alertnotify" command would also run for alerts accepted in later tests.
        SetAlertWarningScan({});
        SetCommandLine({});
    }

    CUnsignedAlert Body(int32_t nID, int32_t nCancel = 0, std::set<int32_t> setCancel = {})
    {
        return AlertKeyScope::Body(nID, nCancel, std::move(setCancel));
    }
    // Through ProcessAlert with the test key, running "-alertnotify" on this thread.
    bool Process(const CUnsignedAlert& body) { return Process(keys.Received(body)); }
    // Takes the alert by value because processing fills in the body fields. The caller's copy
    // stays as received, so it can be hashed or processed again.
    bool Process(CAlert alert) { return alert.ProcessAlert(keys.vchPubKey, false); }

    // Reduces the held alerts to their ids under the map's lock. Two held alerts with the same id
    // would show up as one.
    static std::set<int32_t> HeldIds()
    {
        LOCK(cs_mapAlerts);
        std::set<int32_t> ids;
        for (const auto& held : mapAlerts) ids.insert(held.second.nID);
        return ids;
    }
    // The hash covers vchMsg alone, so it can be taken before the body has been read.
    static uint256 HashOf(const CAlert& alert) { return alert.GetHash(); }

    // Declared first, so the network, key and clock are set before the other members exist and are
    // restored after those are gone.
    AlertKeyScope keys;
    boost::signals2::scoped_connection changed;
    std::vector<std::pair<uint256, ChangeType>> changes;
};

TEST_F(AlertTest, OnlyTheSignedBytesTravelAndTheBodyIsReadFromThem)
{
    CAlert alert = keys.Received(Body(1));
    // The signed bytes are already there, but the body fields keep their defaults until a
    // signature check succeeds.
    EXPECT_TRUE(alert.IsNull());
    EXPECT_EQ(alert.nID, 0);
    EXPECT_EQ(alert.GetHash(), Hash(alert.vchMsg.begin(), alert.vchMsg.end()));

    CDataStream wire(SER_NETWORK, PROTOCOL_VERSION);
    wire << alert;
    // Built from just the two byte vectors, so an extra field on the wire would make the
    // comparison fail.
    const p2ptest::Bytes expected = p2ptest::Payload(PROTOCOL_VERSION, alert.vchMsg, alert.vchSig);
    EXPECT_EQ(p2ptest::Bytes(wire.begin(), wire.end()), expected);

    // A good signature is what makes the body get read from vchMsg; the field checks below depend
    // on it, hence the ASSERT.
    ASSERT_TRUE(alert.CheckSignature(keys.vchPubKey));
    EXPECT_FALSE(alert.IsNull());
    EXPECT_EQ(alert.nID, 1);
    EXPECT_EQ(alert.nExpiration, NOW + 3600);
    EXPECT_EQ(alert.nRelayUntil, NOW + 900);
    EXPECT_EQ(alert.strStatusBar, "Alert 1");
}

TEST_F(AlertTest, ToStringListsTheFieldsInOrder)
{
    CAlert alert;
    // Assigns only the base part, which leaves the signed bytes and the signature empty; printing
    // does not need them.
    static_cast<CUnsignedAlert&>(alert) = Body(7, 4, {9, 2});
    alert.setSubVer = {"/b/", "/a/"};
    alert.strComment = "note";
    alert.strReserved = "not shown";
    // The times are 1700000000 + 900 and + 3600. The sets print in sorted order, so {9, 2} gives
    // "2 9", with a space after each element, and strReserved has no line.
    EXPECT_EQ(alert.ToString(), "CAlert(\n"
                                "    nVersion     = 1\n"
                                "    nRelayUntil  = 1700000900\n"
                                "    nExpiration  = 1700003600\n"
                                "    nID          = 7\n"
                                "    nCancel      = 4\n"
                                "    setCancel    = 2 9 \n"
                                "    nMinVer      = 0\n"
                                "    nMaxVer      = 2147483647\n"
                                "    setSubVer    = \"/a/\" \"/b/\" \n"
                                "    nPriority    = 100\n"
                                "    strComment   = \"note\"\n"
                                "    strStatusBar = \"Alert 7\"\n"
                                ")\n");
}

TEST_F(AlertTest, CancelsUpToItsLimitAndItsSetOnly)
{
    std::set<uint256> cancelled;
    // The canceller below has limit 5 and set {9}. Ids 3 and 5 fall under the limit and 9 is in
    // the set, while 7 is above the limit and not listed, so it alone survives.
    for (const int32_t nID : {3, 5, 7, 9}) {
        const CAlert alert = keys.Received(Body(nID));
        ASSERT_TRUE(Process(alert));
        if (nID != 7) cancelled.insert(HashOf(alert));
    }
    // Drops the notifications of the four acceptances, so the count below is three deletions plus
    // one new alert.
    changes.clear();

    nodetest::NetLogCapture log({"alert"});
    const CAlert canceller = keys.Received(Body(10, 5, {9}));
    ASSERT_TRUE(Process(canceller));
    const std::string text = log.Finish();

    EXPECT_EQ(HeldIds(), (std::set<int32_t>{7, 10}));
    ASSERT_EQ(changes.size(), 4u);
    // Compared as a set, so the order among the three deletions is left open; only the new alert
    // has to come last.
    std::set<uint256> deleted;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[i].second, CT_DELETED);
        deleted.insert(changes[i].first);
    }
    EXPECT_EQ(deleted, cancelled);
    EXPECT_EQ(changes[3], std::make_pair(HashOf(canceller), CT_NEW));
    for (const char* line : {"cancelling alert 3\n", "cancelling alert 5\n", "cancelling alert 9\n",
                             "accepted alert 10, AppliesToMe()=1\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("cancelling alert 7"), std::string::npos);
}

TEST_F(AlertTest, SpecialAlertIsTakenOnlyInItsExactForm)
{
    ASSERT_TRUE(Process(Body(3)));
    // The highest id below the special one, so the special alert's limit is tested at its very
    // edge.
    ASSERT_TRUE(Process(Body(INT32_MAXIMUM - 1)));

    // The limit is one below its own id, so it covers both held alerts but not itself. Body
    // already supplies the rest of the exact form: version range 0 to the maximum and no user
    // agents.
    CUnsignedAlert special = Body(INT32_MAXIMUM, INT32_MAXIMUM - 1);
    special.nExpiration = INT32_MAXIMUM;
    special.nPriority = INT32_MAXIMUM;
    special.strStatusBar = SPECIAL_ALERT_TEXT;
    // Not looked at.
    special.setCancel = {1};
    special.strComment = "any comment";
    special.strReserved = "anything";

    struct Variant {
        const char* name;
        void (*change)(CUnsignedAlert&);
    };
    // Each variant changes one field of an otherwise acceptable alert, so a refusal can only come
    // from that field.
    const Variant variants[] = {
        {"expiration", [](CUnsignedAlert& a) { a.nExpiration = INT32_MAXIMUM - 1; }},
        {"cancel", [](CUnsignedAlert& a) { a.nCancel = INT32_MAXIMUM; }},
        {"min version", [](CUnsignedAlert& a) { a.nMinVer = 1; }},
        {"max version", [](CUnsignedAlert& a) { a.nMaxVer = INT32_MAXIMUM - 1; }},
        {"user agents", [](CUnsignedAlert& a) { a.setSubVer = {"/Zorvane:5.2.2/"}; }},
        {"priority", [](CUnsignedAlert& a) { a.nPriority = INT32_MAXIMUM - 1; }},
        {"text", [](CUnsignedAlert& a) { a.strStatusBar += "!"; }},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        CUnsignedAlert changedForm = special;
        v.change(changedForm);
        EXPECT_FALSE(Process(changedForm));
        // A refused alert must not cancel anything: had its limit been applied, both held alerts
        // would be gone.
        EXPECT_EQ(HeldIds(), (std::set<int32_t>{3, INT32_MAXIMUM - 1}));
    }

    EXPECT_TRUE(Process(special));
    EXPECT_EQ(HeldIds(), std::set<int32_t>{INT32_MAXIMUM});
    // Nothing gets past it any more.
    EXPECT_FALSE(Process(Body(11)));
}

TEST_F(AlertTest, OutOfEffectAndAlreadyCancelledAlertsAreRefused)
{
    {
        nodetest::NetLogCapture log({"alert"});
        CUnsignedAlert expired = Body(1);
        // Expiry equal to the current time already counts as out of effect, and such an alert is
        // refused without a log line.
        expired.nExpiration = NOW;
        EXPECT_FALSE(Process(expired));
        EXPECT_EQ(log.Finish(), "");
    }

    // Alert 20 cancels ids up to 15 for as long as it is held, which also bars a later 12. Alert
    // 30 lies above that limit and gets in.
    ASSERT_TRUE(Process(Body(20, 15)));
    CUnsignedAlert shortLived = Body(30);
    shortLived.nExpiration = NOW + 10;
    ASSERT_TRUE(Process(shortLived));
    {
        nodetest::NetLogCapture log({"alert"});
        EXPECT_FALSE(Process(Body(12)));
        EXPECT_EQ(log.Finish(), "alert already cancelled by 20\n");
    }

    // A held alert found out of effect goes, also when the new one is refused after all.
    SetMockTime(NOW + 20);
    changes.clear();
    nodetest::NetLogCapture log({"alert"});
    // At NOW + 20 alert 30 has run out (NOW + 10) but 20 has not. The log order shows that expired
    // alerts are removed before the new one is checked against the held ones.
    EXPECT_FALSE(Process(Body(12)));
    EXPECT_EQ(log.Finish(), "expiring alert 30\nalert already cancelled by 20\n");
    EXPECT_EQ(HeldIds(), std::set<int32_t>{20});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, CT_DELETED);
}

TEST_F(AlertTest, BadSignaturesAreRefusedWithTheErrorLine)
{
    CKey other;
    other.MakeNewKey(false);
    CAlert tampered = keys.Received(Body(4));
    // Flips one bit after signing, so the length stays right and only the signature can give the
    // change away.
    tampered.vchMsg.back() ^= 1;
    CAlert unsigned_ = keys.Received(Body(5));
    unsigned_.vchSig.clear();

    const std::vector<unsigned char> shortKey(keys.vchPubKey.begin(), keys.vchPubKey.end() - 1);
    struct Case {
        const char* name;
        CAlert alert;
        std::vector<unsigned char> vchKey;
    };
    const Case cases[] = {
        {"other signer", keys.Received(Body(1), other), keys.vchPubKey},
        {"changed body", tampered, keys.vchPubKey},
        {"no signature", unsigned_, keys.vchPubKey},
        {"key of the wrong length", keys.Received(Body(2)), shortKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodetest::NetLogCapture log({"alert"});
        // ProcessAlert works on a copy because the cases are const; the copy is also where the
        // unread body is checked.
        CAlert alert = c.alert;
        EXPECT_FALSE(alert.ProcessAlert(c.vchKey, false));
        EXPECT_EQ(log.Finish(), "ERROR: CAlert::CheckSignature(): verify signature failed\n");
        EXPECT_EQ(alert.nID, 0); // the body was not read
    }
    EXPECT_TRUE(HeldIds().empty());
}

TEST_F(AlertTest, OverlongTextFailsTheReadOnlyAfterAGoodSignature)
{
    CUnsignedAlert longest = Body(1);
    // The longest status text that can still be read; one character more makes reading fail.
    longest.strStatusBar = std::string(256, 'x');
    EXPECT_TRUE(Process(longest));

    CUnsignedAlert overlong = Body(2);
    overlong.strStatusBar = std::string(257, 'x');
    // The signature is good, so the body gets read, and the length limit throws out of
    // ProcessAlert instead of making it return false.
    CAlert alert = keys.Received(overlong);
    try {
        alert.ProcessAlert(keys.vchPubKey, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("String length limit exceeded"), std::string::npos);
    }

    CKey other;
    other.MakeNewKey(false);
    // The same overlong body under another key returns false without throwing, which shows that
    // the signature is checked before the signed bytes are parsed.
    CAlert forged = keys.Received(overlong, other);
    EXPECT_FALSE(forged.ProcessAlert(keys.vchPubKey, false));
    EXPECT_EQ(HeldIds(), std::set<int32_t>{1});
}

// "-alertnotify" gets the status text stripped to the safe characters and in single quotes, in
// every "%s", each time an alert that applies to this node is accepted.
TEST_F(AlertTest, AcceptedAlertRunsTheNotifyCommandWithTheSafeQuotedText)
{
    const boost::filesystem::path dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path();
    boost::filesystem::create_directories(dir);
    const std::string out = (dir / "notified").string();
    const std::string pwned = (dir / "pwned").string();
    const std::string option = "-alertnotify=echo %s %s >> " + out;
    SetCommandLine({option.c_str()});

    CUnsignedAlert body = Body(1);
    // Stripping drops the exclamation mark, the quotes and the backticks but keeps the semicolon
    // and parentheses, so the single quotes must keep the shell from acting on those. Were the
    // backticks run, the file checked below would exist.
    body.strStatusBar = "Upgrade now! \"really\" (v2); 'x' `touch " + pwned + "`";
    const CAlert alert = keys.Received(body);
    EXPECT_TRUE(Process(alert));
    EXPECT_TRUE(Process(alert)); // held once, notified again
    EXPECT_EQ(HeldIds(), std::set<int32_t>{1});

    CUnsignedAlert notForMe = Body(2);
    // Ends the version range below this node's version. The alert is still accepted, but it adds
    // neither a line to the file nor an entry to changes.
    notForMe.nMaxVer = 70207;
    EXPECT_TRUE(Process(notForMe));

    // Can be read at once because the command ran on this thread. Each run wrote one line holding
    // the text twice, once per "%s".
    std::ifstream file(out);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string safe = "Upgrade now really (v2); x touch " + pwned;
    EXPECT_EQ(text, safe + " " + safe + "\n" + safe + " " + safe + "\n");
    EXPECT_FALSE(boost::filesystem::exists(pwned));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], std::make_pair(HashOf(alert), CT_NEW));
    EXPECT_EQ(changes[1], changes[0]);
    boost::filesystem::remove_all(dir);
}

TEST_F(AlertTest, RelayToEachPeerOnceAndNeverBeforeItsVersion)
{
    CConnman connman;
    p2ptest::WiredPeer peer(connman, 1, true);
    CAlert alert = keys.Received(Body(1));
    ASSERT_TRUE(alert.CheckSignature(keys.vchPubKey));

    // Without a peer version nothing is sent and the hash is not remembered; otherwise the relay
    // after the version is known would be skipped as a repeat.
    EXPECT_FALSE(alert.RelayTo(&peer.Node(), connman));
    EXPECT_TRUE(peer->setKnownAlerts.empty());
    EXPECT_TRUE(peer.Sent().empty());

    peer->nPeerVersion = PROTOCOL_VERSION;
    peer->SetSendVersion(PROTOCOL_VERSION);
    EXPECT_TRUE(alert.RelayTo(&peer.Node(), connman));
    EXPECT_FALSE(alert.RelayTo(&peer.Node(), connman));
    const auto sent = peer.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, "alert");
    CAlert copy;
    CDataStream payload = sent[0].payload;
    payload >> copy;
    EXPECT_EQ(copy.vchMsg, alert.vchMsg);
    EXPECT_EQ(copy.vchSig, alert.vchSig);
    EXPECT_TRUE(payload.empty());

    // An alert out of effect is not even remembered.
    SetMockTime(NOW + 3600);
    CAlert other = keys.Received(Body(2));
    ASSERT_TRUE(other.CheckSignature(keys.vchPubKey));
    EXPECT_FALSE(other.RelayTo(&peer.Node(), connman));
    EXPECT_EQ(peer->setKnownAlerts.count(other.GetHash()), 0u);
}

// Past its relay time an alert goes only to peers it applies to, or from a node it applies to.
TEST_F(AlertTest, AfterTheRelayTimeOnlyPeersItAppliesToGetIt)
{
    CConnman connman;
    struct Case {
        const char* name;
        int32_t nMinVer;
        int32_t nMaxVer;
        std::set<std::string> setSubVer;
        int nPeerVersion;
        bool fSent;
    };
    // In the fourth row 70208 is outside 70000 to 70103, and so is this node, so nothing is sent.
    // In the last row the range leaves out the peer's 70100 but covers this node, which is enough.
    const Case cases[] = {
        {"applies to the peer", 70000, 70103, {}, 70100, true},
        {"applies to the peer's agent", 70000, 70103, {"/Old:1.0/"}, 70100, true},
        {"another agent", 70000, 70103, {"/Other:1.0/"}, 70100, false},
        {"applies to neither", 70000, 70103, {}, 70208, false},
        {"applies to this node", 70208, 70208, {}, 70100, true},
    };
    // Serves as both alert id and peer id, so each case has its own alert and a peer that knows
    // none yet.
    NodeId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMockTime(NOW);
        CUnsignedAlert body = Body(id);
        body.nMinVer = c.nMinVer;
        body.nMaxVer = c.nMaxVer;
        body.setSubVer = c.setSubVer;
        CAlert alert = keys.Received(body);
        ASSERT_TRUE(alert.CheckSignature(keys.vchPubKey));

        p2ptest::WiredPeer peer(connman, id++, true);
        peer->nPeerVersion = c.nPeerVersion;
        peer->SetSendVersion(c.nPeerVersion);
        {
            LOCK(peer->cs_peerStats);
            peer->strSubVersionRaw = "/Old:1.0/";
        }
        // Equal to nRelayUntil, the first moment past the relay time, and still well before
        // expiry.
        SetMockTime(NOW + 900);
        EXPECT_EQ(alert.RelayTo(&peer.Node(), connman), c.fSent);
        EXPECT_EQ(peer.SentCommands().size(), c.fSent ? 1u : 0u);
        // The hash is remembered even when nothing was sent, unlike for an alert that is out of
        // effect.
        EXPECT_EQ(peer->setKnownAlerts.count(alert.GetHash()), 1u);
    }
}

TEST_F(AlertTest, HeldAlertsFeedTheStatusTextAndTheLookupByHash)
{
    InstallAlertWarningScan();
    CUnsignedAlert low = Body(1);
    low.strStatusBar = "low";
    CUnsignedAlert high = Body(2);
    high.nPriority = 500;
    high.strStatusBar = "high";
    CUnsignedAlert notForMe = Body(3);
    // The highest priority of the three, but its range leaves out this node, so 500 has to win
    // over 900.
    notForMe.nPriority = 900;
    notForMe.nMaxVer = 70207;
    notForMe.strStatusBar = "not for me";
    const CAlert highAlert = keys.Received(high);
    for (const CUnsignedAlert& body : {low, notForMe}) ASSERT_TRUE(Process(body));
    ASSERT_TRUE(Process(highAlert));

    EXPECT_EQ(GetWarnings("statusbar"), "high");
    EXPECT_EQ(CAlert::GetAlertByHash(highAlert.GetHash()).strStatusBar, "high");
    EXPECT_TRUE(CAlert::GetAlertByHash(uint256()).IsNull());

    // No alert is processed after the clock moves, so the status text itself must leave out alerts
    // past their expiry.
    SetMockTime(NOW + 3600);
    EXPECT_EQ(GetWarnings("statusbar"), "");
}

TEST_F(AlertTest, SigningNeedsAKeyOfTheSelectedNetwork)
{
    CAlert alert;
    static_cast<CUnsignedAlert&>(alert) = Body(1);
    // Encoded while regtest is selected; the same string must be refused once the main network is.
    const std::string strRegtestSecret = CFerroxSecret(keys.key).ToString();
    // The failures are printed to standard output, one line for the empty secret and one for the
    // wrong network.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(alert.SignAlert(""));
    SelectParams(CBaseChainParams::MAIN);
    EXPECT_FALSE(alert.SignAlert(strRegtestSecret));
    SelectParams(CBaseChainParams::REGTEST);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CAlert::SignAlert() : vchSecret.SetString failed\n"
                                                      "CAlert::SignAlert() : vchSecret.SetString failed\n");
}

} // namespace
