/*
 * Fills the named JSON registers from command text. Both commands split their argument into a name
 * and a rest; "set" takes the rest as the JSON itself, "load" as the name of a file to read. Both
 * then store through SetRawTxRegister, so parsing and replacing follow one rule.
 */
#include "tools/rawtx_registers.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

void SetRawTxRegister(RawTxRegisterMap& registers, const std::string& key, const std::string& rawJson)
{
    // Parsing goes into a local value first, so bad JSON leaves an earlier value of the key in
    // place.
    UniValue val;
    if (!val.read(rawJson)) throw std::runtime_error("Cannot parse JSON for key " + key);
    registers[key] = val;
}

namespace {

// Splits "NAME:REST" at the first ':', which must be neither the first nor the last character.
bool SplitRegisterInput(const std::string& strInput, std::string& key, std::string& rest)
{
    const size_t pos = strInput.find(':');
    // Only the first ':' splits: a:{"b":1} gives the key a and the rest {"b":1}.
    if (pos == std::string::npos || pos == 0 || pos == strInput.size() - 1) return false;
    key = strInput.substr(0, pos);
    rest = strInput.substr(pos + 1);
    return true;
}

// The whole content of the file, read in text mode in chunks of 4096 bytes.
std::string ReadRegisterFile(const std::string& filename)
{
    // The smart pointer closes the file on each way out, also when append throws.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(filename.c_str(), "r"), &std::fclose);
    if (!file) throw std::runtime_error("Cannot open file " + filename);

    std::string content;
    char buf[4096];
    while (!std::feof(file.get()) && !std::ferror(file.get())) {
        const size_t n = std::fread(buf, 1, sizeof(buf), file.get());
        if (n == 0) break;
        content.append(buf, n);
    }
    // The error state has to be read before reset() closes the stream.
    const bool failed = std::ferror(file.get()) != 0;
    file.reset();
    if (failed) throw std::runtime_error("Error reading file " + filename);
    return content;
}

} // namespace

void RegisterSetCommand(RawTxRegisterMap& registers, const std::string& strInput)
{
    std::string key, value;
    if (!SplitRegisterInput(strInput, key, value)) throw std::runtime_error("Register input requires NAME:VALUE");
    SetRawTxRegister(registers, key, value);
}

void RegisterLoadCommand(RawTxRegisterMap& registers, const std::string& strInput)
{
    std::string key, filename;
    if (!SplitRegisterInput(strInput, key, filename)) {
        throw std::runtime_error("Register load requires NAME:FILENAME");
    }
    SetRawTxRegister(registers, key, ReadRegisterFile(filename));
}
