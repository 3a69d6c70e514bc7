// The key file of the regtest chain fixture: the one key every fixture coinbase pays, written as
// "name=value" lines ('#' starts a comment line):
//
//   wif=<the secret in base58 form under the selected network's secret-key prefix, compressed>
//   secret=<the 32 secret bytes in hex>
//   pubkey=<the compressed public key in hex>
//   address=<the key-hash address of the public key>
//
// Test data only: the secret is committed on purpose, so that tests can spend the coinbases.
// Reading needs the signing context (ECC_Start) and a selected network.
#ifndef ZORVANE_TOOLS_CHAINFIXTURE_FIXTURE_KEY_H
#define ZORVANE_TOOLS_CHAINFIXTURE_FIXTURE_KEY_H

#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/script.h"

#include <string>

namespace chainfixture {

struct FixtureKey {
    CKey key;
    CPubKey pubkey;
    std::string address;
    // The pay-to-key-hash script of pubkey: what every fixture coinbase pays.
    CScript script;
};

// The key of a valid compressed secret, with its public key, address and script.
FixtureKey MakeFixtureKey(const CKey& key);

// The file text of the key (all four lines, after a comment line).
std::string FormatFixtureKey(const FixtureKey& key);

// Reads the text of a key file. Throws std::runtime_error naming the problem when a line is not
// "name=value", a name is unknown or repeated, one of the four is missing, the secret does not
// decode to a compressed key, or the other lines disagree with it.
FixtureKey ParseFixtureKey(const std::string& text);

// ParseFixtureKey of the file at path; a file that cannot be read throws std::runtime_error too.
FixtureKey ReadFixtureKey(const std::string& path);

} // namespace chainfixture

#endif // ZORVANE_TOOLS_CHAINFIXTURE_FIXTURE_KEY_H
