// zorvane-cli: the JSON-RPC client.
#include "tools/rpc_client.h"

int main(int argc, char* argv[]) { return RpcClientMain(argc, argv); }
