// The text a Berkeley DB salvage writes (its dump format with hexadecimal records), kept in pinned
// memory that is wiped on release, and the reading of its records.
#ifndef ZORVANE_WALLET_SALVAGE_DUMP_H
#define ZORVANE_WALLET_SALVAGE_DUMP_H

#include "support/allocators.h"
#include "wallet/db_env.h"

#include <streambuf>
#include <vector>

// A stream buffer that appends every character written through it to a secure string.
class SecureStringBuf : public std::streambuf
{
public:
    explicit SecureStringBuf(SecureString& textIn) : text(textIn) {}

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    SecureString& text;
};

// Appends the records of a dump to vResult: after the line "HEADER=END", each pair of lines up to
// the line "DATA=END" (or the end of the text) is one key and its value in hexadecimal. Hex is
// read as ParseHex reads it. A dump without "HEADER=END" holds no records.
void ParseSalvageDump(const SecureString& dump, std::vector<KeyValPair>& vResult);

#endif // ZORVANE_WALLET_SALVAGE_DUMP_H
