/*
 * Maps an algorithm id to its fixed text, with a default for others.
 */
#include "rpc/algo_name.h"

#include "chain/pow.h"

std::string GetAlgoName(int algo)
{
    switch (algo) {
    case ALGO_SHA256D:
        return "sha256d";
    case ALGO_SCRYPT:
        return "scrypt";
    case ALGO_X11:
        return "x11";
    default:
        return "unknown";
    }
}
