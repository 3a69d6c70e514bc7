#include "wallet/salvage_dump.h"

#include "support/cleanse.h"
#include "util/strencodings.h"

#include <cstring>

SecureStringBuf::int_type SecureStringBuf::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    text.push_back(traits_type::to_char_type(ch));
    return ch;
}

std::streamsize SecureStringBuf::xsputn(const char* s, std::streamsize n)
{
    text.append(s, static_cast<size_t>(n));
    return n;
}

namespace {

// Reads one line of dump at pos (without its line end) and moves pos past it; false at the end.
bool NextLine(const SecureString& dump, size_t& pos, SecureString& line)
{
    if (pos >= dump.size()) return false;
    size_t end = dump.find('\n', pos);
    if (end == SecureString::npos) end = dump.size();
    line.assign(dump, pos, end - pos);
    pos = end + 1;
    return true;
}

SecureVector SecureParseHex(const SecureString& line)
{
    // ParseHexBytes fills one block sized for the whole text, so wiping it after the copy
    // leaves no clear copy behind.
    std::vector<unsigned char> plain = ParseHexBytes(line.c_str());
    SecureVector bytes(plain.begin(), plain.end());
    CleanseMemory(plain.data(), plain.capacity());
    return bytes;
}

} // namespace

void ParseSalvageDump(const SecureString& dump, std::vector<KeyValPair>& vResult)
{
    size_t pos = 0;
    SecureString line;
    while (NextLine(dump, pos, line)) {
        if (line == "HEADER=END") break;
    }
    SecureString value;
    while (NextLine(dump, pos, line)) {
        if (line == "DATA=END") break;
        if (!NextLine(dump, pos, value)) value.clear();
        vResult.emplace_back(SecureParseHex(line), SecureParseHex(value));
    }
}
