// The two example lines that end most help texts. The argument texts are JSON fragments: blank
// separated for the command line, comma separated for the JSON form.
#ifndef ZORVANE_RPC_HELP_EXAMPLES_H
#define ZORVANE_RPC_HELP_EXAMPLES_H

#include <string>

// "> zorvane-cli <method> <args>\n" (a blank before the newline when args is empty).
std::string HelpExampleCli(const std::string& methodname, const std::string& args);
// A curl command line POSTing {"jsonrpc": "1.0", "id":"curltest", "method": ..., "params": [args]}
// to the fixed example address http://127.0.0.1:9998/, and a newline.
std::string HelpExampleRpc(const std::string& methodname, const std::string& args);

#endif // ZORVANE_RPC_HELP_EXAMPLES_H
