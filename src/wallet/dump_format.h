// The text pieces of a wallet dump file (doc/wallet-dump-file.md): its time form and the escaping of
// labels, which must survive the file's blank-separated fields. Pure functions of their inputs.
#ifndef ZORVANE_WALLET_DUMP_FORMAT_H
#define ZORVANE_WALLET_DUMP_FORMAT_H

#include <cstdint>
#include <string>

// t in UTC as "%Y-%m-%dT%H:%M:%SZ", e.g. "2017-03-01T12:00:00Z".
std::string FormatDumpTime(int64_t t);
// The seconds since 1970-01-01T00:00:00Z of a text in exactly that form; 0 for any other text.
int64_t ParseDumpTime(const std::string& str);

// Every byte at or below 0x20, at or above 0x80, and "%" as "%" and two lower-case hex digits;
// other bytes unchanged.
std::string EscapeDumpLabel(const std::string& str);
// The reverse: "%" and the next two characters become one byte; a "%" with fewer than two
// characters after it, and every other character, is copied. Never fails.
std::string UnescapeDumpLabel(const std::string& str);

#endif // ZORVANE_WALLET_DUMP_FORMAT_H
