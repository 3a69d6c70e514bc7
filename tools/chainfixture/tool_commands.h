// The commands of zorvane-chainfixture, the developers' tool that makes the regtest chain fixture
// and finds nonces for tests that mine:
//
//   make <key file> <directory> [--threads=N]
//       builds the fixture chain paying the key of the key file and writes "blk00000.dat" and
//       "blocks.txt" into the directory (which must exist); progress goes to the error stream
//   nonce <80-byte header in hex> [--algo=sha256d|scrypt|x11] [--bits=<8 hex digits>] [--threads=N]
//       the smallest nonce from the header's own for which the header meets the bits (default:
//       its own) under the algorithm (default: its version's); prints "<nonce> <header in hex>"
//   newkey <key file>
//       writes a key file with a fresh key; an existing file is left alone
//
// Exit status: 0 success, 1 no nonce up to 0xffffffff meets the target, 2 bad arguments or input,
// 3 a failure while making the chain or writing files. make and newkey need the regtest network
// selected and the signing context started; nonce needs neither.
#ifndef ZORVANE_TOOLS_CHAINFIXTURE_TOOL_COMMANDS_H
#define ZORVANE_TOOLS_CHAINFIXTURE_TOOL_COMMANDS_H

#include <ostream>
#include <string>
#include <vector>

namespace chainfixture {

inline constexpr int EXIT_NO_NONCE = 1;
inline constexpr int EXIT_BAD_INPUT = 2;
inline constexpr int EXIT_FAILED = 3;

// Runs the command of args (without the program name); results to out, messages to err.
int RunChainFixtureTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace chainfixture

#endif // ZORVANE_TOOLS_CHAINFIXTURE_TOOL_COMMANDS_H
