/*
 * Each probe feeds a library facility input with a known result and turns a mismatch into false;
 * two entry points group the probes for start-up.
 */
#include "util/sanity.h"

#include <cstdint>
#include <cstring>
#include <locale>
#include <stdexcept>
#include <string>

namespace {

bool CheckCharFacetSanity()
{
    const std::ctype<char>& facet = std::use_facet<std::ctype<char>>(std::locale());
    // The fallback 'b' differs from 'a', so a failed narrowing cannot pass.
    return facet.narrow(facet.widen('a'), 'b') == 'a';
}

} // namespace

bool CheckMemcpySanityWith(CopyFunction copy)
{
    constexpr unsigned int kCount = 1025;
    uint32_t source[kCount];
    // Zeroed, so a copy that does nothing is caught at index 1.
    uint32_t copied[kCount] = {};
    for (unsigned int i = 0; i < kCount; ++i) source[i] = i;
    copy(copied, source, sizeof(source));
    for (unsigned int i = 0; i < kCount; ++i) {
        if (copied[i] != i) return false;
    }
    return true;
}

bool CheckMemcpySanity()
{
    return CheckMemcpySanityWith(&::memcpy);
}

bool CheckBaseRuntimeSanity()
{
    return CheckMemcpySanity();
}

bool CheckRangeErrorSanity()
{
    const std::string empty;
    try {
        (void)empty.at(1);
    } catch (const std::out_of_range&) {
        return true;
    } catch (...) {
    }
    // Reached when at() returns or throws something else.
    return false;
}

bool CheckStandardLibrarySanity()
{
    return CheckCharFacetSanity() && CheckListSanity() && CheckRangeErrorSanity();
}
