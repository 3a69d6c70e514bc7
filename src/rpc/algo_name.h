// The names the RPC commands give the proof-of-work algorithm ids.
#ifndef ZORVANE_RPC_ALGO_NAME_H
#define ZORVANE_RPC_ALGO_NAME_H

#include <string>

// "sha256d" (0), "scrypt" (1), "x11" (2), "unknown" for any other id.
std::string GetAlgoName(int algo);

#endif // ZORVANE_RPC_ALGO_NAME_H
