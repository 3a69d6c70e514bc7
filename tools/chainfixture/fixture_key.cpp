/*
 * Derives the public key, address and script of a secret key and converts that bundle to and from
 * name=value text. Reading goes from file to text to a map of fields. The key itself comes from
 * the wif field alone; the other values are derived again from it and compared with their lines,
 * so a file whose lines disagree is refused.
 */
#include "chainfixture/fixture_key.h"

#include "script/standard.h"
#include "textforms/base58_address.h"
#include "textforms/base58_secret.h"
#include "util/strencodings.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace chainfixture {
namespace {

const char* const FIELD_NAMES[] = {"wif", "secret", "pubkey", "address"};

std::runtime_error KeyFileError(const std::string& what)
{
    return std::runtime_error("fixture key file: " + what);
}

// On return every name of FIELD_NAMES is present exactly once, which is why ParseFixtureKey can
// call at() without checking.
std::map<std::string, std::string> ReadFields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    int nLine = 0;
    while (std::getline(lines, line)) {
        nLine++;
        // getline removes only the \n, so a file with CRLF line ends would otherwise keep a \r in
        // each value and fail the later comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // The first '=' divides the line and nothing is trimmed: "wif = x" yields the name "wif "
        // with a trailing space, which is unknown.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) throw KeyFileError("line " + std::to_string(nLine) + " is not name=value");
        const std::string name = line.substr(0, eq);
        bool fKnown = false;
        for (const char* known : FIELD_NAMES) fKnown = fKnown || name == known;
        if (!fKnown) throw KeyFileError("unknown name \"" + name + "\" on line " + std::to_string(nLine));
        if (!fields.emplace(name, line.substr(eq + 1)).second) throw KeyFileError("\"" + name + "\" given twice");
    }
    for (const char* name : FIELD_NAMES) {
        if (!fields.count(name)) throw KeyFileError(std::string("\"") + name + "\" is missing");
    }
    return fields;
}

} // namespace

FixtureKey MakeFixtureKey(const CKey& key)
{
    // The compressed and uncompressed forms of a public key hash to different addresses, so only
    // one form is accepted.
    if (!key.IsValid() || !key.IsCompressed()) throw KeyFileError("the key must be a valid compressed key");
    FixtureKey result;
    result.key = key;
    result.pubkey = key.GetPubKey();
    result.address = CFerroxAddress(result.pubkey.GetID()).ToString();
    result.script = GetScriptForDestination(result.pubkey.GetID());
    return result;
}

std::string FormatFixtureKey(const FixtureKey& key)
{
    return "# The key every coinbase of the regtest chain fixture pays. Test data only: never use it elsewhere.\n"
           "wif=" + CFerroxSecret(key.key).ToString() + "\n"
           "secret=" + HexEncode(key.key.begin(), key.key.end()) + "\n"
           "pubkey=" + HexEncode(key.pubkey.begin(), key.pubkey.end()) + "\n"
           "address=" + key.address + "\n";
}

FixtureKey ParseFixtureKey(const std::string& text)
{
    const std::map<std::string, std::string> fields = ReadFields(text);
    CFerroxSecret secret;
    if (!secret.SetString(fields.at("wif"))) throw KeyFileError("\"wif\" is not a secret of this network");
    const CKey key = secret.GetKey();
    if (!key.IsValid() || !key.IsCompressed()) throw KeyFileError("\"wif\" is not a valid compressed key");
    FixtureKey result = MakeFixtureKey(key);
    // The hex is compared as text, so the digits must be written just as HexEncode writes them.
    if (fields.at("secret") != HexEncode(key.begin(), key.end())) {
        throw KeyFileError("\"secret\" differs from the key of \"wif\"");
    }
    if (fields.at("pubkey") != HexEncode(result.pubkey.begin(), result.pubkey.end())) {
        throw KeyFileError("\"pubkey\" is not the public key of \"wif\"");
    }
    if (fields.at("address") != result.address) throw KeyFileError("\"address\" is not the address of \"wif\"");
    return result;
}

FixtureKey ReadFixtureKey(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) throw KeyFileError("cannot open " + path);
    std::ostringstream text;
    // An empty file sets the fail bit of text, not of file, so it gets past the check below and is
    // reported by ReadFields as a missing "wif".
    text << file.rdbuf();
    if (file.bad()) throw KeyFileError("cannot read " + path);
    return ParseFixtureKey(text.str());
}

} // namespace chainfixture
