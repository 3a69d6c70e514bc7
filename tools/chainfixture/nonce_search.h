// The nonce search of the fixture tool: the smallest nonce at or above a header's own for which
// the header's proof-of-work hash meets a compact target, found by several threads at once.
//
// The answer does not depend on the number of threads: the nonce space is handed out in small
// chunks in increasing order, and a find only ends the chunks above it.
#ifndef ZORVANE_TOOLS_CHAINFIXTURE_NONCE_SEARCH_H
#define ZORVANE_TOOLS_CHAINFIXTURE_NONCE_SEARCH_H

#include "primitives/block.h"

#include <cstdint>
#include <optional>

namespace chainfixture {

// The hash a nonce is searched under.
enum class PowHash { SHA256D, SCRYPT, X11 };

// The hash of a header's own proof of work by its version's algorithm bits, as
// CBaseBlockHeader::GetPoWHash picks it (0x200 SHA256D, 0x400 X11, anything else scrypt). A parent
// header of a merged-mined block is hashed with SHA256D whatever its version says.
PowHash PowHashOfVersion(int32_t nVersion);

// The lower-case name of the hash: "sha256d", "scrypt", "x11".
const char* PowHashName(PowHash hash);

// The smallest nonce n >= header.nNonce for which the header with nonce n meets nBits under hash
// (hash <= target), or nullopt when no nonce up to 0xffffffff does. Runs nThreads threads (at least
// one). Throws std::invalid_argument when nBits is negative, zero or overflows 256 bits.
std::optional<uint32_t> FindNonce(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits, unsigned nThreads);

// Whether the header with its own nonce meets nBits under hash (false for bits FindNonce refuses).
bool MeetsTarget(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits);

} // namespace chainfixture

#endif // ZORVANE_TOOLS_CHAINFIXTURE_NONCE_SEARCH_H
