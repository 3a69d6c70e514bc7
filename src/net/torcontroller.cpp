/*
 * Runs a chain of control-port commands in which each reply handler checks its reply and sends the
 * next command: PROTOCOLINFO, then AUTHENTICATE (after AUTHCHALLENGE for a cookie), then
 * ADD_ONION, whose reply yields the endpoint to advertise. A step that fails logs and sends
 * nothing more, so the connection stays open but idle. OnDisconnected withdraws the endpoint and
 * arms a timer that leads back to StartConnecting, where the chain begins again. The private key
 * outlives a connection in strPrivateKey and on disk, so that the same onion address can be
 * requested again.
 */
#include "net/torcontroller.h"

#include "crypto/hmac_sha256.h"
#include "net/binary_file.h"
#include "net/listen_port.h"
#include "net/local_address_hook.h"
#include "net/lookup.h"
#include "net/proxy.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/random.h"
#include "util/strencodings.h"

#include <event2/event.h>

#include <map>
#include <set>
#include <sstream>
#include <utility>

// Each direction has its own key, so the hash the server sends differs from the one the controller
// must answer with. The text goes into the HMAC byte for byte; changing one character breaks
// authentication.
const std::string torSafeServerKey = "Tor safe cookie authentication server-to-controller hash";
const std::string torSafeClientKey = "Tor safe cookie authentication controller-to-server hash";

