// The masternode layer's maintenance thread "zorvane-cp": the synchronisation tick once a second.
#ifndef ZORVANE_MASTERNODE_SYNC_MAINTENANCE_THREAD_H
#define ZORVANE_MASTERNODE_SYNC_MAINTENANCE_THREAD_H

class CConnman;

// Runs until interrupted (boost::thread_interrupted, from its one-second sleep). connman must
// outlive the thread. Start it with RunTracedThread("cp", ...) so that it carries its name.
void ThreadSyncMaintenance(CConnman* connman);

#endif // ZORVANE_MASTERNODE_SYNC_MAINTENANCE_THREAD_H
