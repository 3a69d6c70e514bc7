// The command sequence that publishes this node as a Tor onion service: authenticate on the
// control port (NULL, SAFECOOKIE or HASHEDPASSWORD), create the service with ADD_ONION, keep its
// key in the data directory and advertise the ".onion" endpoint as a local address. When the
// control connection drops the endpoint is withdrawn and the connection retried after 1 s,
// then 1.5 times longer each time; a connection that comes up starts the delays over.
//
// Lives on the thread of its event base and takes no locks of its own; the local-address table
// and the proxy table take theirs.
#ifndef ZORVANE_NET_TORCONTROLLER_H
#define ZORVANE_NET_TORCONTROLLER_H

#include "net/endpoint.h"
#include "net/torcontrol_connection.h"

#include <boost/filesystem/path.hpp>
#include <event2/util.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct event;
struct event_base;

// The HMAC keys of SAFECOOKIE authentication that the Tor control protocol fixes.
extern const std::string torSafeServerKey;
extern const std::string torSafeClientKey;

// HMAC-SHA-256 keyed with the key text, over cookie, client nonce and server nonce in that order.
std::vector<unsigned char> ComputeTorResponse(const std::string& key, const std::vector<unsigned char>& cookie,
                                              const std::vector<unsigned char>& clientNonce,
                                              const std::vector<unsigned char>& serverNonce);

class TorController
{
public:
    // Maps the back-off delay (milliseconds) to the delay the reconnection timer is armed with.
    // The node arms it with the delay itself; tests record the delays and reconnect at once.
    using ReconnectDelayMap = std::function<int64_t(int64_t nDelayMs)>;

    // Starts connecting to target (a numeric "address:port") and loads the cached service key.
    // base must outlive the controller. Failures are logged; the controller then stays idle.
    // Requires selected chain parameters and a usable data directory.
    TorController(event_base* base, const std::string& target, ReconnectDelayMap reconnectDelayMap = {});
    // Withdraws the advertised endpoint, if any.
    ~TorController();
    TorController(const TorController&) = delete;
    TorController& operator=(const TorController&) = delete;

    // "onion_private_key" in the network data directory.
    static boost::filesystem::path GetPrivateKeyFile();

private:
    void OnConnected(TorControlConnection& conn);
    void OnDisconnected(TorControlConnection& conn);
    void OnProtocolInfo(TorControlConnection& conn, const TorControlReply& reply);
    void OnAuthChallenge(TorControlConnection& conn, const TorControlReply& reply);
    void OnAuthenticated(TorControlConnection& conn, const TorControlReply& reply);
    void OnAddOnion(TorControlConnection& conn, const TorControlReply& reply);
    using ReplyMember = void (TorController::*)(TorControlConnection&, const TorControlReply&);
    // The reply handler that calls the member on this controller.
    TorControlConnection::ReplyHandler ReplyTo(ReplyMember handler);
    void Reconnect();
    bool StartConnecting();
    static void ReconnectCallback(evutil_socket_t, short, void* ctx);

    event_base* base;
    std::string strTarget;
    TorControlConnection conn;
    std::string strPrivateKey;
    std::string strServiceID;
    event* reconnectEvent = nullptr;
    float nReconnectTimeout = 1.0f;
    ReconnectDelayMap reconnectDelayMap;
    CNetEndpoint service;
    std::vector<unsigned char> vchCookie;
    std::vector<unsigned char> vchClientNonce;
};

#endif // ZORVANE_NET_TORCONTROLLER_H