namespace {

constexpr size_t TOR_COOKIE_SIZE = 32;
constexpr size_t TOR_NONCE_SIZE = 32;
// Where a Tor daemon beside the node takes SOCKS5 connections, when "-onion" names none.
constexpr uint16_t TOR_SOCKS_PORT = 9050;

// The password as a quoted string of the control protocol: backslash and double quote escaped.
std::string QuoteTorString(const std::string& s)
{
    // The text a"b\c becomes "a\"b\\c"; without the escapes the inner quote would end the string
    // early.
    std::string quoted = "\"";
    for (const char c : s) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::vector<unsigned char> ComputeTorResponse(const std::string& key, const std::vector<unsigned char>& cookie,
                                              const std::vector<unsigned char>& clientNonce,
                                              const std::vector<unsigned char>& serverNonce)
{
    // The three parts are hashed as one message, 96 bytes for a 32-byte cookie and two 32-byte
    // nonces, without lengths or separators, so both sides must keep the same order. The result
    // has 32 bytes.
    CHMAC_SHA256 computeHash(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    std::vector<unsigned char> computedHash(CHMAC_SHA256::OUTPUT_SIZE, 0);
    computeHash.Write(cookie.data(), cookie.size());
    computeHash.Write(clientNonce.data(), clientNonce.size());
    computeHash.Write(serverNonce.data(), serverNonce.size());
    computeHash.Finalize(computedHash.data());
    return computedHash;
}

TorController::TorController(event_base* baseIn, const std::string& target, ReconnectDelayMap reconnectDelayMapIn)
    : base(baseIn), strTarget(target), conn(baseIn), reconnectDelayMap(std::move(reconnectDelayMapIn))
{
    // Descriptor -1 and no event flags make this a pure timer, which runs once for each event_add.
    // It is created before connecting because OnDisconnected needs it to schedule a retry.
    reconnectEvent = event_new(base, -1, 0, ReconnectCallback, this);
    if (reconnectEvent == nullptr) LogPrintf("tor: Failed to create event for reconnection: out of memory?\n");
    if (!StartConnecting()) LogPrintf("tor: Initiating connection to Tor control port %s failed\n", strTarget);
    // Reading the key after the connection attempt has begun is early enough: it is first used in
    // OnAuthenticated, which needs replies that only the running event loop delivers.
    const std::pair<bool, std::string> pkf = ReadBinaryFile(GetPrivateKeyFile());
    if (pkf.first) {
        LogPrint("tor", "tor: Reading cached private key from %s\n", GetPrivateKeyFile().string());
        strPrivateKey = pkf.second;
    }
}

TorController::~TorController()
{
    if (reconnectEvent != nullptr) event_free(reconnectEvent);
    // conn is destroyed after this body and calls no handler when it closes, so OnDisconnected
    // does not run and the endpoint has to be withdrawn here.
    if (service.IsValid()) GetLocalAddressTable().RemoveLocal(service);
}

boost::filesystem::path TorController::GetPrivateKeyFile() { return GetDataDirectory() / "onion_private_key"; }

bool TorController::StartConnecting()
{
    return conn.Connect(
        strTarget, [this](TorControlConnection& c) { OnConnected(c); },
        [this](TorControlConnection& c) { OnDisconnected(c); });
}

void TorController::ReconnectCallback(evutil_socket_t, short, void* ctx)
{
    static_cast<TorController*>(ctx)->Reconnect();
}

TorControlConnection::ReplyHandler TorController::ReplyTo(ReplyMember handler)
{
    // The captured this stays valid because the handlers are stored in conn, a member that is
    // destroyed with this controller.
    return [this, handler](TorControlConnection& c, const TorControlReply& reply) { (this->*handler)(c, reply); };
}

void TorController::OnConnected(TorControlConnection& c)
{
    nReconnectTimeout = 1.0f;
    if (!c.Command("PROTOCOLINFO 1", ReplyTo(&TorController::OnProtocolInfo))) {
        LogPrintf("tor: Error sending initial protocolinfo command\n");
    }
}

void TorController::OnProtocolInfo(TorControlConnection& c, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogPrintf("tor: Requesting protocol info failed\n");
        return;
    }
    std::set<std::string> methods;
    std::string cookiefile;
    // A line such as "AUTH METHODS=COOKIE,SAFECOOKIE" gives two methods; lines with other first
    // words, such as the closing "OK", are passed over. A missing field reads as empty text
    // through operator[], which leaves no methods.
    for (const std::string& line : reply.vLines) {
        const std::pair<std::string, std::string> l = SplitTorReplyLine(line);
        if (l.first == "AUTH") {
            std::map<std::string, std::string> m = ParseTorReplyFields(l.second);
            std::istringstream methodList(m["METHODS"]);
            for (std::string method; std::getline(methodList, method, ',');) methods.insert(method);
            cookiefile = m["COOKIEFILE"];
        } else if (l.first == "VERSION") {
            const std::map<std::string, std::string> m = ParseTorReplyFields(l.second);
            const auto tor = m.find("Tor");
            if (tor != m.end()) LogPrint("tor", "tor: Connected to Tor version %s\n", tor->second);
        }
    }
    for (const std::string& method : methods) LogPrint("tor", "tor: Supported authentication method: %s\n", method);

    const TorControlConnection::ReplyHandler onAuthenticated = ReplyTo(&TorController::OnAuthenticated);
    const std::string torpassword = GetArgString("-torpassword", "");
    // The first match decides, in the order NULL, SAFECOOKIE, HASHEDPASSWORD. There is no falling
    // back: when SAFECOOKIE is offered but its cookie cannot be used, the password is not tried.
    if (methods.count("NULL")) {
        LogPrint("tor", "tor: Using NULL authentication\n");
        c.Command("AUTHENTICATE", onAuthenticated);
    } else if (methods.count("SAFECOOKIE")) {
        LogPrint("tor", "tor: Using SAFECOOKIE authentication, reading cookie authentication from %s\n", cookiefile);
        const std::pair<bool, std::string> status_cookie = ReadBinaryFile(cookiefile, TOR_COOKIE_SIZE);
        if (status_cookie.first && status_cookie.second.size() == TOR_COOKIE_SIZE) {
            // Cookie and nonce are kept as members because OnAuthChallenge hashes both once the
            // server's nonce arrives. The nonce is drawn anew for each attempt, so a server hash
            // from an earlier one does not fit.
            vchCookie.assign(status_cookie.second.begin(), status_cookie.second.end());
            vchClientNonce.assign(TOR_NONCE_SIZE, 0);
            GetRandBytes(vchClientNonce.data(), vchClientNonce.size());
            c.Command("AUTHCHALLENGE SAFECOOKIE " + HexEncode(vchClientNonce),
                      ReplyTo(&TorController::OnAuthChallenge));
        } else if (status_cookie.first) {
            LogPrintf("tor: Authentication cookie %s is not exactly %i bytes, as the Tor control protocol requires\n", cookiefile,
                      TOR_COOKIE_SIZE);
        } else {
            LogPrintf("tor: Authentication cookie %s could not be opened (check permissions)\n", cookiefile);
        }
    } else if (methods.count("HASHEDPASSWORD")) {
        if (torpassword.empty()) {
            LogPrintf("tor: Password authentication required, but no password provided with -torpassword\n");
        } else if (torpassword.find_first_of("\r\n") != std::string::npos) {
            // A line break would end the command early and send the rest as further commands.
            LogPrintf("tor: -torpassword contains a line break, which the control protocol cannot carry; "
                      "not authenticating\n");
        } else {
            LogPrint("tor", "tor: Using HASHEDPASSWORD authentication\n");
            c.Command("AUTHENTICATE " + QuoteTorString(torpassword), onAuthenticated);
        }
    } else {
        LogPrintf("tor: No supported authentication method\n");
    }
}

void TorController::OnAuthChallenge(TorControlConnection& c, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogPrintf("tor: SAFECOOKIE authentication challenge failed\n");
        return;
    }
    LogPrint("tor", "tor: SAFECOOKIE authentication challenge succesful\n");
    const std::pair<std::string, std::string> l = SplitTorReplyLine(reply.vLines.empty() ? "" : reply.vLines.front());
    if (l.first != "AUTHCHALLENGE") {
        LogPrintf("tor: Invalid reply to AUTHCHALLENGE\n");
        return;
    }
    std::map<std::string, std::string> m = ParseTorReplyFields(l.second);
    const std::vector<unsigned char> serverHash = ParseHex(m["SERVERHASH"]);
    const std::vector<unsigned char> serverNonce = ParseHex(m["SERVERNONCE"]);
    LogPrint("tor", "tor: AUTHCHALLENGE ServerHash %s ServerNonce %s\n", HexEncode(serverHash), HexEncode(serverNonce));
    if (serverNonce.size() != TOR_NONCE_SIZE) {
        LogPrintf("tor: ServerNonce is not 32 bytes, as required by spec\n");
        return;
    }
    // The server has to show first that it knows the cookie: its hash must match before the
    // controller sends its own. A hash of the wrong length, or an empty one, also compares
    // unequal.
    const std::vector<unsigned char> computedServerHash =
        ComputeTorResponse(torSafeServerKey, vchCookie, vchClientNonce, serverNonce);
    if (computedServerHash != serverHash) {
        LogPrintf("tor: ServerHash %s does not match expected ServerHash %s\n", HexEncode(serverHash),
                  HexEncode(computedServerHash));
        return;
    }
    const std::vector<unsigned char> computedClientHash =
        ComputeTorResponse(torSafeClientKey, vchCookie, vchClientNonce, serverNonce);
    c.Command("AUTHENTICATE " + HexEncode(computedClientHash), ReplyTo(&TorController::OnAuthenticated));
}

void TorController::OnAuthenticated(TorControlConnection& c, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogPrintf("tor: Authentication failed\n");
        return;
    }
    LogPrint("tor", "tor: Authentication succesful\n");
    // Without "-onion" the daemon on this machine also carries outgoing onion connections: its
    // SOCKS port becomes the proxy and the onion network is no longer limited. With "-onion" set,
    // neither is touched here.
    if (GetArgString("-onion", "").empty()) {
        in_addr loopback;
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        SetNetworkProxy(NET_ONION, CProxySetting(CNetEndpoint(loopback, TOR_SOCKS_PORT), true));
        GetLocalAddressTable().SetNetworkLimited(NET_ONION, false);
    }
    if (strPrivateKey.empty()) strPrivateKey = "NEW:RSA1024";
    const int port = GetListenPortSetting();
    c.Command(FormatToString("ADD_ONION %s Port=%i,127.0.0.1:%i", strPrivateKey, port, port),
              ReplyTo(&TorController::OnAddOnion));
}

