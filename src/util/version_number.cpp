/*
 * Converts between packed and dotted version numbers, one byte per part with the first part
 * highest. The two directions differ at zero: "0.0.0" parses to 0, which VersionNumberToString
 * refuses.
 */
#include "util/version_number.h"

#include <boost/lexical_cast.hpp>

#include <typeinfo>
#include <vector>

std::string VersionNumberToString(uint32_t n)
{
    if (n == 0 || n >= 0x1000000) throw std::bad_cast();
    return std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255);
}

std::string SafeVersionNumberToString(uint32_t n)
{
    try {
        return VersionNumberToString(n);
    } catch (const std::bad_cast&) {
        return "invalid_version";
    }
}

int32_t VersionStringToNumber(const std::string& text)
{
    // Starting with one empty part makes stray dots visible: "1..3" has an empty middle part and
    // "1.2." an empty last one.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 3) throw std::bad_cast();
    uint32_t result = 0;
    for (const std::string& part : parts) {
        if (part.empty()) throw std::bad_cast();
        const uint32_t value = boost::lexical_cast<uint32_t>(part);
        if (value > 255) throw std::bad_cast();
        // The limit of 255 keeps each part inside its byte: "1.2.3" goes 1, 258, 66051 (0x010203).
        result = (result << 8) + value;
    }
    return static_cast<int32_t>(result);
}
