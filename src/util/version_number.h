// Packed version numbers (three bytes, 0x010203) and their dotted text ("1.2.3").
#ifndef ZORVANE_UTIL_VERSION_NUMBER_H
#define ZORVANE_UTIL_VERSION_NUMBER_H

#include <cstdint>
#include <string>

// Throws std::bad_cast for 0 and for numbers of 0x1000000 or more.
std::string VersionNumberToString(uint32_t n);
// As above, "invalid_version" where that throws.
std::string SafeVersionNumberToString(uint32_t n);
// Exactly three dot-separated parts of 0..255. Throws std::bad_cast for a wrong shape or a part
// above 255, boost::bad_lexical_cast for a part that is not a 32-bit decimal number.
int32_t VersionStringToNumber(const std::string& text);

#endif // ZORVANE_UTIL_VERSION_NUMBER_H
