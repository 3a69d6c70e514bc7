// zorvane-tx: builds or edits one transaction without a node, a wallet or a network. It reads a
// hex transaction from its command line or standard input (or starts from an empty one), applies
// the editing commands of its command line from left to right, and prints the result as hex, as
// JSON or as the transaction id. It writes no files.
//
// Options come before the transaction; the network options select the address and secret-key
// prefixes. Exit status: 0 after printing a transaction or the requested help, 1 after any error.
#ifndef ZORVANE_TOOLS_RAWTX_TOOL_H
#define ZORVANE_TOOLS_RAWTX_TOOL_H

#include <iosfwd>
#include <string>

// Set by AppInitRawTx from "-create": start from the empty transaction, read no hex argument.
extern bool fCreateEmptyTx;

// The help text: header, options, commands and register commands.
std::string RawTxHelpText();

// Parses the options, selects the network and handles the help. Returns 1 (error, message on
// err), 0 (help printed on out) or -1 (go on with CommandLineRawTx).
int AppInitRawTx(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

// Reads the transaction (from in when its argument is "-"), applies the commands and prints the
// result on out. Every standard exception becomes "error: <text>" on err, nothing on out, and
// the result 1; otherwise 0. Other exceptions are reported and passed on.
int CommandLineRawTx(int argc, const char* const argv[], std::istream& in, std::ostream& out, std::ostream& err);

// The program entry over the process's standard streams; the result is the exit status.
int RawTxToolMain(int argc, const char* const argv[]);

#endif // ZORVANE_TOOLS_RAWTX_TOOL_H
