/*
 * Stores an order position as decimal text under "n" and reads it back.
 */
#include "wallet/value_map.h"

#include "util/parse_numbers.h"

void WriteOrderPos(int64_t nOrderPos, mapValue_t& mapValue)
{
    // An "n" already in the map stays.
    if (nOrderPos == -1) return;
    mapValue["n"] = Int64ToString(nOrderPos);
}

void ReadOrderPos(int64_t& nOrderPos, const mapValue_t& mapValue)
{
    const auto it = mapValue.find("n");
    if (it == mapValue.end()) {
        nOrderPos = -1;
        return;
    }
    nOrderPos = TextToInt64(it->second.c_str());
}