void TorController::OnAddOnion(TorControlConnection&, const TorControlReply& reply)
{
    if (reply.nCode == 510) {
        LogPrintf("tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n");
        return;
    }
    if (reply.nCode != 250) {
        LogPrintf("tor: Add onion failed; error code %d\n", reply.nCode);
        return;
    }
    LogPrint("tor", "tor: ADD_ONION succesful\n");
    for (const std::string& line : reply.vLines) {
        // ServiceID and PrivateKey come on separate lines. Tor sends no PrivateKey for a key it
        // was given, and strPrivateKey then keeps the cached one.
        const std::map<std::string, std::string> m = ParseTorReplyFields(line);
        const auto serviceID = m.find("ServiceID");
        if (serviceID != m.end()) strServiceID = serviceID->second;
        const auto privateKey = m.find("PrivateKey");
        if (privateKey != m.end()) strPrivateKey = privateKey->second;
    }
    // Kept in service so that OnDisconnected and the destructor withdraw the same endpoint that is
    // advertised below.
    service = ParseNumericEndpoint(strServiceID + ".onion", GetListenPortSetting());
    LogPrintf("tor: Got service ID %s, advertising service %s\n", strServiceID, service.ToString());
    if (WriteOwnerOnlyFile(GetPrivateKeyFile(), strPrivateKey)) {
        LogPrint("tor", "tor: Cached service private key to %s\n", GetPrivateKeyFile().string());
    } else {
        LogPrintf("tor: Error writing service private key to %s\n", GetPrivateKeyFile().string());
    }
    GetLocalAddressTable().AddLocal(service, LOCAL_MANUAL);
}

void TorController::OnDisconnected(TorControlConnection&)
{
    if (service.IsValid()) GetLocalAddressTable().RemoveLocal(service);
    // Cleared so that the next failed attempt, or the destructor, does not withdraw it again.
    service = CNetEndpoint();
    LogPrint("tor", "tor: Not connected to Tor control port %s, trying to reconnect\n", strTarget);
    if (reconnectEvent != nullptr) {
        // Without a delay map the waits run 1000, 1500, 2250 ms, and 2250 becomes tv_sec 2 and
        // tv_usec 250000. The factor is applied after the timer is armed, so the first wait stays
        // at 1 s.
        int64_t nDelayMs = static_cast<int64_t>(nReconnectTimeout * 1000.0f);
        if (reconnectDelayMap) nDelayMs = reconnectDelayMap(nDelayMs);
        timeval tv;
        tv.tv_sec = nDelayMs / 1000;
        tv.tv_usec = (nDelayMs % 1000) * 1000;
        event_add(reconnectEvent, &tv);
    }
    nReconnectTimeout *= 1.5f;
}

void TorController::Reconnect()
{
    if (!StartConnecting()) LogPrintf("tor: Re-initiating connection to Tor control port %s failed\n", strTarget);
}
