// zorvaned: the node without a user interface, driven over JSON-RPC.
#include "node/daemon.h"

int main(int argc, char* argv[])
{
    return DaemonMain(argc, argv);
}
