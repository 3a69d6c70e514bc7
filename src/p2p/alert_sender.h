// The alert sender: a tool for the holder of the network's alert key, built into the node. With
// "-sendalert" it waits a minute, builds one fixed upgrade alert, signs it with "-alertkey",
// checks it against the network's alert key, prints it and sends it once to every fully
// connected peer as soon as there is one; with "-printalert" alone it builds, checks and prints
// without waiting or sending. Both options count by their presence, whatever their value.
#ifndef ZORVANE_P2P_ALERT_SENDER_H
#define ZORVANE_P2P_ALERT_SENDER_H

#include <cstdint>
#include <functional>

class CConnman;

// The address the alert's text sends users to.
inline constexpr const char* PROJECT_SITE_ADDRESS = "https://zorvane.org";
// The pause before building the alert, and the poll for a first connection.
inline constexpr int64_t ALERT_SEND_DELAY_MILLISECONDS = 60 * 1000;
inline constexpr int64_t ALERT_PEER_POLL_MILLISECONDS = 500;

// How the sender waits a number of milliseconds. The thread's own is SleepMilliseconds, an
// interruption point of the thread group: an interruption (boost::thread_interrupted) ends the
// thread from inside any wait.
using AlertSenderWait = std::function<void(int64_t nMilliseconds)>;

// The thread body that start-up runs in its thread group. Returns at once without either option;
// after a failed signature or check, with the error on standard output or in the log and nothing
// sent; when a shutdown is requested while no peer is connected; or once the alert went out, with
// the count of peers that took it. The key text is never printed or logged. Sends over a copy of
// the node list that holds a reference on each node, not under cs_vNodes.
void ThreadSendAlert(CConnman& connman);
// The same with the waits given, which tests replace.
void ThreadSendAlert(CConnman& connman, const AlertSenderWait& wait);

#endif // ZORVANE_P2P_ALERT_SENDER_H
