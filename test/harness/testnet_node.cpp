// zorvane-testnet-node: zorvaned with the test network's seams (testnet_seams.h), for the
// functional tests that run masternodes across processes on regtest. Everything else is the
// daemon's own start-up and shutdown.
#include "node/daemon.h"

#include "testnet_seams.h"

int main(int argc, char* argv[]) { return DaemonMain(argc, argv, InstallTestnetSeams); }
