// zorvane-tx: the raw transaction editor.
#include "tools/rawtx_tool.h"

int main(int argc, char* argv[]) { return RawTxToolMain(argc, argv); }
