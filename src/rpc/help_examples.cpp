/*
 * Builds the example lines of help texts by plain concatenation; arguments go in as given, without
 * quoting or escaping, so callers supply ready-made text.
 */
#include "rpc/help_examples.h"

std::string HelpExampleCli(const std::string& methodname, const std::string& args)
{
    return "> zorvane-cli " + methodname + " " + args + "\n";
}

std::string HelpExampleRpc(const std::string& methodname, const std::string& args)
{
    return "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", "
           "\"method\": \"" +
           methodname + "\", \"params\": [" + args + "] }' -H 'content-type: text/plain;' http://127.0.0.1:9998/\n";
}
