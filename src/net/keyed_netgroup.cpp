/*
 * Hashes an address's group bytes with a random salt held for the life of the process, so
 * addresses of one group get equal digests.
 */
#include "net/keyed_netgroup.h"

#include "crypto/sha256.h"
#include "net/netaddress.h"
#include "util/random.h"

#include <array>

namespace {
using Salt = std::array<unsigned char, 32>;

const Salt& KeyedNetGroupSalt()
{
    // A function-local static: initialised exactly once, and other first callers wait for it.
    static const Salt salt = [] {
        Salt s;
        GetRandBytes(s.data(), static_cast<int>(s.size()));
        return s;
    }();
    return salt;
}
} // namespace

std::vector<unsigned char> KeyedNetGroup(const CNetAddress& address)
{
    const Salt& salt = KeyedNetGroupSalt();
    const std::vector<unsigned char> group = address.GetGroup();
    std::vector<unsigned char> digest(CSHA256::OUTPUT_SIZE);
    // The salt has a fixed length and goes last, so different group bytes give different hash
    // inputs.
    CSHA256().Write(group.data(), group.size()).Write(salt.data(), salt.size()).Finalize(digest.data());
    return digest;
}
