// The value map of wallet transactions and accounting entries: named text values, some of which
// carry fields the stored layouts have no place for, such as the order position under "n".
#ifndef ZORVANE_WALLET_VALUE_MAP_H
#define ZORVANE_WALLET_VALUE_MAP_H

#include <cstdint>
#include <map>
#include <string>

// Keys ordered byte by byte.
using mapValue_t = std::map<std::string, std::string>;

// Sets mapValue["n"] to the position's decimal text; nothing for -1 (no position).
void WriteOrderPos(int64_t nOrderPos, mapValue_t& mapValue);
// The position from mapValue["n"], read leniently (text without digits gives 0); -1 without "n".
void ReadOrderPos(int64_t& nOrderPos, const mapValue_t& mapValue);

#endif // ZORVANE_WALLET_VALUE_MAP_H
