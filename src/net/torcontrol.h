// The "torcontrol" thread: an event loop that runs the Tor controller while onion listening
// is on. Start, interrupt and stop are called by start-up and shutdown, from one thread.
#ifndef ZORVANE_NET_TORCONTROL_H
#define ZORVANE_NET_TORCONTROL_H

#include <string>

// Default of "-torcontrol".
extern const std::string defaultTorControlAddress;
// Default of "-listenonion".
inline constexpr bool DEFAULT_LISTEN_ONION = true;

// Creates the event base and starts the thread, whose controller connects to "-torcontrol".
// Must not be called again before StopTorControl (assertion). When the event base cannot be
// created this is logged and no thread starts.
void StartTorControl();
// Asks the event loop to end (also when it has not begun yet); the thread then destroys its
// controller, which withdraws the onion endpoint. Does nothing when not started.
void InterruptTorControl();
// Ends the loop if it still runs, waits up to 1 second for the thread and frees the event base.
// A thread that has not ended by then is left running with its event base, which is not freed
// (logged). Called from the Tor thread itself it throws boost::thread_resource_error. Does
// nothing when not started.
void StopTorControl();

#endif // ZORVANE_NET_TORCONTROL_H
